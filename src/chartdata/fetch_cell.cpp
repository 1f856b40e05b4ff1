// The chart's cell fetch and range rules.  A cell's fixed fields are read
// whole, also from a record whose damaged length word says it is shorter
// than they are: the bytes past the stated length are taken as the rest of
// the cell, and the stream then goes back to where that length puts the
// next record.  So a fetch always ends on the record the length names.
#include "chartdata/fetch_cell.h"

#include <cstring>

#include "chartdata/label_text.h"
#include "notebook/cell_decode.h"
#include "notebook/records.h"
#include "stream/numeric.h"
#include "stream/stream.h"

namespace {

// A label cell is 6 bytes of address and style, a prefix byte, the text and
// its zero; no more than this much of the text is kept.
constexpr uint16_t kLabelTextBefore = kCellHeadSize + 2;

double Scaled(const ChartData& p, long double v) { return static_cast<double>(Pow10(p.Chart->ScaleExp) * v); }

// n bytes at the stream position, as n byte fetches give them (255 for each
// byte past the end of the data), whatever the record's length says; in one
// copy when the window holds them.
void GetBytes(StreamBuffer* s, uint8_t* out, uint16_t n) {
  if (StreamWindowLeft(s) >= n) {
    std::memcpy(out, s->Cursor, n);
    StreamTake(s, n);
    return;
  }
  for (uint16_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(StreamGetByte(s));
}

}  // namespace

uint16_t FetchCell(const ChartData& p, CellPlace& at) {
  FetchedCell& d = *p.Cell;
  d.CellValue = 0.0;
  d.CellValueInt = 0;
  StreamBuffer* s = p.Stream;
  const uint16_t type = StreamGetWord(s);
  const uint16_t length = StreamGetWord(s);
  // Absolute, so that a record cut off by the end of the data, where the
  // position no longer counts the bytes read, never sends the scan back.
  const uint32_t next = StreamTell(s) + length;
  // Unlike the sheet and the label scan, the chart reads the fields whole,
  // past a too-short length too (it draws what lies there; of any record the
  // first six bytes); the seek to `next` puts the scan back on the records.
  CellFields cell;  // the fields of the record's type are decoded, no other
  cell.Type = type;
  cell.Len = length;
  uint8_t head[kCellHeadSize];
  GetBytes(s, head, sizeof head);
  at = CellPlaceOf(head);  // the style word is passed over: the chart's data take no style

  uint16_t result = FetchEnd;
  switch (type) {
    case kRecBlank: result = FetchBlank; break;
    case kRecInteger: {
      uint8_t value[2];
      GetBytes(s, value, sizeof value);
      DecodeCellInteger(value, cell);
      d.CellValueInt = cell.Integer;
      d.CellValue = Scaled(p, cell.Integer);
      result = FetchValue;
      break;
    }
    case kRecNumber:
      GetBytes(s, cell.Raw, sizeof cell.Raw);
      DecodeCellNumber(cell);
      d.CellValue = Scaled(p, cell.Number);
      // Truncated from the stored value: the way through the scale and
      // back would lose one in the last place (5 at scale -1 gives 4).
      d.CellValueInt = TruncToInt32(cell.Number);
      result = FetchValue;
      break;
    case kRecLabel: {
      uint8_t prefix;
      GetBytes(s, &prefix, 1);
      DecodeCellPrefix(&prefix, cell);
      // The text as the stated length counts it, zero bytes and all: the
      // legend capture stops at the first zero.
      uint16_t m = length > kLabelTextBefore ? static_cast<uint16_t>(length - kLabelTextBefore) : 0;
      if (m > kFetchTextMax) m = kFetchTextMax;
      GetBytes(s, reinterpret_cast<uint8_t*>(d.Text), m);
      d.Text[m] = 0;
      result = FetchLabel;
      break;
    }
    case kRecFormula:
      GetBytes(s, cell.Raw, sizeof cell.Raw);
      DecodeCellResult(cell);
      if (!cell.NoNumber) {
        d.CellValue = Scaled(p, cell.Number);
        d.CellValueInt = TruncToInt32(cell.Number);
        result = FetchValue;
        break;
      }
      StreamSeek(s, next, kSeekSet);
      if (StreamGetWord(s) == kRecFormulaString) {
        // The text result belongs to the formula: pass over it unread, so
        // the next fetch reads the next cell.
        const uint16_t textLength = StreamGetWord(s);
        StreamSeek(s, textLength, kSeekCur);
        return FetchBlank;
      }
      // Its first 16 bits as the chart's value: unsigned, as the sheet
      // delivers them.
      d.CellValueInt = cell.Low16;
      d.CellValue = Scaled(p, cell.Low16);
      result = FetchValue;
      break;
    default: break;
  }
  StreamSeek(s, next, kSeekSet);
  return result;
}

bool SeriesPosition(const ChartState& c, int16_t slot, const CellPlace& at, int16_t& k) {
  if (slot < 0 || slot >= kMaxSeries) return false;
  const SeriesSlot& r = c.Series[slot];
  if (at.Row < r.Row1 || at.Row > r.Row2 || at.Col < r.Col1 || at.Col > r.Col2 || at.Sheet != r.Sheet1)
    return false;
  const uint16_t rows = static_cast<uint16_t>(r.Row2 - r.Row1 + 1);
  const uint16_t across = static_cast<uint16_t>(at.Col - r.Col1);
  const uint16_t down = static_cast<uint16_t>(at.Row - r.Row1);
  k = static_cast<int16_t>(static_cast<uint16_t>(across * rows + down));
  return true;
}

void CaptureLegendText(const ChartData& p, int16_t slot, int16_t row, uint8_t col) {
  if (slot < 0 || slot >= kMaxSeries) return;
  ChartState& c = *p.Chart;
  const SeriesSlot& r = c.Series[slot];
  char* legend = c.LegendText[slot];
  if (row != static_cast<int16_t>(r.Row1 - 1) || col < r.Col1 || col > r.Col2 || legend[0] != 0) return;
  const char* text = p.Cell->Text;
  int i = 0;
  for (; i < 15 && text[i] != 0; ++i) legend[i] = text[i];
  legend[i] = 0;
}

bool NextSeriesCell(const ChartData& p, int16_t slot, CellPlace& at, int16_t& k) {
  for (uint16_t got; (got = FetchCell(p, at)) != FetchEnd;) {
    if (got == FetchLabel)
      CaptureLegendText(p, slot, at.Row, at.Col);
    else if (SeriesPosition(*p.Chart, slot, at, k))
      return true;
  }
  return false;
}
