// Writes notebook files byte by byte for the tests, the examples and the
// benchmarks: framed records (16-bit type, 16-bit length, body) and helpers
// for the records a notebook holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qpwtest {

using Bytes = std::vector<uint8_t>;

// `prefix` followed by the number, built by appending: g++ 12 at -O3 warns
// falsely of overlapping copies in a literal plus a temporary string.
inline std::string Numbered(std::string prefix, long long n) {
  prefix += std::to_string(n);
  return prefix;
}

// Builds a record body.
class Body {
 public:
  Body& U8(uint8_t v);
  Body& U16(uint16_t v);
  Body& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  Body& U32(uint32_t v);
  Body& F64(double v);
  Body& Raw(const Bytes& b);
  Body& Raw(const void* data, size_t n);
  Body& Text(const std::string& s);  // without NUL
  Body& Cstr(const std::string& s);  // with NUL
  Body& Zeros(size_t n);
  const Bytes& bytes() const { return b_; }
  operator const Bytes&() const { return b_; }

 private:
  Bytes b_;
};

// Record types a notebook holds.
namespace rec {
inline constexpr uint16_t kVersion = 0x0000;
inline constexpr uint16_t kEndOfFile = 0x0001;
inline constexpr uint16_t kBlank = 12, kInteger = 13, kNumber = 14, kLabel = 15, kFormula = 16;
inline constexpr uint16_t kFormulaString = 51;
inline constexpr uint16_t kProtected = 75;
inline constexpr uint16_t kExtent = 150;
inline constexpr uint16_t kSheetStart = 202, kCellAreaEnd = 203, kSheetName = 204;
inline constexpr uint16_t kStyle = 206, kFont = 207;
inline constexpr uint16_t kDefaultWidth = 212, kColumnWidth = 216;
inline constexpr uint16_t kCustomFormat = 230;
inline constexpr uint16_t kEndOfSheets = 401;
inline constexpr uint16_t kGraphName = 601;
inline constexpr uint16_t kEndOfChart = 799, kAfterObjects = 804;
inline constexpr uint16_t kFixed75 = 833;
inline constexpr uint16_t kLongRecord = 907, kLongRecordEnd = 802;
}  // namespace rec

class NotebookWriter {
 public:
  Bytes data;

  uint32_t Offset() const { return static_cast<uint32_t>(data.size()); }

  NotebookWriter& Record(uint16_t type, const Bytes& body);
  // A record whose length word says `statedLength` whatever the body holds.
  NotebookWriter& RecordStated(uint16_t type, uint16_t statedLength, const Bytes& body);
  NotebookWriter& RawBytes(const Bytes& b);

  // Front of the file
  NotebookWriter& Version(uint16_t version = 0x1002);
  NotebookWriter& Protected();
  // Style record: format byte (class << 4 | code), alignment code, font
  // number; the body is 8 bytes (type 1420) or 12 (type 1429).
  NotebookWriter& Style(uint8_t format, uint8_t align, uint8_t font, int bodySize = 12);
  NotebookWriter& Font(uint8_t attributes, uint16_t pointSize = 10, const std::string& face = "Arial");
  NotebookWriter& CustomFormat(uint16_t id, const std::string& text);
  NotebookWriter& GraphName(const std::string& name, bool withNul = true);
  NotebookWriter& EndOfSheets(uint16_t type = rec::kEndOfSheets);
  // The active chart as notebooks keep it: a record 833 whose length word
  // counts its 75-byte head and the chart's own records nested after it
  // (`chartRecords`, framed records), closed by a record 799 of length 0
  // that the container counts too; then the record 804 (length 0) that
  // follows a chart's end.  At most 65460 bytes of nested records.
  NotebookWriter& ActiveChart(const Bytes& chartRecords, const Bytes& head = Bytes(75, 0));

  // A sheet's header
  NotebookWriter& SheetStart(uint8_t sheet);
  NotebookWriter& SheetName(const std::string& name);
  NotebookWriter& DefaultWidth(int16_t stored);
  NotebookWriter& ColumnWidth(uint16_t col, uint16_t stored);
  struct ExtentEntry {
    uint16_t Col;
    uint16_t Row;
  };
  NotebookWriter& Extent(const std::vector<ExtentEntry>& entries);

  // Cells: column, row, style number (0 = none); the sheet byte is `sheet`.
  NotebookWriter& Blank(uint8_t col, uint16_t row, uint16_t style = 0, uint8_t sheet = 0);
  NotebookWriter& Integer(uint8_t col, uint16_t row, int16_t v, uint16_t style = 0, uint8_t sheet = 0);
  NotebookWriter& Number(uint8_t col, uint16_t row, double v, uint16_t style = 0, uint8_t sheet = 0);
  NotebookWriter& Label(uint8_t col, uint16_t row, const std::string& text, char prefix = '\'',
                        uint16_t style = 0, uint8_t sheet = 0);
  // Stored result as 8 raw bytes, then `formula` bytes.
  NotebookWriter& FormulaRaw(uint8_t col, uint16_t row, const Bytes& result8, uint16_t style = 0,
                             const Bytes& formula = {0x03, 0x00}, uint8_t sheet = 0);
  NotebookWriter& Formula(uint8_t col, uint16_t row, double result, uint16_t style = 0,
                          uint8_t sheet = 0);
  NotebookWriter& FormulaString(const std::string& text, char prefix = '\'');
  NotebookWriter& CellAreaEnd();
  NotebookWriter& EndOfFile();

  static uint16_t StyleWord(uint16_t style) { return static_cast<uint16_t>((style & 0x0FFFu) << 3); }
  // The stored result bytes of a formula whose result is a string.
  static Bytes StringResultMarker();
};

// Two sheets, "First" (A1 a, A2 b, B1 1, B2 2) and "Second", whose cells lie
// column by column: A1..A4 = 10..13, then B1..B4 = 20..23.  `secondB3` is
// where the record of the second sheet's B3 starts, for cutting there.
struct TwoSheets {
  Bytes bytes;
  uint32_t secondB3 = 0;
};
TwoSheets TwoSheetNotebook();

}  // namespace qpwtest
