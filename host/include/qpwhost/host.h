// qpwhost: the reference host library.  It loads the filter module with
// dlopen as a viewer engine would, serves it a notebook from a real file
// through a buffered reader, drives it section by section and hands its
// user sheets, columns, rows of cells (empty cells kept, label pieces
// re-joined, labels converted from Windows-1252 to UTF-8) and charts.  It
// also holds the formatting engine that turns a cell and its number format
// into the text the notebook shows (qpwhost/format.h describes a format).
// qpwhost/qpwhost.h offers the same to C programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qpwfilter/filter.h"

// What this header declares is the library's interface: exported from
// libqpwhost.so, whose other symbols are hidden.
#pragma GCC visibility push(default)
namespace qpwhost {

// ---- Results -----------------------------------------------------------------

enum class Status {
  Ok,
  MissingFile,     // no such file
  IsDirectory,     // the path names a directory
  Unreadable,      // cannot be opened or read, or not a regular file
  Empty,           // zero bytes
  NotNotebook,     // not a .wb1/.wb2 notebook (also OLE2 compound documents)
  VersionRefused,  // module status VW_ERR_VERSION
  NoSheet,         // module status VW_ERR_NOSHEET, or a sheet index past the last sheet
  Protected,       // module status VW_ERR_PROTECTED (password-protected notebook)
  Truncated,       // cut short: the records do not reach the end-of-file record, a
                   // sheet's cells run to the end of the data, or a section could not start
  ModuleLoad,      // libqpwfilter.so not found or not a usable module
  OutOfMemory,     // module status VW_ERR_NOMEM, or the working record could not be had
  Damaged,         // the records stop making sense before the end: the walk runs past the
                   // end of a file that ends on its end-of-file record, a section never
                   // ends or is of no known kind, the module refuses it for no known reason
};

// Distinct process exit codes: 0 for Ok, 3.. for the failures (1 and 2 are
// left to the command for usage and mixed results).
int ExitCodeOf(Status);
const char* StatusName(Status);   // "missing-file", "not-notebook", ...
const char* StatusReason(Status); // a short human text

struct Error {
  Status status = Status::Ok;
  std::string message;  // one line: "<file>: <reason>"
  bool ok() const { return status == Status::Ok; }
};

// ---- What a document delivers -------------------------------------------------

enum class CellType { Empty, Integer, Number, Label };

// The format fields exactly as the module sent them (CellRec / TextCellRec).
struct CellFormat {
  uint16_t kind = 0;    // FMT_GENERAL .. FMT_TIME
  uint16_t detail = 0;  // decimals, or the field order of a date/time format
  uint32_t flags = 0;   // FmtFlags: FMT_FLAG_*
  uint16_t align = 0;   // ALIGN_LEFT, ALIGN_RIGHT, ALIGN_CENTRE
  uint16_t fontBits = 0;  // FONT_BOLD | FONT_ITALIC | FONT_UNDERLINE | FONT_STRIKEOUT
};

struct Cell {
  CellType type = CellType::Empty;
  int32_t integer = 0;  // CellType::Integer
  double number = 0;    // CellType::Number
  std::string text;     // CellType::Label, UTF-8
  CellFormat format;
  std::string display;  // as the notebook shows it (DisplayText), when the visitor asks for it
  std::string raw;      // plain value text (RawText), when the visitor asks for it
};

// Which of Cell::display and Cell::raw a visitor reads.  Making a text
// costs more than delivering the cell, so the host fills in only those
// asked for and leaves the others empty.
struct CellTexts {
  bool display = true;
  bool raw = true;
};

struct Column {
  std::string letters;  // "A", "B", ..., "IV"
  uint32_t width = 0;   // in characters
};

struct SheetInfo {
  int index = 0;  // 0-based among the sheet sections
  std::string name;  // UTF-8
  std::vector<Column> columns;  // 0..LastCol
  uint32_t dateBase = 2415019;  // Julian day number of serial date 0
  uint32_t rowCount = 0;  // rows the sheet's start announces: Row() comes for rows 0..rowCount-1
};

// ---- Chart descriptions ----------------------------------------------------------

// What a chart draws, from its type code, as the drawing chooses its body.
enum class ChartKind {
  Bars,          // clustered bars
  StackedBars,
  Lines,         // lines with markers
  Markers,       // markers only
  Areas,         // filled areas, drawn over each other in series order
  Pie,           // one pie, from the first series
  PiePerSeries,  // one pie per series, in a grid
  Nothing,       // the type draws nothing
};
const char* ChartKindName(ChartKind);  // "bars", "stacked-bars", "lines", "markers", "areas", "pie",
                                       // "pie-per-series", "nothing"

// Where the legend sits, from its rectangle beside the plot's.
enum class LegendPlace { None, Right, Below, Left, Above, Inside };
const char* LegendPlaceName(LegendPlace);  // "none", "right", "below", "left", "above", "inside"

// Slice labels of a pie.
enum class PieLabels { None, Percent, Value };
const char* PieLabelsName(PieLabels);  // "none", "percent", "value"

// One data series: the cells it is drawn from and its style.
struct ChartSeries {
  std::string name;          // the legend text, UTF-8 (may be empty)
  int sheet = -1;            // the data sheet, 0-based among the sheet sections; -1 when it is none of them
  uint8_t sheetNumber = 0;   // the sheet number the range names
  bool drawn = true;         // the range lies on the chart's data sheet (the drawing reads only that one)
  uint32_t firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;  // 0-based corners, inclusive
  // Colours as 0x00RRGGBB (the palette applied), and as the notebook holds them.
  uint32_t colour = 0, edgeColour = 0;        // fill (and line), marker outline
  uint32_t colourRef = 0, edgeColourRef = 0;  // Windows colour references
  uint8_t pattern = 154;   // fill pattern: 154 solid, any other a hatch
  int hatch = -1;          // -1 solid, else the hatch 0..5 (horizontal, vertical, down diagonal,
                           // up diagonal, cross, diagonal cross)
  uint8_t lineStyle = 0;   // pen style: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
  int16_t marker = 0;      // marker symbol 0..15 (other values draw a circle)

  // Cells of the range, and the cell that point k is read from: the
  // drawing goes down the first column of the range, then down the next.
  uint32_t Points() const;
  void CellOf(uint32_t k, uint32_t& row, uint32_t& col) const;
  std::string Range() const;  // A1 form: "B2:B5", or "B2" for one cell
};

// The value axis in the sheet's units.  A manual axis has the bounds and
// step the chart stores; an automatic one those the section start chose
// from the data (the drawing shows them; a program may choose again).
struct ChartAxis {
  bool automatic = true;
  double low = 0, high = 0, step = 0;
  // As the chart state holds them: the values × 10^scaleExp, truncated.
  int32_t scaledLow = 0, scaledHigh = 0, scaledStep = 0, scaleExp = 0;
};

struct ChartTitles {
  std::string title, subtitle, x, y;  // UTF-8; empty when the chart has none
};

// A chart's description, read from the module's chart state once the
// chart section has started; the legend texts the drawing takes from the
// label cells above the ranges are added once the drawing has run
// (Visitor::ChartDescribed).
struct ChartDescription {
  bool present = false;  // read from the section block
  uint16_t type = 0;     // the chart type code, 0..127
  ChartKind kind = ChartKind::Bars;
  bool threeD = false;
  bool legend = false;   // the legend is drawn
  LegendPlace legendPlace = LegendPlace::None;
  int sheet = -1;            // the data sheet, 0-based among the sheet sections; -1 when none
  uint8_t sheetNumber = 0;   // its sheet number
  uint32_t points = 0;       // categories (data points per series), 1..64
  std::vector<ChartSeries> series;      // in drawing order; a pie draws series 0 only
  std::vector<std::string> categories;  // one label per point, UTF-8 (empty ones kept)
  ChartTitles titles;
  ChartAxis axis;
  PieLabels pieLabels = PieLabels::None;
};

struct ChartInfo {
  int index = 0;  // 0-based among the chart sections
  std::string name;  // UTF-8
  ChartDescription description;
};

// Receives a document's sections.  Rows arrive in order, one call per row,
// with one Cell per column (empty cells kept so that columns line up).
class Visitor {
 public:
  virtual ~Visitor() = default;
  // Asked once per section, before its first row.
  virtual CellTexts Texts() const { return {}; }
  virtual void BeginSheet(const SheetInfo&) {}
  virtual void Row(uint32_t /*row*/, const std::vector<Cell>& /*cells*/) {}
  virtual void EndSheet() {}
  // Chart sections: palette, drawing header and vector records passed through
  // raw; qpwhost/chart.h turns them into a drawing and its SVG.
  virtual void BeginChart(const ChartInfo&) {}
  virtual void Palette(const std::vector<uint32_t>& /*rgb 0x00RRGGBB*/) {}
  virtual void VectorHeader(const ::VectorHeader&) {}
  virtual void VectorAttr(uint16_t /*code*/, const std::vector<uint8_t>& /*data*/) {}
  virtual void VectorObject(uint16_t /*code*/, const std::vector<uint8_t>& /*data*/) {}
  // After the drawing, before EndChart: the chart once more, its
  // description complete with the legend texts the drawing took from
  // label cells.
  virtual void ChartDescribed(const ChartInfo&) {}
  virtual void EndChart() {}
};

// ---- Opening -----------------------------------------------------------------

struct OpenOptions {
  std::string modulePath;  // empty: the default search (see FindModule)
  uint16_t fileType = 0;   // 0: from the version word; 1420 or 1429 forces it
  // Give back what a cut or damaged notebook holds instead of refusing it:
  // a check that finds it Truncated or Damaged no longer stops the open,
  // and a section that meets the end of the data or stops making sense
  // ends with what it delivered (the walk stops after a section that
  // fails).  Document::Salvaged() then says what was lost.
  bool salvage = false;
};

// Where a salvaged document's content stops being whole: the section the
// cut or the damage was met in or, when every section came to its end,
// the last section delivered to a visitor.  For a sheet, the last cell
// delivered that holds anything, in the order the notebook stores its
// cells (column by column, each column's rows in order), so a cut inside
// a sheet lost the rows below it in its column and every column after it;
// and the last row holding anything.
struct SalvagePoint {
  enum class Kind { Nothing, Sheet, Chart } kind = Kind::Nothing;
  int index = -1;          // among the sheets or the charts, 0-based
  bool whole = true;       // the section came to its end
  bool anyCell = false;    // Kind::Sheet: a cell holding anything was delivered
  uint32_t lastRow = 0;    // 0-based: the last row holding anything
  uint32_t cellColumn = 0, cellRow = 0;  // 0-based: the last such cell in storage order
};

// The module a Document would load (found as ModuleCandidates says), and
// what it says of itself: its build date and time (VwGetInfo 8 and 9),
// which stand for its version.
struct ModuleInfo {
  std::string path;       // the file loaded
  std::string buildDate;  // "Mmm dd yyyy"
  std::string buildTime;  // "hh:mm:ss"
};
ModuleInfo DescribeModule(const std::string& explicitPath, Error& err);

// The candidates tried in order when `explicitPath` is empty: $QPWFILTER_MODULE,
// next to the executable, ../lib beside it, next to the shared host library
// (libqpwhost.so, when the program uses it), the installed library folder,
// then "libqpwfilter.so" through the dynamic loader's own search.  A path
// given explicitly (argument or environment) is the only one tried.
std::vector<std::string> ModuleCandidates(const std::string& explicitPath);

// A notebook's first record as its first bytes give it: a record of type 0
// and length 2 whose word is the version, VW_VERSION_QPW for file type 1420
// or VW_VERSION_QPW6 for 1429.  The check, the open and qpwview's workers
// all tell a notebook's type from it.
inline constexpr size_t kVersionRecordSize = 6;  // bytes of the record, its header and its word
struct VersionRecord {
  uint16_t version = 0;   // the word, whatever the header; 0 from fewer than six bytes
  uint16_t fileType = 0;  // 1420 or 1429 when the bytes begin with one of the two records, else 0
  bool cut = false;       // fewer than six bytes, and they begin one of the two records
};
VersionRecord ReadVersionRecord(std::span<const uint8_t> head);

// Checks a file before the module sees it: exists, regular, readable, not
// empty, not an OLE2 compound document, starts like a notebook (unless a
// type is forced) and is not cut short: its records, walked from the start,
// reach its end-of-file record.  On success `fileType` is the type to open
// it as.
Error CheckFile(const std::string& path, uint16_t forcedType, uint16_t& fileType);
// The same checks of the bytes for a notebook held in memory; `name` stands
// for the file in messages.
Error CheckMemory(std::span<const uint8_t> bytes, const std::string& name, uint16_t forcedType,
                  uint16_t& fileType);

// What the walk of CheckFile passes, counted: for a record of what a
// conversion cannot carry (formula cells arrive as their stored results).
struct RecordCensus {
  uint64_t records = 0;   // records walked
  uint64_t formulas = 0;  // of them formula cells (record 16)
};
// CheckFile and CheckMemory with the census of the walk, when `census` is
// not null (filled as far as the walk went, also on failure).
Error CheckFile(const std::string& path, uint16_t forcedType, uint16_t& fileType, RecordCensus* census);
Error CheckMemory(std::span<const uint8_t> bytes, const std::string& name, uint16_t forcedType, uint16_t& fileType,
                  RecordCensus* census);

// One open notebook.  Movable, not copyable.  One thread at a time per
// document; different documents may be read at once in any threads.
class Document {
 public:
  Document();
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // err.status != Ok on failure; the Document is then closed.
  static Document Open(const std::string& path, const OpenOptions& options, Error& err);
  // A notebook held in memory, checked as a file is (CheckMemory); `name`
  // stands for the file in messages.  The bytes are read in place: they
  // must stay unchanged while the Document is open.
  static Document OpenMemory(std::span<const uint8_t> bytes, const std::string& name, const OpenOptions& options,
                             Error& err);

  bool IsOpen() const;
  uint16_t FileType() const;             // 1420 or 1429
  const std::string& Path() const;       // the file, or the name given to OpenMemory
  const std::string& ModulePath() const; // the module file actually loaded

  Error Visit(Visitor&);                  // every section in order, from the first
  Error VisitSheet(int index, Visitor&);  // one sheet, in any order (saved positions)
  // Number of sheet sections; walks the document once if it has not been.
  int SheetCount(Error& err);

  // Opened with OpenOptions::salvage: Ok while nothing was lost, else the
  // Truncated or Damaged error that would have refused the notebook (the
  // check's, or the first section's that failed), which the calls above
  // then do not return.  `Reached()` says where the content stops.
  const Error& Salvaged() const;
  const SalvagePoint& Reached() const;

  // The library's own (hidden: not among libqpwhost.so's symbols).
  struct __attribute__((visibility("hidden"))) Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// ---- Formatting ---------------------------------------------------------------

// The text the notebook shows for a cell, from its value and format fields.
std::string DisplayText(const Cell&, uint32_t dateBase);
// The value as plain text: numbers in full (shortest round trip), dates and
// times as ISO 8601, labels as they are; empty cells give "".
std::string RawText(const Cell&, uint32_t dateBase);
// The same texts written into `out` (its old content replaced), so that a
// caller formatting cell after cell reuses one string's storage.
void DisplayText(const Cell&, uint32_t dateBase, std::string& out);
void RawText(const Cell&, uint32_t dateBase, std::string& out);
// Windows-1252 bytes to UTF-8 (iconv); the second form writes into `out`.
std::string Utf8FromWindows1252(const std::string& bytes);
void Utf8FromWindows1252(const std::string& bytes, std::string& out);

}  // namespace qpwhost

#pragma GCC visibility pop
