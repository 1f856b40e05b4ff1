// Range label collection.  The scan reads only the first four body bytes of
// a cell outside the range; a cell inside it gets its style applied (the
// format starts from general for every cell, so one cell's percent does not
// carry over to a plain cell after it) and its text or number written.
#include "chartsetup/range_labels.h"

#include "stream/le_read.h"
#include "chartdraw/label_text.h"
#include "stream/numeric.h"
#include "filter/vwproc.h"
#include "sheet/cell_readers.h"
#include "notebook/style.h"
#include "stream/record_body.h"
#include "stream/stream.h"

namespace {

constexpr uint16_t kCellPlaceBytes = 4;  // column, sheet, row
constexpr uint16_t kFormulaTextHead = 6; // a record 51's address and style word
constexpr uint16_t kLabelChars = kLabelSize - 1;

// Up to 15 text bytes of the body into the entry, ending it with a zero.
void CopyText(RecordBody& body, char* entry) {
  uint16_t n = 0;
  while (n < kLabelChars && BodyLeft(body)) {
    const uint8_t c = BodyByte(body);
    if (body.DataEnded) break;
    entry[n++] = static_cast<char>(c);
    if (c == 0) return;
  }
  entry[n] = 0;
}

void WriteNumber(int32_t v, char* entry, const VwProc* p) {
  // Nothing is written for a date that cannot be shown; the longest text
  // is 12 characters, which the entry holds.
  char text[kNumberTextSize];
  const int16_t n = CellLabelText(v, text, p);
  if (n < 0) return;
  for (int16_t i = 0; i <= n && i < kLabelSize; ++i) entry[i] = text[i];
  entry[kLabelSize - 1] = 0;
}

}  // namespace

void CollectRangeLabels(int16_t r1, uint16_t c1, int16_t r2, uint16_t c2, uint16_t sheet, uint16_t capacity,
                        char (*table)[kLabelSize], VwProc* p) {
  VwDocState& d = p->Doc;
  if (sheet >= kMaxSheets || d.Sheet.SheetCellStart[sheet] == 0 || capacity == 0) return;
  StreamBuffer* s = d.Stream;
  const uint32_t back = StreamTell(s);
  StreamSeek(s, d.Sheet.SheetCellStart[sheet], kSeekSet);
  const auto rows = static_cast<uint16_t>(r2 - r1 + 1);

  for (;;) {
    const uint16_t type = StreamGetWord(s);
    RecordBody body = BodyOf(s, StreamGetWord(s));
    const uint8_t col = BodyByte(body);
    BodyByte(body);  // sheet
    const auto row = static_cast<int16_t>(BodyWord(body));
    // The scan ends where the data do.  A record that merely carries the
    // type 0xFFFF inside the sheet is passed over like any other record
    // outside the range: only running out of bytes ends the scan here.
    if (body.DataEnded) break;
    const bool inside = col >= c1 && col <= c2 && row >= r1 && row <= r2;
    if (!inside && body.Len > kCellPlaceBytes) {
      BodySkipRest(body);
      continue;
    }
    if (!IsCellRecord(type)) {
      BodySkipRest(body);
      break;
    }
    if (!inside) {
      // A cell record too short to hold more than its place: its place
      // lies outside the range, so it names no entry.
      BodySkipRest(body);
      continue;
    }
    // The place in the range, in 16-bit arithmetic; a place that wraps
    // below 0 (a range of more than 32767 cells) is written nowhere.
    auto index = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(col - c1) * rows +
                                                            static_cast<uint16_t>(row - r1)));
    if (index >= 0 && static_cast<uint16_t>(index) >= capacity) index = static_cast<int16_t>(capacity - 1);
    char* entry = index >= 0 ? table[index] : nullptr;

    CellRec& cell = d.Sheet.Cell;
    cell.FmtKind = FMT_GENERAL;
    cell.FmtFlags = 0;
    cell.FmtDetail = 0;
    ApplyCellStyle(StyleLookup{d.Stream, &d.Notebook, &p->Styles}, cell, StyleNumberOf(BodyWord(body)));

    switch (type) {
      case kRecInteger: {
        const auto v = static_cast<int16_t>(BodyWord(body));
        if (entry != nullptr) WriteNumber(v, entry, p);
        break;
      }
      case kRecNumber: {
        uint8_t raw[8];
        BodyBytes(body, raw, sizeof raw);
        if (entry != nullptr) WriteNumber(TruncToInt32(LeF64(raw, 0)), entry, p);
        break;
      }
      case kRecLabel:
        BodyByte(body);  // prefix
        if (entry != nullptr) CopyText(body, entry);
        break;
      case kRecFormula: {
        uint8_t raw[8];
        BodyBytes(body, raw, sizeof raw);
        if (!IsNotFinite(raw)) break;  // a number result gives no label
        BodySkipRest(body);
        if (StreamGetWord(s) == kRecFormulaString) {
          // The text record: address and style word, the prefix byte, the
          // text.
          RecordBody text = BodyOf(s, StreamGetWord(s));
          BodySkip(text, kFormulaTextHead);
          BodyByte(text);
          if (entry != nullptr) CopyText(text, entry);
          BodySkipRest(text);
        } else {
          StreamSeek(s, static_cast<uint32_t>(-2), kSeekCur);
          if (entry != nullptr) WriteNumber(static_cast<int16_t>(raw[0] | (raw[1] << 8)), entry, p);
        }
        break;
      }
      default: break;  // blank
    }
    BodySkipRest(body);
  }
  StreamSeek(s, back, kSeekSet);
}
