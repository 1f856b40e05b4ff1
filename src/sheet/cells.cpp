// The cell loop: each call delivers the cell at (CurRow, CurCol) and moves
// on over the columns the host asked for, row after row.  A cell is found
// through the column tables: from the column's hint (the record after the
// last cell found in it) when the row lies ahead of it, otherwise from the
// column's first cell, so a row-by-row pass reads each record about once,
// and through the column's own window reads each stretch of the file once.
// The common cells go through a run that reads them from the windows with
// no host call; any other cell through the field-by-field reader.
#include "sheet/cells.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A label's text that the window holds whole, as the field reads take it:
// up to its NUL or the record's end.
struct WindowText {
  const char* Text;
  uint32_t Length;
  // The longest text that goes to the host in one piece: a text that ends
  // with a NUL needs room for it in the piece's read.
  uint32_t Limit;
};

// The length of the text at `p` up to its NUL, or `n` when its `n` bytes
// hold none; true when they hold one.  `room` bytes from `p` are valid.
// Nearly every label is short: its bytes are searched in one compare of 32
// at once, with no call and no branch on where the NUL lies.
inline bool TextLengthOf(const uint8_t* p, uint32_t n, uint32_t room, uint32_t& length) {
#if defined(__SSE2__)
  if ((n <= 32) & (room >= 32)) [[likely]] {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const uint64_t nuls = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, zero))) |
                          (static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, zero)))) << 16);
    // The first NUL, or the end of the text's own bytes when none comes first.
    length = static_cast<uint32_t>(__builtin_ctzll(nuls | (uint64_t{1} << n)));
    return length < n;
  }
#else
  (void)room;
#endif
  const auto* nul = static_cast<const uint8_t*>(std::memchr(p, 0, n));
  length = nul != nullptr ? static_cast<uint32_t>(nul - p) : n;
  return nul != nullptr;
}

// The text from `at` to the record's `end` in a window of `count` bytes;
// false when the field reads are to take it: when passing the bytes after
// its NUL would be a host call, or when it needs more than one piece and
// the host has no routine for the others.
inline bool TextOfWindow(const uint8_t* bytes, uint32_t at, uint32_t end, uint32_t count, bool morePieces,
                         WindowText& t) {
  if ((end <= at) | (end > count)) return false;
  const uint32_t rest = end - at;
  t.Text = reinterpret_cast<const char*>(bytes + at);
  const bool hasNul = TextLengthOf(bytes + at, rest, count - at, t.Length);
  t.Limit = kTextPieceSize - hasNul;
  const bool skipInWindow = !(t.Length + 1u < rest && end == count);
  return skipInWindow && (morePieces || t.Length <= t.Limit);
}

// The pieces after a label's first, as the field reads give them: 128
// bytes each, the last one flagged as such.
void SendMoreText(SoCellTextMoreFn more, const WindowText& t, uint32_t user1, uint32_t user2) {
  uint32_t done = kTextPieceSize;
  for (;;) {
    const uint32_t left = t.Length - done;
    const uint32_t piece = left < kTextPieceSize ? left : kTextPieceSize;
    const bool last = left <= t.Limit;
    more(static_cast<uint16_t>(piece), t.Text + done, last ? 0 : 1, user1, user2);
    if (last) return;
    done += piece;
  }
}

// The label text `t` to the host, in the pieces the field reads give.
inline void SendWindowText(SoCellTextFn first, SoCellTextMoreFn more, const TextCellRec& rec, const WindowText& t,
                           uint32_t user1, uint32_t user2) {
  if (t.Length <= t.Limit) [[likely]] {
    first(&rec, static_cast<uint16_t>(t.Length), t.Text, 0, user1, user2);
    return;
  }
  first(&rec, kTextPieceSize, t.Text, 1, user1, user2);
  SendMoreText(more, t, user1, user2);
}

// What DeliverHeldRun returns when the cell at (CurRow, CurCol) is not
// one it takes; any other value is the answer ReadNextCell would give.
constexpr uint32_t kTookNone = 0x10000;

// The common cells of the sheet one after another, each with its break,
// exactly as ReadNextCell delivers them, with no host call and no byte-wise
// fetch: a number, an integer, or a formula with a number or with a string
// record after it, or a label, whose records the window in use
// or the column's own window holds whole, with a style already met; and the
// empty place of a column whose next cell lies in a later row.  The column's
// hint names the record (or a formula's string record before it).  What
// stays the same from cell to cell (the host's routines, the limits of the
// row) is read once, and the window in use and the place are held in locals
// and written back when the run stops, so that a cell costs little more than
// its own bytes.  Returns kTookNone at the first cell it does not take,
// having changed nothing for it; otherwise the first break answer that ends
// the call.
uint32_t DeliverHeldRun(const SheetParts& p) {
  const OutputRoutines& out = *p.Out;
  const auto cellData = SoRoutine<SoCellDataFn>(out, SO_CELLDATA);
  const auto cellText = SoRoutine<SoCellTextFn>(out, SO_CELLTEXT);
  const auto cellBreak = SoRoutine<SoBreakFn>(out, SO_BREAK);
  const auto cellTextMore = SoRoutine<SoCellTextMoreFn>(out, SO_CELLTEXTMORE);  // may be missing
  StreamBuffer* const s = p.Stream;
  if (cellData == nullptr || cellText == nullptr || cellBreak == nullptr || s->Kept == nullptr) return kTookNone;
  const uint32_t user1 = out.User1;
  const uint32_t user2 = out.User2;
  const KeptWindow* const slots = s->Kept->Slot;
  VwSaveData& save = *p.Save;
  SheetState& d = *p.Sheet;
  const StyleCache& cache = *p.Styles.Cache;
  const uint16_t lastCol = d.DeliverLastCol;
  const uint16_t firstCol = d.ReqFirstCol;
  const uint16_t rowCount = save.RowCount;
  CellRec& cell = d.Cell;
  // The record's size is set when the sheet reading is reset or restored,
  // and nothing writes another: the run leaves it as it is.
  TextCellRec& textCell = d.TextCell;
  auto* const styleFields = reinterpret_cast<uint8_t*>(&cell) + kStyleFieldsAt;
  // A number's fields before its style: fresh ones, with the padding words
  // as they stand.  No cell ever sets those, so they stay as they are for
  // the whole run.
  StyleWords numberBase;
  std::memcpy(numberBase.W, styleFields, sizeof numberBase.W);
  for (size_t k = 0; k < 2; ++k) numberBase.W[k] = (numberBase.W[k] & kStylePadding.W[k]) | kFreshStyleFields.W[k];

  // The window in use: the stream's as it stands, and once the run has
  // switched, the kept window it switched to, whose record then says what
  // the stream's window holds.
  const KeptWindow own{s->Window, s->BufferStart, s->BufferCount};
  const KeptWindow* use = &own;
  uint16_t col = save.CurCol;
  uint16_t row = save.CurRow;
  uint32_t result = kTookNone;
  bool sheetDone = false;  // the last row's break answered 0: the sheet end follows
  uint32_t tookAfter = 0;  // once a cell is taken, where the stream stands in `use`
  constexpr uint32_t kHeadAndPlace = kRecHeaderSize + kCellPlaceSize;
  constexpr uint32_t kWithValue = kRecHeaderSize + kCellValueAt + 8;
  for (;;) {
    if (col > lastCol) [[unlikely]]
      break;
    const uint32_t hint = d.ColHintPos[col];
    // A hint is only ever set in a column that has a first cell, and a
    // column without one has a hint row that no row delivered has.
    if (d.ColHintRow[col] != row) [[unlikely]]
      break;
    // The window in use first, then the column's own, as StreamSeekKept.
    const KeptWindow* win = use;
    uint32_t into = hint - win->Start;
    const bool inUse = into < win->Count;
    // When the column's own is the window in use, its record says what the
    // window in use holds (or nothing): the second test fails as the first.
    if (!inUse) {
      win = &slots[col];
      into = hint - win->Start;
      if (into >= win->Count) break;
    }
    const uint8_t* const wBytes = win->Bytes;
    const uint32_t wStart = win->Start;
    const uint32_t wCount = win->Count;
    uint32_t left = wCount - into;
    if (left < kHeadAndPlace) [[unlikely]]
      break;
    const uint8_t* c = wBytes + into;
    // The column's next records, a few rows on: the row goes through as
    // many stretches of the file as it has columns, too many for the
    // processor to foresee.  The address may lie past the window, which a
    // prefetch does not read; it is formed as a number for that reason.
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(c) + 128u));
    {
      const uint32_t n = (col + 1u) & 0xFFu;
      const KeptWindow& nw = slots[n];
      __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(nw.Bytes) + (d.ColHintPos[n] - nw.Start)));
    }
    uint16_t type = Le16(c, 0);
    uint16_t len = Le16(c, 2);
    if (type == kRecFormulaString) [[unlikely]] {
      // Passed over, as LocateCell does, when the next header lies in the
      // window as well.
      if (static_cast<uint32_t>(kRecHeaderSize + len) + kHeadAndPlace > left) break;
      into += kRecHeaderSize + len;
      left = wCount - into;
      c = wBytes + into;
      type = Le16(c, 0);
      len = Le16(c, 2);
      if (type == kRecFormulaString) break;
    }
    const uint16_t fields = CellFieldsSize(type);
    if ((fields == 0) | (len < fields) | (static_cast<uint32_t>(kRecHeaderSize + fields) > left)) [[unlikely]]
      break;
    const CellPlace place = CellPlaceOf(c + kRecHeaderSize);
    const uint16_t recRow = static_cast<uint16_t>(place.Row);
    const uint16_t style = StyleNumberOf(Le16(c, kRecHeaderSize + kCellStyleAt));
    const uint8_t* value = c + kRecHeaderSize + kCellValueAt;
    // After the cell the stream stands after its record (a seek to a
    // record's end that the window holds only as its last byte would be a
    // host call), or for an empty place after the address it read.
    const uint32_t end = into + kRecHeaderSize + len;
    uint64_t w[2];
    // A cell is taken before its host call, so that nothing of its place
    // need outlive the call: the stream moves on in its window, and for a
    // cell found in its place the column's hint too.
    const auto take = [&](uint32_t afterCell) {
      use = win;
      tookAfter = afterCell;
    };
    const auto takeInPlace = [&](uint32_t afterCell) {
      take(afterCell);
      d.ColHintPos[col] = wStart + end;
      d.ColHintRow[col] = static_cast<uint16_t>(row + 1u);
    };
    const bool here = (place.Col == col) & (recRow == row);
    if (!here) [[unlikely]] {
      if (place.Col == col && recRow < row) break;
      take(into + kHeadAndPlace);
      cell.CellType = CELL_EMPTY;
      cellData(&cell, user1, user2);
    } else if (type == kRecLabel) {
      WindowText text;
      if (!TextOfWindow(wBytes, into + kRecHeaderSize + fields, end, wCount, cellTextMore != nullptr, text)) break;
      const LabelStyling styling = LabelStylingOf(style, value[0]);
      const StyleCacheEntry& e = StyleEntryFor(cache, styling.Apply);
      if (e.Key != styling.Apply) break;
      std::memcpy(w, styleFields, sizeof w);
      SetAndStyleWords(w, styling.Keep, styling.Set, e);
      std::memcpy(styleFields, w, sizeof w);
      SetLabelTextRec(textCell, cell, styling);
      takeInPlace(end);
      SendWindowText(cellText, cellTextMore, textCell, text, user1, user2);
    } else {
      // Numbers, integers and formulas with a number, in one path with no
      // branch on which of them a cell is: they come mixed.
      if ((left < kWithValue) | ((len > fields) & (end >= wCount)) | (type == kRecBlank)) break;
      const bool integer = type == kRecInteger;
      const bool notFinite = IsNotFinite(value);
      const StyleCacheEntry& e = StyleEntryFor(cache, style);
      if (e.Key != style) break;
      // One test of one word: as two tests, the compiler branches on the
      // record type first, which a fifth of these cells take at random.
      const uint32_t stringMark = (static_cast<uint32_t>(type) ^ kRecFormula) |
                                  ((static_cast<uint32_t>(Le16(value, 6)) & 0x7FF0u) ^ 0x7FF0u);
      if (stringMark == 0) [[unlikely]] {
        // A string result: DeliverFormula makes the cell record a number
        // and then, as a label without style, sends the text of the string
        // record after it, which the window holds whole as well.
        constexpr uint32_t kStringFields = kRecHeaderSize + kFormulaStringHead + 1;
        if (end + kStringFields > wCount) break;
        const uint8_t* r = wBytes + end;
        const uint16_t stringLen = Le16(r, 2);
        if ((Le16(r, 0) != kRecFormulaString) | (stringLen < kFormulaStringHead + 1)) break;
        WindowText text;
        const uint32_t stringEnd = end + kRecHeaderSize + stringLen;
        if (!TextOfWindow(wBytes, end + kStringFields, stringEnd, wCount, cellTextMore != nullptr, text)) break;
        const LabelStyling styling = LabelStylingOf(0, r[kRecHeaderSize + kFormulaStringHead]);
        const StyleCacheEntry& labelEntry = StyleEntryFor(cache, styling.Apply);
        if (labelEntry.Key != styling.Apply) break;
        cell.CellType = CELL_NUMBER;
        std::memcpy(cell.Value, value, sizeof cell.Value);
        StyleWordsFrom(w, numberBase, e);
        SetAndStyleWords(w, styling.Keep, styling.Set, labelEntry);
        std::memcpy(styleFields, w, sizeof w);
        SetLabelTextRec(textCell, cell, styling);
        takeInPlace(stringEnd);
        SendWindowText(cellText, cellTextMore, textCell, text, user1, user2);
      } else {
        StyleWordsFrom(w, numberBase, e);
        std::memcpy(styleFields, w, sizeof w);
        uint64_t number;
        std::memcpy(&number, value, sizeof number);
        const uint64_t asInteger = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(Le16(value, 0))));
        const uint64_t pick = 0 - static_cast<uint64_t>(integer);
        const uint64_t chosen = (asInteger & pick) | (number & ~pick);
        cell.CellType = static_cast<uint16_t>(CELL_NUMBER - (CELL_NUMBER - CELL_INTEGER) * integer);
        std::memcpy(cell.Value, &chosen, sizeof chosen);
        // The format first: testing whether the cell is an integer first
        // would be a branch on the mix of cells.
        if (cell.FmtKind == FMT_TIME) [[unlikely]] {
          if (!integer && !notFinite) ShowTimeOfDay(cell);
        }
        takeInPlace(end);
        cellData(&cell, user1, user2);
      }
    }
    bool sheetEnded = false;
    col = static_cast<uint16_t>(col + 1u);
    if (col > lastCol) [[unlikely]] {
      col = firstCol;
      row = static_cast<uint16_t>(row + 1u);
      sheetEnded = row >= rowCount;
    }
    const uint16_t answer = cellBreak(BREAK_CELL, 0, user1, user2);
    if ((answer != 0) | sheetEnded) [[unlikely]] {
      result = answer;
      sheetDone = answer == 0;
      break;
    }
  }
  // The stream and the place as the cells taken leave them.
  if (tookAfter != 0) {
    s->Cursor = use->Bytes + tookAfter;
    s->BytesLeft = static_cast<int16_t>(use->Count - tookAfter);
  }
  if (use != &own) {
    s->KeptSlot = static_cast<uint16_t>(use - slots);
    s->Window = use->Bytes;
    s->BufferStart = use->Start;
    s->BufferCount = use->Count;
    s->Placed = 1;
  }
  save.CurCol = col;
  save.CurRow = row;
  if (sheetDone) return SheetEnd(p);
  return result;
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
  for (;;) {
    uint32_t answer = DeliverHeldRun(p);
    if (answer == kTookNone) answer = ReadNextCell(p);
    if (answer != 0 || d.SheetEnded != 0) return;
  }
}
