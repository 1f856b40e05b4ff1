// What a cell record gives the host: the CellRec of an integer, number or
// empty cell, or a label's text in pieces.  The cell loop decodes the
// record's fixed fields and calls the one for its type; the body is then
// at the text (a label) or after the value.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "notebook/cell_decode.h"
#include "notebook/style.h"
#include "sheet/sheet_parts.h"
#include "stream/numeric.h"
#include "stream/output.h"
#include "stream/record_body.h"

// The integer, number and empty cells are inline: the cell loop makes one
// of them for nearly every cell.

// An empty cell: the format fields of the cell before it stand.
inline void EmitEmptyCell(const SheetParts& p) {
  CellRec& c = p.Sheet->Cell;
  c.Size = sizeof(CellRec);
  c.CellType = CELL_EMPTY;
  SoCellData(*p.Out, &c);
}

// A number above this shown in a time-of-day format shows its fraction of a
// day only.
inline constexpr double kWholeDay = 0.99999;

// A number cell's value in a time-of-day format: past a whole day, only its
// fraction of a day.  For a finite number.
inline void ShowTimeOfDay(CellRec& c) {
  double v;
  std::memcpy(&v, c.Value, sizeof v);
  if (v > kWholeDay) {
    v -= std::trunc(v);
    std::memcpy(c.Value, &v, sizeof v);
  }
}

// An integer or number cell made ready, not sent, from the value bytes the
// host receives: an int32 then four zero bytes, or the stored double.
inline void PrepareValue(const SheetParts& p, uint16_t cellType, const uint8_t value[8], uint16_t style) {
  CellRec& c = p.Sheet->Cell;
  c.Size = sizeof(CellRec);
  c.CellType = cellType;
  SetAndStyleFields(p.Styles, c, kStylePadding, kFreshStyleFields, style);
  std::memcpy(c.Value, value, sizeof c.Value);
  if (c.FmtKind == FMT_TIME && cellType == CELL_NUMBER && !IsNotFinite(c.Value)) ShowTimeOfDay(c);
}

// The value bytes of an integer cell.
inline void IntegerValueBytes(int32_t v, uint8_t out[8]) {
  std::memset(out, 0, 8);
  std::memcpy(out, &v, sizeof v);
}

inline void DeliverInteger(const SheetParts& p, int32_t v, uint16_t style) {
  uint8_t value[8];
  IntegerValueBytes(v, value);
  PrepareValue(p, CELL_INTEGER, value, style);
  SoCellData(*p.Out, &p.Sheet->Cell);
}

// A number, or a formula's result: the cell record made ready, not sent.
inline void PrepareNumber(const SheetParts& p, const CellFields& cell) {
  PrepareValue(p, CELL_NUMBER, cell.Raw, cell.Style);
}

inline void DeliverNumber(const SheetParts& p, const CellFields& cell) {
  PrepareNumber(p, cell);
  SoCellData(*p.Out, &p.Sheet->Cell);
}

// How a label styles the cell record: a label without prefix and style
// takes the first style; a style's own alignment replaces the prefix's.
// The cell record takes the label's alignment and no font bits, then the
// style; without a style it stays as it is.  Worked out as arithmetic: a
// compiler makes the plain choices branches, and labels come mixed.
struct LabelStyling {
  uint16_t Apply;  // the style applied, 0 for none
  uint16_t Align;  // the prefix's alignment
  StyleWords Keep;
  StyleWords Set;
};

inline LabelStyling LabelStylingOf(uint16_t style, uint8_t prefix) {
  LabelStyling s;
  s.Apply = static_cast<uint16_t>(style | static_cast<uint16_t>((style == 0) & (prefix == 0)));
  s.Align = static_cast<uint16_t>(ALIGN_LEFT + (ALIGN_RIGHT - ALIGN_LEFT) * (prefix == '"') +
                                  (ALIGN_CENTRE - ALIGN_LEFT) * (prefix == '^'));
  const uint64_t styled = 0 - static_cast<uint64_t>(s.Apply != 0);
  for (size_t k = 0; k < 2; ++k) {
    s.Keep.W[k] = ~(kAlignAndFont.W[k] & styled);
    s.Set.W[k] = kAlignUnit.W[k] * s.Align & styled;
  }
  return s;
}

// A label's text record, from the cell record it styled.
inline void SetLabelTextRec(TextCellRec& t, const CellRec& cell, const LabelStyling& s) {
  const auto styled = static_cast<uint16_t>(0 - static_cast<uint16_t>(s.Apply != 0));
  t.Size = sizeof(TextCellRec);
  t.Align = static_cast<uint16_t>((cell.Align & styled) | (s.Align & ~styled));
  t.FontBits = static_cast<uint16_t>(cell.FontBits & styled);
}

// The label text after the prefix, in pieces of up to 128 bytes.
void DeliverLabel(const SheetParts& p, RecordBody& body, uint16_t style, uint8_t prefix);

// A formula's stored result: a number, or for one that is no number the
// string of the record 51 after it (which `body` then describes), or else
// its first 16 bits as an integer.
void DeliverFormula(const SheetParts& p, RecordBody& body, const CellFields& cell);
