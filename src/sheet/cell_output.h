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

// An integer or number cell made ready, not sent, from the value bytes the
// host receives: an int32 then four zero bytes, or the stored double.  A time-of-day format
// shows a number's fraction of a day only.
inline void PrepareValue(const SheetParts& p, uint16_t cellType, const uint8_t value[8], uint16_t style) {
  constexpr double kWholeDay = 0.99999;
  CellRec& c = p.Sheet->Cell;
  c.Size = sizeof(CellRec);
  c.CellType = cellType;
  SetAndStyleFields(p.Styles, c, kStylePadding, kFreshStyleFields, style);
  std::memcpy(c.Value, value, sizeof c.Value);
  if (c.FmtKind == FMT_TIME && cellType == CELL_NUMBER && !IsNotFinite(c.Value)) {
    double v;
    std::memcpy(&v, c.Value, sizeof v);
    if (v > kWholeDay) {
      v -= std::trunc(v);
      std::memcpy(c.Value, &v, sizeof v);
    }
  }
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

// The label text after the prefix, in pieces of up to 128 bytes.
void DeliverLabel(const SheetParts& p, RecordBody& body, uint16_t style, uint8_t prefix);

// A formula's stored result: a number, or for one that is no number the
// string of the record 51 after it (which `body` then describes), or else
// its first 16 bits as an integer.
void DeliverFormula(const SheetParts& p, RecordBody& body, const CellFields& cell);
