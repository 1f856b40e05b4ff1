// Range label collection.  The scan reads only the first four body bytes of
// a cell outside the range; a cell inside it gets its style applied (the
// format starts from general for every cell, so one cell's percent does not
// carry over to a plain cell after it) and its text or number written.
#include "chartsetup/range_labels.h"

#include "chartdata/label_text.h"
#include "notebook/cell_decode.h"
#include "notebook/records.h"
#include "notebook/style.h"
#include "stream/numeric.h"
#include "stream/record_body.h"
#include "stream/stream.h"

namespace {

constexpr uint16_t kLabelChars = kLabelSize - 1;

// Up to 15 text bytes of the body into the entry, ending it with a zero.
void CopyText(RecordBody& body, char* entry) {
  bool complete = false;
  entry[ReadCellText(body, entry, kLabelChars, complete)] = 0;
}

// The number in the format of the style the cell record was given.
void WriteNumber(int32_t v, char* entry, const ChartSetupParts& p) {
  // Nothing is written for a date that cannot be shown; the longest text
  // is 12 characters, which the entry holds.
  char text[kNumberTextSize];
  const int16_t n = CellLabelText(v, text, p.Cell->FmtKind);
  if (n < 0) return;
  for (int16_t i = 0; i <= n && i < kLabelSize; ++i) entry[i] = text[i];
  entry[kLabelSize - 1] = 0;
}

}  // namespace

void CollectRangeLabels(int16_t r1, uint16_t c1, int16_t r2, uint16_t c2, uint16_t sheet, uint16_t capacity,
                        char (*table)[kLabelSize], const ChartSetupParts& p) {
  const uint32_t* sheetStart = p.Data.SheetCellStart;
  if (sheet >= kMaxSheets || sheetStart[sheet] == 0 || capacity == 0) return;
  StreamBuffer* s = p.Data.Stream;
  const uint32_t back = StreamTell(s);
  StreamSeek(s, sheetStart[sheet], kSeekSet);
  const auto rows = static_cast<uint16_t>(r2 - r1 + 1);

  for (;;) {
    const uint16_t type = StreamGetWord(s);
    // Read within each record's stated length: a field it cuts off comes as 0.
    RecordBody body = BodyOf(s, StreamGetWord(s));
    CellFields cell = CellFieldsOf(type, body.Len);
    cell.Place = ReadCellPlace(body);
    const uint8_t col = cell.Place.Col;
    const int16_t row = cell.Place.Row;
    // The scan ends where the data do.  A record that merely carries the
    // type 0xFFFF inside the sheet is passed over like any other record
    // outside the range: only running out of bytes ends the scan here.
    if (body.DataEnded) break;
    const bool inside = col >= c1 && col <= c2 && row >= r1 && row <= r2;
    if (!inside && body.Len > kCellPlaceSize) {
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

    // The style is looked up before the value is read, and applied to the
    // document's cell record, the one the sheet's cells go out in (an empty
    // cell sent later carries its format fields).
    CellRec& styled = *p.Cell;
    styled.FmtKind = FMT_GENERAL;
    styled.FmtFlags = 0;
    styled.FmtDetail = 0;
    ReadCellStyle(body, cell);
    ApplyCellStyle(p.Styles, styled, cell.Style);
    ReadCellValue(body, cell);

    switch (type) {
      case kRecInteger:
        if (entry != nullptr) WriteNumber(cell.Integer, entry, p);
        break;
      case kRecNumber:
        if (entry != nullptr) WriteNumber(TruncToInt32(cell.Number), entry, p);
        break;
      case kRecLabel:
        if (entry != nullptr) CopyText(body, entry);
        break;
      case kRecFormula: {
        if (!cell.NoNumber) break;  // a number result gives no label
        BodySkipRest(body);
        RecordBody text;
        uint8_t prefix = 0;
        if (OpenFormulaString(s, text, prefix)) {
          if (entry != nullptr) CopyText(text, entry);
          BodySkipRest(text);
        } else if (entry != nullptr) {
          // The label takes the 16 bits as a signed word, as an integer
          // cell's value is taken.
          WriteNumber(static_cast<int16_t>(cell.Low16), entry, p);
        }
        break;
      }
      default: break;  // blank
    }
    BodySkipRest(body);
  }
  StreamSeek(s, back, kSeekSet);
}
