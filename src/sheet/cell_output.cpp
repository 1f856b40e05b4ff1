// The sheet's cell output: integer, number, label and formula records
// become the CellRec or the label text pieces the host receives.  Formula
// cells give their stored result: a number, the string of the record 51
// that follows, or, for any other result that is no number, its first 16
// bits.
#include "sheet/cell_output.h"

#include <cstring>

#include "notebook/cell_decode.h"
#include "notebook/records.h"
#include "notebook/style.h"
#include "stream/output.h"
#include "stream/record_body.h"

namespace {

constexpr uint8_t kPrefixRight = '"';
constexpr uint8_t kPrefixCentre = '^';

}  // namespace

void DeliverLabel(const SheetParts& p, RecordBody& body, uint16_t style, uint8_t prefix) {
  SheetState& d = *p.Sheet;
  TextCellRec& t = d.TextCell;
  t.Size = sizeof(TextCellRec);
  // Without branches: prefixes and styles come mixed from cell to cell.
  const uint16_t align = prefix == kPrefixRight ? ALIGN_RIGHT : prefix == kPrefixCentre ? ALIGN_CENTRE : ALIGN_LEFT;
  // A label without prefix and style takes the first style; a style's own
  // alignment replaces the prefix's.  The cell record takes the label's
  // alignment and no font bits, then the style; without a style it stays
  // as it is.
  const uint16_t apply = style != 0 ? style : static_cast<uint16_t>(prefix == 0);
  const uint64_t styled = 0 - static_cast<uint64_t>(apply != 0);
  const StyleWords keep{~(kAlignAndFont.W[0] & styled), ~(kAlignAndFont.W[1] & styled)};
  const StyleWords set{kAlignUnit.W[0] * align & styled, kAlignUnit.W[1] * align & styled};
  SetAndStyleFields(p.Styles, d.Cell, keep, set, apply);
  t.Align = apply != 0 ? d.Cell.Align : align;
  t.FontBits = apply != 0 ? d.Cell.FontBits : 0;

  // Most labels lie whole in the window and go to the host from there;
  // others are copied piece by piece.
  const char* text = nullptr;
  uint16_t count = TextInWindow(body, kTextPieceSize, text);
  if (text != nullptr) {
    SoCellText(*p.Out, &t, count, text, 0);
    return;
  }
  bool complete = false;
  count = ReadCellText(body, d.TextBuf, kTextPieceSize, complete);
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
