// Cell readers: integer, number, label and formula records become the
// CellRec or the label text pieces the host receives.  Formula cells give
// their stored result: a number, the string of the record 51 that follows,
// or, for any other result that is no number, its first 16 bits.
#include "sheet/cell_readers.h"

#include <cmath>
#include <cstring>

#include "notebook/style.h"
#include "stream/numeric.h"
#include "stream/output.h"
#include "stream/record_body.h"

namespace {

constexpr uint16_t kTextPieceMax = sizeof(SheetState::TextBuf);
static_assert(kTextPieceMax == 128);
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

// One piece of label text into TextBuf: up to 128 bytes, ending early at a
// NUL (not delivered) or at the end of the text area or of the data.
// Returns the count; `complete` tells whether the text ends with it.
uint16_t ReadTextPiece(SheetState& d, RecordBody& body, bool& complete) {
  uint16_t count = 0;
  complete = false;
  while (count < kTextPieceMax) {
    if (!BodyLeft(body)) break;
    // The stretch the window holds is searched for the NUL and copied in one
    // step; the byte-wise fetch below takes over at the window's end and
    // once the data has ended.
    uint16_t run = BodyWindowLeft(body);
    if (run > kTextPieceMax - count) run = static_cast<uint16_t>(kTextPieceMax - count);
    if (run > 0 && !body.DataEnded) {
      const uint8_t* from = body.Stream->Cursor;
      const auto* nul = static_cast<const uint8_t*>(std::memchr(from, 0, run));
      const uint16_t text = nul != nullptr ? static_cast<uint16_t>(nul - from) : run;
      std::memcpy(d.TextBuf + count, from, text);
      count = static_cast<uint16_t>(count + text);
      BodyTake(body, nul != nullptr ? static_cast<uint16_t>(text + 1u) : run);
      if (nul != nullptr) {
        complete = true;
        return count;
      }
      continue;
    }
    const uint8_t c = BodyByte(body);
    if (body.DataEnded || c == 0) {
      complete = true;
      return count;
    }
    d.TextBuf[count++] = static_cast<char>(c);
  }
  // A text area without a NUL is all text.
  if (!BodyLeft(body)) complete = true;
  return count;
}

}  // namespace

void EmitEmptyCell(const SheetParts& p) {
  CellRec& c = p.Sheet->Cell;
  c.Size = sizeof(CellRec);
  c.CellType = CELL_EMPTY;
  SoCellData(*p.Out, &c);
}

void ReadIntegerCell(const SheetParts& p, RecordBody& body, uint16_t style) {
  CellRec& c = p.Sheet->Cell;
  ResetCell(c, CELL_INTEGER);
  SetIntegerValue(c, static_cast<int16_t>(BodyWord(body)));
  if (style != 0) ApplyCellStyle(p.Styles, p.Sheet->Cell, style);
  SoCellData(*p.Out, &c);
}

void ReadNumberCell(const SheetParts& p, RecordBody& body, uint16_t style, bool deferred) {
  CellRec& c = p.Sheet->Cell;
  ResetCell(c, CELL_NUMBER);
  BodyBytes(body, c.Value, sizeof c.Value);
  if (style != 0) ApplyCellStyle(p.Styles, p.Sheet->Cell, style);
  if (!IsNotFinite(c.Value) && c.FmtKind == FMT_TIME) {
    double v;
    std::memcpy(&v, c.Value, sizeof v);
    if (v > kWholeDay) {
      v -= std::trunc(v);
      std::memcpy(c.Value, &v, sizeof v);
    }
  }
  if (!deferred) SoCellData(*p.Out, &c);
}

void ReadLabelCell(const SheetParts& p, RecordBody& body, uint16_t style) {
  SheetState& d = *p.Sheet;
  TextCellRec& t = d.TextCell;
  t.Size = sizeof(TextCellRec);
  t.Align = ALIGN_LEFT;
  t.FontBits = 0;
  const uint8_t prefix = BodyByte(body);
  if (prefix == kPrefixRight) t.Align = ALIGN_RIGHT;
  if (prefix == kPrefixCentre) t.Align = ALIGN_CENTRE;

  // A label without prefix and style takes the first style; a style's own
  // alignment replaces the prefix's.
  const uint16_t apply = prefix == 0 && style == 0 ? 1 : style;
  if (apply != 0) {
    d.Cell.Align = t.Align;
    d.Cell.FontBits = 0;
    ApplyCellStyle(p.Styles, p.Sheet->Cell, apply);
    t.Align = d.Cell.Align;
    t.FontBits = d.Cell.FontBits;
  }

  bool complete = false;
  uint16_t count = ReadTextPiece(d, body, complete);
  SoCellText(*p.Out, &d.TextCell, count, d.TextBuf, complete ? 0 : 1);
  while (!complete) {
    count = ReadTextPiece(d, body, complete);
    SoCellTextMore(*p.Out, count, d.TextBuf, complete ? 0 : 1);
  }
}

void ReadFormulaCell(const SheetParts& p, RecordBody& body, uint16_t style) {
  ReadNumberCell(p, body, style, true);
  CellRec& c = p.Sheet->Cell;
  if (!IsNotFinite(c.Value)) {
    SoCellData(*p.Out, &c);
    return;
  }
  const uint16_t low16 = static_cast<uint16_t>(c.Value[0] | (c.Value[1] << 8));
  BodySkipRest(body);
  StreamBuffer* s = body.Stream;
  if (StreamGetWord(s) == kRecFormulaString) {
    body = BodyOf(s, StreamGetWord(s));
    p.Sheet->RecLen = body.Len;
    BodySkip(body, 6);  // its address and style word
    ReadLabelCell(p, body, 0);
    return;
  }
  StreamSeek(s, static_cast<uint32_t>(-2), kSeekCur);
  ResetCell(c, CELL_INTEGER);
  SetIntegerValue(c, low16);
  if (style != 0) ApplyCellStyle(p.Styles, p.Sheet->Cell, style);
  SoCellData(*p.Out, &c);
}
