// The cell loop: each call delivers the cell at (CurRow, CurCol) and moves
// on over the columns the host asked for, row after row.  A cell is found
// through the column tables: from the column's hint (the record after the
// last cell found in it) when the row lies ahead of it, otherwise from the
// column's first cell, so a row-by-row pass reads each record about once,
// and through the column's own window reads each stretch of the file once.
#include "sheet/cells.h"

#include <cstring>

#include "notebook/cell_decode.h"
#include "notebook/records.h"
#include "sheet/cell_output.h"
#include "stream/le_read.h"
#include "stream/numeric.h"
#include "stream/output.h"
#include "stream/record_body.h"
#include "stream/stream.h"

namespace {

// Puts the stream after the address of the cell record at (CurRow,
// CurCol); false when the column holds no such cell.  Cells of a column lie
// together in rising row order, so the walk stops at the first record of
// another column or of a later row.
bool LocateCell(const SheetParts& p) {
  SheetState& d = *p.Sheet;
  const uint16_t col = p.Save->CurCol;
  const uint16_t row = p.Save->CurRow;
  StreamBuffer* s = p.Stream;
  const bool useHint = d.ColHintPos[col] != 0 && row >= d.ColHintRow[col];
  // Each column's cells are read forwards through a window of its own, so
  // the cells of a row, which lie in as many stretches of the file, each
  // come from what their column's window still holds.
  StreamSeekKept(s, col, useHint ? d.ColHintPos[col] : d.ColFirstCell[col]);
  for (;;) {
    const uint32_t at = StreamTell(s);
    d.RecType = StreamGetWord(s);
    d.RecLen = StreamGetWord(s);
    // A formula's string result belongs to the cell before it, whatever
    // address it carries.
    if (d.RecType == kRecFormulaString) {
      StreamSeek(s, d.RecLen, kSeekCur);
      continue;
    }
    // A record too short for an address holds no cell.
    if (d.RecLen < kCellPlaceSize) return false;
    RecordBody body = BodyOf(s, d.RecLen);
    const CellPlace place = ReadCellPlace(body);
    const uint8_t recCol = place.Col;
    const uint16_t recRow = static_cast<uint16_t>(place.Row);
    if (recCol == col && recRow < row && d.RecLen > kCellPlaceSize) {
      BodySkipRest(body);
      continue;
    }
    if (recCol != col || recRow != row) return false;
    d.ColHintPos[col] = at + kRecHeaderSize + d.RecLen;
    d.ColHintRow[col] = static_cast<uint16_t>(recRow + 1u);
    return true;
  }
}

// Reads the located record, its place already read, delivers what it holds
// and leaves the stream after it; true when it is no cell but marks the end
// of the sheet.  No read passes the stated length: a field it cuts off
// comes as 0.
bool DeliverCell(const SheetParts& p) {
  SheetState& d = *p.Sheet;
  RecordBody body = BodyOf(p.Stream, d.RecLen);
  body.Used = kCellPlaceSize;
  CellFields cell = CellFieldsOf(d.RecType, d.RecLen);
  if (!IsCellRecord(cell.Type)) {
    // Not a cell: nothing is delivered for this place.
    BodySkipRest(body);
    return cell.Type == kRecSheetStart || cell.Type == kRecEndOfData;
  }
  // The style is looked up after the value (after a label's prefix byte).
  ReadCellStyle(body, cell);
  ReadCellValue(body, cell);
  switch (cell.Type) {
    case kRecBlank: EmitEmptyCell(p); break;
    case kRecInteger: DeliverInteger(p, cell.Integer, cell.Style); break;
    case kRecNumber: DeliverNumber(p, cell); break;
    case kRecLabel: DeliverLabel(p, body, cell.Style, cell.Prefix); break;
    default: DeliverFormula(p, body, cell); break;
  }
  BodySkipRest(body);
  return false;
}

// Where DeliverHeldCell reads: a window's bytes and what they hold, and
// the kept window it is when it is not the one in use.
struct HeldWindow {
  const uint8_t* Bytes;
  uint32_t Start;
  uint32_t Count;
  KeptWindow* Kept;  // null: the window in use
};

inline bool WindowHolds(const HeldWindow& w, uint32_t offset) {
  return offset >= w.Start && offset - w.Start < w.Count;
}

// Leaves the stream at `into` of window `w`, switched to it when it is a
// kept one, exactly as StreamSeekKept and the fetches up to there would.
inline void PlaceStream(StreamBuffer* s, const HeldWindow& w, uint16_t slot, uint32_t into) {
  if (w.Kept != nullptr) StreamUseKeptWindow(s, slot);
  s->Cursor = s->Window + into;
  s->BytesLeft = static_cast<int16_t>(w.Count - into);
}

// The cell at (row, col) in the common case, read with no host call and
// no byte-wise fetch: the column's hint names the record (or a formula's
// string record before it), and the window in use or the column's own
// holds the record's header and fixed fields.  Delivers it and leaves the
// stream, the hint and the record fields exactly as LocateCell and
// DeliverCell would, and returns true; in any other case returns false
// having delivered nothing and changed nothing, and they take over.  The
// stream is read and placed once, not fetch by fetch, so that the steps of
// one cell do not wait on each other's writes to the stream record.
bool DeliverHeldCell(const SheetParts& p, uint16_t col, uint16_t row) {
  SheetState& d = *p.Sheet;
  const uint32_t hint = d.ColHintPos[col];
  if (hint == 0 || d.ColHintRow[col] != row) [[unlikely]]
    return false;
  StreamBuffer* s = p.Stream;
  HeldWindow w{s->Window, s->BufferStart, s->BufferCount, nullptr};
  if (!WindowHolds(w, hint)) {
    if (col == s->KeptSlot || s->Kept == nullptr) return false;
    KeptWindow& kept = s->Kept->Slot[col];
    w = HeldWindow{kept.Bytes, kept.Start, kept.Count, &kept};
    if (!WindowHolds(w, hint)) return false;
  }
  constexpr uint32_t kHeadAndPlace = kRecHeaderSize + kCellPlaceSize;
  uint32_t into = hint - w.Start;
  for (;;) {
    const uint32_t left = w.Count - into;
    if (left < kHeadAndPlace) [[unlikely]]
      return false;
    const uint8_t* c = w.Bytes + into;
    const uint16_t type = Le16(c, 0);
    const uint16_t len = Le16(c, 2);
    if (type == kRecFormulaString) [[unlikely]] {
      // Passed over, as LocateCell does, when the next header lies in the
      // window as well.
      if (static_cast<uint32_t>(kRecHeaderSize + len) + kHeadAndPlace > left) return false;
      into += kRecHeaderSize + len;
      continue;
    }
    const uint16_t fields = CellFieldsSize(type);
    if (fields == 0 || len < fields || static_cast<uint32_t>(kRecHeaderSize + fields) > left) [[unlikely]]
      return false;
    const CellPlace place = CellPlaceOf(c + kRecHeaderSize);
    const uint16_t recRow = static_cast<uint16_t>(place.Row);
    if (place.Col != col || recRow != row) [[unlikely]] {
      // A cell of an earlier row of this column is passed over by
      // LocateCell; any other place means no cell here.
      if (place.Col == col && recRow < row) return false;
      d.RecType = type;
      d.RecLen = len;
      PlaceStream(s, w, col, into + kHeadAndPlace);
      EmitEmptyCell(p);
      return true;
    }
    d.RecType = type;
    d.RecLen = len;
    d.ColHintPos[col] = w.Start + into + kRecHeaderSize + len;
    d.ColHintRow[col] = static_cast<uint16_t>(row + 1u);
    const uint16_t style = StyleNumberOf(Le16(c, kRecHeaderSize + kCellStyleAt));
    const uint8_t* value = c + kRecHeaderSize + kCellValueAt;
    // Numbers, integers and formulas with a number go straight from the
    // window, in one path with no branch on which of them a cell is: they
    // come mixed.  For the same reason the test for that path is one
    // branch, its parts combined as bits.
    constexpr uint32_t kWithValue = kRecHeaderSize + kCellValueAt + 8;
    static constexpr uint8_t kNoValue[8] = {};
    const bool whole = left >= kWithValue;
    const uint8_t* valueBytes = whole ? value : kNoValue;
    const bool valueCell = (type == kRecNumber) | (type == kRecInteger) |
                           ((type == kRecFormula) & !IsNotFinite(valueBytes));
    // In either path below the value is copied before the style lookup,
    // which may move the stream; the stream stands after the fixed
    // fields, as the field reads leave it.
    const uint32_t afterFields = into + kRecHeaderSize + fields;
    if (valueCell & whole) [[likely]] {
      PlaceStream(s, w, col, afterFields);
      const bool integer = type == kRecInteger;
      uint8_t asInteger[8];
      IntegerValueBytes(static_cast<int16_t>(Le16(value, 0)), asInteger);
      uint64_t number;
      uint64_t asWord;
      std::memcpy(&number, value, sizeof number);
      std::memcpy(&asWord, asInteger, sizeof asWord);
      // Chosen by masks, not a branch.
      const uint64_t pick = 0 - static_cast<uint64_t>(integer);
      const uint64_t chosen = (asWord & pick) | (number & ~pick);
      uint8_t bytes[8];
      std::memcpy(bytes, &chosen, sizeof bytes);
      PrepareValue(p, static_cast<uint16_t>(CELL_NUMBER - (CELL_NUMBER - CELL_INTEGER) * integer), bytes, style);
      SoCellData(*p.Out, &d.Cell);
      if (len > fields) StreamSeek(s, len - fields, kSeekCur);
      return true;
    }
    if (type == kRecLabel) {
      PlaceStream(s, w, col, afterFields);
      RecordBody body = BodyOf(s, len);
      body.Used = fields;
      DeliverLabel(p, body, style, value[0]);
      BodySkipRest(body);
      return true;
    }
    // Blanks, formulas whose result is no number, values the window cuts:
    // the field reads take them from after the place.
    PlaceStream(s, w, col, into + kHeadAndPlace);
    DeliverCell(p);
    return true;
  }
}

// Delivers the cell at (CurRow, CurCol), moves on and sends SoBreak(4).
// Returns the host's answer to the last break sent (0: go on); when that
// was the sheet's closing break, SheetEnded is set.
uint16_t ReadNextCell(const SheetParts& p) {
  VwSaveData& save = *p.Save;
  SheetState& d = *p.Sheet;
  const uint16_t col = save.CurCol;
  bool sheetEnded = false;
  // Columns past the sheet's last (a host may ask for them) hold no cells;
  // their table entries describe no column of this sheet.
  if (col > save.LastCol || col >= kMaxColumns || d.ColFirstCell[col] == 0)
    EmitEmptyCell(p);
  else if (DeliverHeldCell(p, col, save.CurRow))
    ;
  else if (!LocateCell(p))
    EmitEmptyCell(p);
  else
    sheetEnded = DeliverCell(p);

  save.CurCol = static_cast<uint16_t>(save.CurCol + 1u);
  if (save.CurCol > d.DeliverLastCol) {
    save.CurCol = d.ReqFirstCol;
    save.CurRow = static_cast<uint16_t>(save.CurRow + 1u);
    if (save.CurRow >= save.RowCount) sheetEnded = true;
  }
  const uint16_t answer = SoBreak(*p.Out, BREAK_CELL);
  if (sheetEnded && answer == 0) return SheetEnd(p);
  return answer;
}

}  // namespace

void ResetSheetReading(SheetState& d, VwSaveData& save) {
  d.DeliverLastCol = 0;
  d.Cell.Size = sizeof(CellRec);
  d.TextCell.Size = sizeof(TextCellRec);
  d.LoadedSheet = kNoSheetLoaded;
  save.SheetFailed = 0;
}

void ReadSheetCells(const SheetParts& p) {
  VwSaveData& save = *p.Save;
  SheetState& d = *p.Sheet;
  // A row at or past the end (also from restored blocks) reads no cells.
  if (save.CurRow >= save.RowCount) {
    SheetEnd(p);
    return;
  }
  const uint32_t answer = SoQuery(*p.Out, 1);
  d.ReqFirstCol = Low16(answer) > 255 ? 255 : Low16(answer);
  d.ReqLastCol = High16(answer) > 255 ? 255 : High16(answer);
  d.DeliverLastCol = d.ReqLastCol < save.LastCol ? d.ReqLastCol : save.LastCol;
  if (d.ReqLastCol < d.ReqFirstCol) {
    SoBreak(*p.Out, BREAK_LAST_SECTION);
    return;
  }
  if (save.CurCol < d.ReqFirstCol) save.CurCol = d.ReqFirstCol & 0xFFu;
  // The closing break ends the call even when the host answered it with 0.
  d.SheetEnded = 0;
  while (ReadNextCell(p) == 0 && d.SheetEnded == 0) {
  }
}
