// Notebook writer: every record goes out as type, length and body.
#include "notebook_writer.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace qpwtest {

Body& Body::U8(uint8_t v) {
  b_.push_back(v);
  return *this;
}
Body& Body::U16(uint16_t v) {
  // Low byte first on any host: 0x1002 goes out as 02 10.
  b_.push_back(static_cast<uint8_t>(v & 0xFF));
  b_.push_back(static_cast<uint8_t>(v >> 8));
  return *this;
}
Body& Body::U32(uint32_t v) {
  // Low word first, so the four bytes come out little-endian as a whole.
  U16(static_cast<uint16_t>(v & 0xFFFF));
  return U16(static_cast<uint16_t>(v >> 16));
}
Body& Body::F64(double v) {
  uint8_t raw[8];
  // Copies the double in the host's byte order, unlike the integers, which are split by shifts.
  std::memcpy(raw, &v, 8);
  return Raw(raw, 8);
}
Body& Body::Raw(const Bytes& b) {
  // The argument must not be this body's own vector, since inserting a vector's own range into
  // itself is undefined.
  b_.insert(b_.end(), b.begin(), b.end());
  return *this;
}
Body& Body::Raw(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  b_.insert(b_.end(), p, p + n);
  return *this;
}
// Writes neither a length nor a terminator; Cstr adds the closing NUL.
Body& Body::Text(const std::string& s) { return Raw(s.data(), s.size()); }
Body& Body::Cstr(const std::string& s) { return Text(s).U8(0); }
Body& Body::Zeros(size_t n) {
  b_.insert(b_.end(), n, 0);
  return *this;
}

NotebookWriter& NotebookWriter::RecordStated(uint16_t type, uint16_t statedLength, const Bytes& body) {
  // The stated length is never compared with the body. This lets callers write records whose
  // length word differs from what follows.
  Body head;
  head.U16(type).U16(statedLength);
  RawBytes(head.bytes());
  return RawBytes(body);
}

NotebookWriter& NotebookWriter::Record(uint16_t type, const Bytes& body) {
  // The length word has 16 bits, so the body must stay within 65535 bytes.
  return RecordStated(type, static_cast<uint16_t>(body.size()), body);
}

NotebookWriter& NotebookWriter::RawBytes(const Bytes& b) {
  // Adds no framing, so the caller supplies whole records or bytes that belong to the record
  // before.
  data.insert(data.end(), b.begin(), b.end());
  return *this;
}

NotebookWriter& NotebookWriter::Version(uint16_t version) {
  return Record(rec::kVersion, Body().U16(version));
}

NotebookWriter& NotebookWriter::Protected() { return Record(rec::kProtected, Body().U16(1)); }

NotebookWriter& NotebookWriter::Style(uint8_t format, uint8_t align, uint8_t font, int bodySize) {
  Body b;
  b.U8(format).U8(align).U8(0).U8(0).U8(font);
  // Five bytes are already written, so a bodySize of 8 adds three zeros, and one below 5 still
  // gives 5 bytes.
  b.Zeros(static_cast<size_t>(bodySize > 5 ? bodySize - 5 : 0));
  return Record(rec::kStyle, b);
}

NotebookWriter& NotebookWriter::Font(uint8_t attributes, uint16_t pointSize, const std::string& face) {
  // The size is stored in twentieths of a point: 10 points become 200. Sizes above 3276 don't fit
  // the word.
  return Record(rec::kFont, Body().U16(static_cast<uint16_t>(pointSize * 20)).U8(attributes).U8(0).Cstr(face));
}

NotebookWriter& NotebookWriter::CustomFormat(uint16_t id, const std::string& text) {
  return Record(rec::kCustomFormat, Body().U16(id).Cstr(text));
}

NotebookWriter& NotebookWriter::GraphName(const std::string& name, bool withNul) {
  Body b;
  b.Text(name);
  // Without the NUL, only the record's length marks where the name ends.
  if (withNul) b.U8(0);
  return Record(rec::kGraphName, b);
}

NotebookWriter& NotebookWriter::EndOfSheets(uint16_t type) { return Record(type, Body().U16(0)); }

NotebookWriter& NotebookWriter::ActiveChart(const Bytes& chartRecords, const Bytes& head) {
  NotebookWriter nested;
  // Adds the end-of-chart record itself, so chartRecords must come without one.
  nested.RawBytes(chartRecords).Record(rec::kEndOfChart, {});
  Bytes body = head;
  // Pads a short head with zeros and cuts a long one, so that the nested records start at offset
  // 75 of the body.
  body.resize(75);
  body.insert(body.end(), nested.data.begin(), nested.data.end());
  // Checked here because Record would cut the length to 16 bits without complaint. The nested
  // records must fit in 65535 - 75 = 65460 bytes, the end-of-chart record included.
  if (body.size() > 0xFFFF) throw std::length_error("active chart records do not fit a record 833");
  // The record after the objects goes outside the record 833, not into its body.
  return Record(rec::kFixed75, body).Record(rec::kAfterObjects, {});
}

NotebookWriter& NotebookWriter::SheetStart(uint8_t sheet) { return Record(rec::kSheetStart, Body().U8(sheet)); }

NotebookWriter& NotebookWriter::SheetName(const std::string& name) {
  return Record(rec::kSheetName, Body().Cstr(name));
}

NotebookWriter& NotebookWriter::DefaultWidth(int16_t stored) {
  return Record(rec::kDefaultWidth, Body().I16(stored));
}

NotebookWriter& NotebookWriter::ColumnWidth(uint16_t col, uint16_t stored) {
  return Record(rec::kColumnWidth, Body().U16(col).U16(stored));
}

NotebookWriter& NotebookWriter::Extent(const std::vector<ExtentEntry>& entries) {
  Body b;
  // Six bytes an entry, with a zero word between column and row.
  for (const ExtentEntry& e : entries) b.U16(e.Col).U16(0).U16(e.Row);
  return Record(rec::kExtent, b);
}

// The six bytes that open every cell record written below, so a cell's value starts at offset 6 of
// its body.
static Body CellHead(uint8_t col, uint16_t row, uint16_t style, uint8_t sheet) {
  Body b;
  b.U8(col).U8(sheet).U16(row).U16(NotebookWriter::StyleWord(style));
  return b;
}

NotebookWriter& NotebookWriter::Blank(uint8_t col, uint16_t row, uint16_t style, uint8_t sheet) {
  return Record(rec::kBlank, CellHead(col, row, style, sheet));
}

NotebookWriter& NotebookWriter::Integer(uint8_t col, uint16_t row, int16_t v, uint16_t style, uint8_t sheet) {
  return Record(rec::kInteger, CellHead(col, row, style, sheet).I16(v));
}

NotebookWriter& NotebookWriter::Number(uint8_t col, uint16_t row, double v, uint16_t style, uint8_t sheet) {
  return Record(rec::kNumber, CellHead(col, row, style, sheet).F64(v));
}

NotebookWriter& NotebookWriter::Label(uint8_t col, uint16_t row, const std::string& text, char prefix,
                                      uint16_t style, uint8_t sheet) {
  return Record(rec::kLabel, CellHead(col, row, style, sheet).U8(static_cast<uint8_t>(prefix)).Cstr(text));
}

NotebookWriter& NotebookWriter::FormulaRaw(uint8_t col, uint16_t row, const Bytes& result8, uint16_t style,
                                           const Bytes& formula, uint8_t sheet) {
  // result8 must be eight bytes, which isn't checked; the formula bytes then start at offset 14.
  return Record(rec::kFormula, CellHead(col, row, style, sheet).Raw(result8).Raw(formula));
}

NotebookWriter& NotebookWriter::Formula(uint8_t col, uint16_t row, double result, uint16_t style,
                                        uint8_t sheet) {
  // Formula cells made this way share the same two formula bytes and differ only in place, style
  // and result.
  return FormulaRaw(col, row, Body().F64(result), style, {0x03, 0x00}, sheet);
}

NotebookWriter& NotebookWriter::FormulaString(const std::string& text, char prefix) {
  // Six zeros stand where a cell record has its head, so prefix and text sit at the same offsets
  // as in a label. No cell is named here.
  return Record(rec::kFormulaString, Body().Zeros(6).U8(static_cast<uint8_t>(prefix)).Cstr(text));
}

NotebookWriter& NotebookWriter::CellAreaEnd() { return Record(rec::kCellAreaEnd, {}); }

NotebookWriter& NotebookWriter::EndOfFile() { return Record(rec::kEndOfFile, {}); }

// Eight bytes long, so it fits where FormulaRaw puts a result.
Bytes NotebookWriter::StringResultMarker() { return {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}; }

TwoSheets TwoSheetNotebook() {
  TwoSheets t;
  NotebookWriter w;
  w.Version(0x1002);
  w.SheetStart(0).SheetName("First").Extent({{1, 1}});
  w.Label(0, 0, "a", '\'').Label(0, 1, "b", '\'').Integer(1, 0, 1).Integer(1, 1, 2).CellAreaEnd();
  w.SheetStart(1).SheetName("Second").Extent({{1, 3}});
  for (uint16_t r = 0; r < 4; ++r) w.Integer(0, r, static_cast<int16_t>(10 + r), 0, 1);
  for (uint16_t r = 0; r < 4; ++r) {
    // Taken before the write, so it marks the start of the record for column 1, row 2 (rows count
    // from 0), whose value is 22.
    if (r == 2) t.secondB3 = w.Offset();
    w.Integer(1, r, static_cast<int16_t>(20 + r), 0, 1);
  }
  w.CellAreaEnd().EndOfSheets().EndOfFile();
  t.bytes = std::move(w.data);
  return t;
}

}  // namespace qpwtest
