// Small notebooks for the end-to-end tests, made with the notebook writer.
#pragma once

#include "notebook_writer.h"

namespace qpwtest {

// A type-1420 notebook (.wb1: version 0x1001, 8-byte style bodies) with two
// sheets: cell kinds, a formula whose result is neither number nor text,
// gaps, label prefixes, a style that decides a label's font.
inline Bytes SmallWb1() {
  NotebookWriter w;
  w.Version(0x1001);
  w.Font(0x00).Font(0x01).Font(0x06);  // plain, bold, italic underlined
  w.Style(0x0F, 0, 1, 8);              // 1: general; labels without prefix get it
  w.Style(0x12, 3, 2, 8);              // 2: fixed 2 decimals, right, bold
  w.Style(0x31, 0, 3, 8);              // 3: currency 1 decimal, italic underlined
  w.Style(0x65, 0, 1, 8);              // 4: date DD-MMM-YY
  w.SheetStart(0).SheetName("Ledger").ColumnWidth(0, 12 * 144).ColumnWidth(1, 10 * 144);
  w.Extent({{3, 4}});
  w.Label(0, 0, "Date", '\'', 2).Label(0, 1, "no prefix", '\0').Label(0, 3, "centred", '^');
  w.Number(1, 0, 3.14159, 2).Integer(1, 1, -2, 3).Blank(1, 2, 2).Number(1, 4, 1e300);
  w.FormulaRaw(2, 1, {0x34, 0x12, 0, 0, 0, 0, 0xF0, 0x7F}, 0);  // no string record: integer 0x1234
  w.Formula(2, 2, 44927, 4).FormulaRaw(2, 3, NotebookWriter::StringResultMarker(), 0).FormulaString("done", '"');
  w.Label(3, 4, "last, \"quoted\"", '\'');
  w.CellAreaEnd();
  w.SheetStart(1).Extent({{0, 0}}).Integer(0, 0, 7, 0, 1).CellAreaEnd();  // no name record
  w.EndOfSheets().EndOfFile();
  return w.data;
}

// The smallest notebook that converts: one sheet, one cell.
inline Bytes OneCell(uint16_t version = 0x1002) {
  NotebookWriter w;
  w.Version(version);
  w.SheetStart(0).SheetName("One").Extent({{0, 0}}).Integer(0, 0, 42).CellAreaEnd();
  w.EndOfSheets().EndOfFile();
  return w.data;
}

inline Bytes ProtectedNotebook() {
  NotebookWriter w;
  w.Version(0x1002).Protected();
  w.SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 1).CellAreaEnd();
  w.EndOfSheets().EndOfFile();
  return w.data;
}

inline Bytes NoSheetNotebook() {
  NotebookWriter w;
  w.Version(0x1002).Font(0x01).EndOfSheets().EndOfFile();
  return w.data;
}

// A notebook cut inside its third record's body.
inline Bytes TruncatedNotebook() {
  Bytes b = OneCell();
  b.resize(6 + 5 + 4 + 2);  // version, sheet start, then 2 of the name's 4 bytes
  return b;
}

// A notebook whose extent record's length word is one too long: the walk
// goes astray in the middle, though the file ends on its end-of-file record.
inline Bytes DamagedNotebook() {
  NotebookWriter w;
  w.Version(0x1002).SheetStart(0).SheetName("One");
  const uint32_t extent = w.Offset();
  w.Extent({{0, 7}});
  for (uint16_t r = 0; r < 8; ++r) w.Integer(0, r, static_cast<int16_t>(r + 1));
  w.CellAreaEnd();
  w.EndOfSheets().EndOfFile();
  ++w.data[extent + 2];
  return w.data;
}

// Two sheets, cut inside the second: its cells lie column by column (A1..A4
// = 10..13, then B1..B4 = 20..23) and the file ends inside B3's record, so
// B1 and B2 are the last cells before the cut.
inline Bytes CutInSecondSheet() {
  const TwoSheets t = TwoSheetNotebook();
  return Bytes(t.bytes.begin(), t.bytes.begin() + t.secondB3 + 5);
}

inline Bytes Ole2Header() {
  Bytes b = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  b.resize(512, 0);
  return b;
}

}  // namespace qpwtest
