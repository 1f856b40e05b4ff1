// The chart's cell fetch and range rules.  Every read stays inside the
// record's stated length, so a short or damaged record never takes bytes of
// the next one and the stream always ends on the next record.
#include "chartdraw/fetch_cell.h"

#include "chartdecode/le_read.h"
#include "chartdraw/label_text.h"
#include "filter/numeric.h"
#include "filter/vwproc.h"
#include "sheet/cell_readers.h"
#include "sheet/record_body.h"
#include "stream/stream.h"

namespace {

// A label cell is 6 bytes of address and style, a prefix byte, the text and
// its zero; no more than this much of the text is kept.
constexpr uint16_t kLabelTextBefore = 8;
constexpr uint16_t kFetchTextMax = 17;
static_assert(kFetchTextMax + 1 <= sizeof(VwDocState::TextBuf));

double Scaled(const VwProc* p, long double v) {
  return static_cast<double>(Pow10(p->Section.Chart.ScaleExp) * v);
}

}  // namespace

uint16_t FetchCell(VwProc* p, CellPlace& at) {
  VwDocState& d = p->Doc;
  d.CellValue = 0.0;
  d.CellValueInt = 0;
  StreamBuffer* s = d.Stream;
  const uint16_t type = StreamGetWord(s);
  RecordBody body = BodyOf(s, StreamGetWord(s));
  at.Col = BodyByte(body);
  at.Sheet = BodyByte(body);
  at.Row = static_cast<int16_t>(BodyWord(body));
  BodyWord(body);  // style word

  uint16_t result = FetchEnd;
  switch (type) {
    case kRecBlank: result = FetchBlank; break;
    case kRecInteger: {
      const auto v = static_cast<int16_t>(BodyWord(body));
      d.CellValueInt = v;
      d.CellValue = Scaled(p, v);
      result = FetchValue;
      break;
    }
    case kRecNumber: {
      uint8_t raw[8];
      BodyBytes(body, raw, sizeof raw);
      const double v = LeF64(raw, 0);
      d.CellValue = Scaled(p, v);
      // Truncated from the stored value: the way through the scale and
      // back would lose one in the last place (5 at scale -1 gives 4).
      d.CellValueInt = TruncToInt32(v);
      result = FetchValue;
      break;
    }
    case kRecLabel: {
      BodyByte(body);  // prefix
      uint16_t m = body.Len > kLabelTextBefore ? static_cast<uint16_t>(body.Len - kLabelTextBefore) : 0;
      if (m > kFetchTextMax) m = kFetchTextMax;
      BodyBytes(body, reinterpret_cast<uint8_t*>(d.TextBuf), m);
      d.TextBuf[m] = 0;
      result = FetchLabel;
      break;
    }
    case kRecFormula: {
      uint8_t raw[8];
      BodyBytes(body, raw, sizeof raw);
      if (!IsNotFinite(raw)) {
        const double v = LeF64(raw, 0);
        d.CellValue = Scaled(p, v);
        d.CellValueInt = TruncToInt32(v);
        result = FetchValue;
        break;
      }
      BodySkipRest(body);
      if (StreamGetWord(s) == kRecFormulaString) {
        // The text result belongs to the formula: pass over it too, so the
        // next fetch reads the next cell.
        RecordBody text = BodyOf(s, StreamGetWord(s));
        BodySkipRest(text);
        result = FetchBlank;
        break;
      }
      StreamSeek(s, static_cast<uint32_t>(-2), kSeekCur);
      const auto low16 = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
      d.CellValueInt = low16;
      d.CellValue = Scaled(p, low16);
      result = FetchValue;
      break;
    }
    default: break;
  }
  BodySkipRest(body);
  return result;
}

bool SeriesPosition(const VwProc* p, int16_t slot, const CellPlace& at, int16_t& k) {
  if (slot < 0 || slot >= kMaxSeries) return false;
  const SeriesSlot& r = p->Section.Chart.Series[slot];
  if (at.Row < r.Row1 || at.Row > r.Row2 || at.Col < r.Col1 || at.Col > r.Col2 || at.Sheet != r.Sheet1)
    return false;
  const uint16_t rows = static_cast<uint16_t>(r.Row2 - r.Row1 + 1);
  const uint16_t across = static_cast<uint16_t>(at.Col - r.Col1);
  const uint16_t down = static_cast<uint16_t>(at.Row - r.Row1);
  k = static_cast<int16_t>(static_cast<uint16_t>(across * rows + down));
  return true;
}

void CaptureLegendText(VwProc* p, int16_t slot, int16_t row, uint8_t col) {
  if (slot < 0 || slot >= kMaxSeries) return;
  ChartState& c = p->Section.Chart;
  const SeriesSlot& r = c.Series[slot];
  char* legend = c.LegendText[slot];
  if (row != static_cast<int16_t>(r.Row1 - 1) || col < r.Col1 || col > r.Col2 || legend[0] != 0) return;
  const char* text = p->Doc.TextBuf;
  int i = 0;
  for (; i < 15 && text[i] != 0; ++i) legend[i] = text[i];
  legend[i] = 0;
}

bool NextSeriesCell(VwProc* p, int16_t slot, CellPlace& at, int16_t& k) {
  for (uint16_t got; (got = FetchCell(p, at)) != FetchEnd;) {
    if (got == FetchLabel)
      CaptureLegendText(p, slot, at.Row, at.Col);
    else if (SeriesPosition(p, slot, at, k))
      return true;
  }
  return false;
}
