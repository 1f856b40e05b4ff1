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

void DeliverLabel(const SheetParts& p, RecordBody& body, uint16_t style, uint8_t prefix) {
  SheetState& d = *p.Sheet;
  TextCellRec& t = d.TextCell;
  const LabelStyling styling = LabelStylingOf(style, prefix);
  SetAndStyleFields(p.Styles, d.Cell, styling.Keep, styling.Set, styling.Apply);
  SetLabelTextRec(t, d.Cell, styling);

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
