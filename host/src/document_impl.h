// The working state of one open document, shared by the files that drive
// the module for it:
//   document.cpp        opening (the engine's calling order) and the public Document calls;
//   user_words.cpp      which document a call from the module is for;
//   output_routines.cpp the output routines the module calls;
//   rows.cpp            cells gathered into rows;
//   positions.cpp       section starts saved, restored and reached;
//   sections.cpp        running one section, and walking from section to section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "format_memo.h"
#include "hostfile.h"
#include "module.h"
#include "qpwhost/host.h"

namespace qpwhost {

struct Document::Impl {
  const detail::Module* mod = nullptr;
  std::string path;
  uint16_t fileType = 0;
  detail::BufferedFile file;
  VwProc* proc = nullptr;
  StreamBuffer* stream = nullptr;
  uint32_t user1 = 0, user2 = 0;

  // Saved section starts, in section order, and which of them are sheets.
  struct SectionStart {
    uint8_t save[VW_SAVEDATA_SIZE];
    uint8_t section[VW_SECTIONDATA_SIZE];
    uint16_t kind;
  };
  std::vector<SectionStart> starts;
  std::vector<int> sheetSections;  // section ordinal of each sheet index
  bool walkedAll = false;       // the last section has been read
  bool sheetsComplete = false;  // every sheet section has been met
  int at = -1;             // the section whose start the module stands on; -1 unknown
  detail::FormatMemo formats;  // the descriptions of the formats the cells use, for the whole document
  std::vector<int> sheetNumbers;  // the module's sheet number of each sheet index (-1 not yet met)

  // What one section's read works on.  Each section starts from a fresh
  // record (`section = SectionState{}`), so nothing of the section before
  // can stay behind, whatever is added here.
  struct SectionState {
    Visitor* visitor = nullptr;  // null while passing over a section (one column asked for)
    uint16_t kind = 0;           // as SoSectionType gave it
    SheetInfo sheet;
    ChartInfo chart;
    std::vector<uint32_t> palette;
    ::VectorHeader header{};
    bool haveHeader = false;
    bool inSectionStart = false;  // inside VwStreamSection: palette and header wait for BeginChart
    uint32_t perRow = 1;          // cells asked for in each row
    CellTexts texts;              // what the visitor reads of each cell
    size_t filled = 0;            // cells of the row being gathered
    uint32_t rowNumber = 0;
    bool pending = false;         // a cell is being put together
    uint16_t endBreak = 0;        // the break that ended the section; 0 not yet
    uint64_t breaks = 0, breakCap = 0;  // cell breaks so far, and the most a section is given
    bool hang = false;                  // past breakCap: the module does not stop
    bool noting = false;                // the sheet being read is the one `reached` describes
  };
  SectionState section;

  // Storage kept from section to section, so that once its strings have
  // grown no cell costs an allocation.  The row's first `section.filled`
  // cells are this row's, the rest keep the storage of earlier rows'
  // strings for reuse.
  std::vector<Cell> row;
  Cell cell;                 // a cell outside a sheet's rows
  Cell* current = &cell;     // the cell being put together (while section.pending): in `row` or `cell`
  bool inRow = false;        // current is in `row`
  std::string labelBytes;    // room for a label's conversion to UTF-8

  // Kept over the document's life.
  uint32_t wrongWords = 0;
  std::exception_ptr thrown;  // from a visitor (or an allocation) inside an output routine

  // Salvage (OpenOptions::salvage): what was lost, and where the content stops.
  bool salvage = false;
  Error salvaged;
  SalvagePoint reached;
  bool reachedFixed = false;  // a section was cut: later sections do not move `reached`

  ~Impl();
  static Document Start(std::unique_ptr<Impl> d, const OpenOptions& options, Error& err);
  Error Fail(Status s, const std::string& reason) const { return Error{s, path + ": " + reason}; }
  // A failure of the section being read.  Refused: returned.  Salvaging a
  // Truncated or Damaged one: kept as what was lost (unless something was
  // already), and with `stop` the walk ends here; Ok is returned.
  Error SectionFailure(Error e, bool stop);
  void NoteCells();  // the row just delivered, for `reached`
  void SaveStart(int ordinal);
  Error RestoreTo(int ordinal);
  Error RunSection(Visitor* v);
  Error Walk(Visitor* v, int targetSheet);
  Error ToFrontier();
  int SheetIndexOf(int ordinal) const;
  // Chart descriptions (chart_sections.cpp): the sheet number of a sheet
  // just started, and the chart state read into `chart` from the section
  // block, at the section start or (`drawn`) after the drawing.
  void NoteSheetNumber(int sheetIndex, const uint8_t* save);
  void ReadChartBlock(bool drawn);
  // Finishes the pending cell and gives the next one, emptied, in its
  // slot of the row (or outside the rows when the section is no sheet).
  Cell& StartCell();
  void FinishCell();
  void FinishRow(bool pad);
  void RethrowIfThrown() {
    if (!thrown) return;
    std::exception_ptr e = thrown;
    thrown = nullptr;
    at = -1;  // the module stopped somewhere inside the section
    std::rethrow_exception(e);
  }
};

namespace detail {

// Empties a cell and keeps its strings' storage.
inline void ResetCell(Cell& c) {
  c.type = CellType::Empty;
  c.integer = 0;
  c.number = 0;
  c.text.clear();
  c.format = CellFormat{};
  c.display.clear();
  c.raw.clear();
}

// Windows-1252 text to UTF-8 in place (as Utf8FromWindows1252), using
// `scratch` for the conversion when it holds a byte past ASCII.
void Utf8InPlace(std::string& text, std::string& scratch);

// Installs every output routine this host provides in the module's table.
void InstallOutputRoutines(const Module& mod, VwProc* proc);

// Offsets in the 32-byte position block (its layout is part of the contract).
inline constexpr size_t kSaveLastCol = 8, kSaveRowCount = 10, kSaveCellAreaStart = 16;

inline uint16_t Word16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Word32(const uint8_t* p) { return Word16(p) | (static_cast<uint32_t>(Word16(p + 2)) << 16); }

}  // namespace detail

}  // namespace qpwhost
