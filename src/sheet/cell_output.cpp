// The sheet's cell output: integer, number, label and formula records
// become the CellRec or the label text pieces the host receives.  Formula
// cells give their stored result: a number, the string of the record 51
// that follows, or, for any other result that is no number, its first 16
// bits.
#include "sheet/cell_output.h"

#include <cmath>
#include <cstring>

#include "notebook/cell_decode.h"
#include "notebook/records.h"
#include "notebook/style.h"
#include "stream/output.h"
#include "stream/record_body.h"

namespace {

constexpr uint8_t kPrefixRight = '"';
constexpr uint8_t kPrefixCentre = '^';
// A time-of-day format shows the fraction of a day only.
constexpr double kWholeDay = 0.99999;

void ResetCell(CellRec& c, uint16_t type) {
  c.Size = sizeof(CellRec);
  c.CellType = type;
  c.FmtKind = FMT_GENERAL;
  c.FmtFlags = 0;
  c.FmtDetail = 0;
  c.Align = ALIGN_RIGHT;
  c.FontBits = 0;
}

void SetIntegerValue(CellRec& c, int32_t v) {
  std::memset(c.Value, 0, sizeof c.Value);
  std::memcpy(c.Value, &v, sizeof v);
}

// A number, or a formula's result: the cell record made ready, not sent.
void PrepareNumber(const SheetParts& p, const CellFields& cell) {
  CellRec& c = p.Sheet->Cell;
  ResetCell(c, CELL_NUMBER);
  std::memcpy(c.Value, cell.Raw, sizeof c.Value);
  if (cell.Style != 0) ApplyCellStyle(p.Styles, c, cell.Style);
  if (!IsNotFinite(c.Value) && c.FmtKind == FMT_TIME) {
    double v;
    std::memcpy(&v, c.Value, sizeof v);
    if (v > kWholeDay) {
      v -= std::trunc(v);
      std::memcpy(c.Value, &v, sizeof v);
    }
  }
}

}  // namespace

void DeliverInteger(const SheetParts& p, int32_t v, uint16_t style) {
  CellRec& c = p.Sheet->Cell;
  ResetCell(c, CELL_INTEGER);
  SetIntegerValue(c, v);
  if (style != 0) ApplyCellStyle(p.Styles, c, style);
  SoCellData(*p.Out, &c);
}

void DeliverNumber(const SheetParts& p, const CellFields& cell) {
  PrepareNumber(p, cell);
  SoCellData(*p.Out, &p.Sheet->Cell);
}

void DeliverLabel(const SheetParts& p, RecordBody& body, uint16_t style, uint8_t prefix) {
  SheetState& d = *p.Sheet;
  TextCellRec& t = d.TextCell;
  t.Size = sizeof(TextCellRec);
  t.Align = ALIGN_LEFT;
  t.FontBits = 0;
  if (prefix == kPrefixRight) t.Align = ALIGN_RIGHT;
  if (prefix == kPrefixCentre) t.Align = ALIGN_CENTRE;

  // A label without prefix and style takes the first style; a style's own
  // alignment replaces the prefix's.
  const uint16_t apply = prefix == 0 && style == 0 ? 1 : style;
  if (apply != 0) {
    d.Cell.Align = t.Align;
    d.Cell.FontBits = 0;
    ApplyCellStyle(p.Styles, d.Cell, apply);
    t.Align = d.Cell.Align;
    t.FontBits = d.Cell.FontBits;
  }

  bool complete = false;
  uint16_t count = ReadCellText(body, d.TextBuf, kTextPieceSize, complete);
  SoCellText(*p.Out, &t, count, d.TextBuf, complete ? 0 : 1);
  while (!complete) {
    count = ReadCellText(body, d.TextBuf, kTextPieceSize, complete);
    SoCellTextMore(*p.Out, count, d.TextBuf, complete ? 0 : 1);
  }
}

void DeliverFormula(const SheetParts& p, RecordBody& body, const CellFields& cell) {
  PrepareNumber(p, cell);
  if (!cell.NoNumber) {
    SoCellData(*p.Out, &p.Sheet->Cell);
    return;
  }
  BodySkipRest(body);
  uint8_t prefix = 0;
  if (OpenFormulaString(p.Stream, body, prefix)) {
    p.Sheet->RecLen = body.Len;
    DeliverLabel(p, body, 0, prefix);
    return;
  }
  DeliverInteger(p, cell.Low16, cell.Style);
}

void EmitEmptyCell(const SheetParts& p) {
  CellRec& c = p.Sheet->Cell;
  c.Size = sizeof(CellRec);
  c.CellType = CELL_EMPTY;
  SoCellData(*p.Out, &c);
}
