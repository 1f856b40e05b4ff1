// Chart section start: everything a chart needs before it is drawn.  The
// next recorded graph's records are read from its name record to its
// end-of-chart record (series count and ranges, legend texts, the category
// and legend label ranges, the compressed properties and their patches);
// the chart state is derived from the decoded description; the palette
// and the drawing header go to the host; and the data sheet is scanned for
// the value-axis scale.  Nothing is drawn here.
//
// Record lengths are unsigned and bodies are passed over forwards by them,
// and no read passes a record's stated length, so damaged records can
// neither loop the record loop nor take bytes of the next record.
#include "chartsetup/chart_start.h"

#include <cstring>

#include "chartdecode/chart_desc.h"
#include "chartsetup/chart_geometry.h"
#include "chartsetup/chart_scale.h"
#include "chartsetup/range_labels.h"
#include "stream/le_read.h"
#include "stream/memory.h"
#include "stream/numeric.h"
#include "stream/output.h"
#include "stream/record_body.h"
#include "stream/stream.h"

namespace {

struct PaletteEntry {
  uint8_t Red, Green, Blue;
};

constexpr PaletteEntry kChartPalette[16] = {
    {0, 0, 0},       {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
    {255, 0, 255},   {0, 255, 255},   {128, 0, 0},   {0, 128, 0},   {0, 0, 128},   {128, 128, 0},
    {128, 0, 128},   {0, 128, 128},   {128, 128, 128}, {192, 192, 192}};

constexpr uint16_t kRangeRefSize = 10;
constexpr uint16_t kPatchSubRecordAt = 10;  // type, count, data
constexpr uint16_t kPatchDataAt = 14;
constexpr uint16_t kEmbeddedFixedPart = 80;
constexpr int16_t kLongestLegendLen = 32767;

struct RangeRef {
  uint8_t Col1, Sheet1, Col2;
  int16_t Row1, Row2;
};

RangeRef ReadRangeRef(RecordBody& body) {
  RangeRef r{};
  BodyWord(body);
  r.Col1 = BodyByte(body);
  r.Sheet1 = BodyByte(body);
  r.Row1 = static_cast<int16_t>(BodyWord(body));
  r.Col2 = BodyByte(body);
  BodyByte(body);  // last sheet
  r.Row2 = static_cast<int16_t>(BodyWord(body));
  return r;
}

// Every chart starts from the same state: no series, no ranges, no labels
// or titles of the chart before (a series without a range record has no
// cells, and a label entry the new ranges do not reach stays empty).
void ResetChartState(const ChartSetupParts& p) {
  ChartState& c = *p.Data.Chart;
  c.ChartType = 0;
  c.SeriesCount = 0;
  c.PointCount = 1;
  c.PendingObjects = 0;
  c.AutoScale = 0;
  c.ScaleExp = c.ScaledHigh = c.ScaledLow = c.DataMaxInt = c.DataMinInt = c.ScaledStep = c.ScaleSpan = 0;
  c.DataMax = c.DataMin = 0.0;
  c.LegendTextLen = 0;
  c.RangeMinCol = 255;
  c.RangeMinRow = 32000;
  c.RangeMaxCol = 0;
  c.RangeMaxRow = 0;
  c.ThreeD = 0;
  c.NoLine = 0;
  for (SeriesSlot& s : c.Series) {
    s.Max = s.Min = s.AbsSum = 0.0;
    s.AbsSumInt = 0;
    s.Row1 = 0;
    s.Row2 = -1;
    s.Col1 = s.Col2 = 0;
    s.Sheet1 = 0;
  }
  std::memset(c.LegendText, 0, sizeof c.LegendText);
  std::memset(c.CategoryLabel, 0, sizeof c.CategoryLabel);
  c.LegendRect = ChartRect{};
  c.Title.Size = 0;
  c.Subtitle.Size = 0;
  c.Header = VectorHeader{20, -500, -500, 3000, 2000, 144, 144, 2, 0x00FFFFFFu};
  p.Data.Cell->CellValueInt = 0;
}

void ReadGraphName(const ChartSetupParts& p, RecordBody& body) {
  char* name = p.Data.Chart->ChartName;
  const uint16_t n = body.Len < kChartNameSize - 1 ? body.Len : static_cast<uint16_t>(kChartNameSize - 1);
  BodyBytes(body, reinterpret_cast<uint8_t*>(name), n);
  name[n] = 0;
}

void ReadSeriesRange(const ChartSetupParts& p, RecordBody& body, int16_t slot) {
  ChartState& c = *p.Data.Chart;
  const RangeRef r = ReadRangeRef(body);
  SeriesSlot& s = c.Series[slot];
  s.Row1 = r.Row1;
  s.Col1 = r.Col1;
  s.Sheet1 = r.Sheet1;
  s.Row2 = r.Row2;
  s.Col2 = r.Col2;
  // Ranges are counted in 16-bit arithmetic; a long one is cut to the
  // rows of 16 points more.
  const auto columns = static_cast<int16_t>(s.Col2 - s.Col1 + 1);
  const auto cells = [&] { return WrapToInt16(columns * static_cast<int16_t>(s.Row2 - s.Row1 + 1)); };
  const int16_t n = cells();
  if (n > c.PointCount) {
    if (n > 64) s.Row2 = WrapToInt16(s.Row1 + 16 / columns);  // columns is not 0: n is positive
    const int16_t kept = cells() < 64 ? cells() : static_cast<int16_t>(64);
    if (kept > c.PointCount) c.PointCount = kept;
  }
  if (s.Col1 < c.RangeMinCol) c.RangeMinCol = s.Col1;
  if (s.Row1 < c.RangeMinRow) c.RangeMinRow = s.Row1;
  if (s.Col2 > c.RangeMaxCol) c.RangeMaxCol = s.Col2;
  if (s.Row2 > c.RangeMaxRow) c.RangeMaxRow = s.Row2;
}

void ReadLabelRange(const ChartSetupParts& p, RecordBody& body, uint16_t type) {
  if (body.Len < kRangeRefSize) return;
  ChartState& c = *p.Data.Chart;
  const RangeRef r = ReadRangeRef(body);
  if (type == kRecCategoryRange)
    CollectRangeLabels(r.Row1, r.Col1, r.Row2, r.Col2, r.Sheet1, kMaxPoints, c.CategoryLabel, p);
  else
    CollectRangeLabels(r.Row1, r.Col1, r.Row2, r.Col2, r.Sheet1, kMaxSeries, c.LegendText, p);
}

void ReadLegendText(const ChartSetupParts& p, RecordBody& body, int16_t slot) {
  ChartState& c = *p.Data.Chart;
  char* text = c.LegendText[slot];
  const uint16_t n = body.Len < kLabelSize - 1 ? body.Len : static_cast<uint16_t>(kLabelSize - 1);
  BodyBytes(body, reinterpret_cast<uint8_t*>(text), n);
  text[n] = 0;
  const int32_t len = body.Len < kLongestLegendLen ? body.Len : kLongestLegendLen;
  if (len != 0 && len > c.LegendTextLen) c.LegendTextLen = static_cast<int16_t>(len);
}

// A property patch: only the chart type it may carry is kept.  The record
// is read again whole through the chart record input, and its sub-record
// is applied to a scratch description.
void ApplyPropertyPatch(const ChartSetupParts& p, ChartDesc* desc, uint16_t length) {
  StreamBuffer* s = p.Data.Stream;
  const uint32_t bodyStart = StreamTell(s);
  StreamSeek(s, bodyStart - 4, kSeekSet);
  uint16_t typeCode = 0;
  uint16_t got = 0;
  ChartRecordSource source{s, p.RecBuf};
  const uint8_t* record = ReadChartRecord(&source, &typeCode, &got);
  auto* copy = static_cast<uint8_t*>(BlockAlloc(kChartRecBufSize));
  auto* scratch = static_cast<ChartDesc*>(BlockAlloc(sizeof(ChartDesc)));
  if (record != nullptr && copy != nullptr && scratch != nullptr && got >= kPatchDataAt && Le16(record, 0) == 0) {
    std::memcpy(copy, record, got);  // only the bytes the body held
    const uint16_t subType = Le16(copy, kPatchSubRecordAt);
    uint16_t count = Le16(copy, kPatchSubRecordAt + 2);
    const auto held = static_cast<uint16_t>(got - kPatchDataAt);
    if (count > held) count = held;
    ApplyChartPatch(scratch, static_cast<uint16_t>(subType - kRecChartProperties), count, copy + kPatchDataAt);
    if (desc != nullptr && (scratch->TypeCode & 0xFFFFu) != 0) desc->TypeCode = scratch->TypeCode & 0xFFFFu;
  }
  BlockFree(scratch);
  BlockFree(copy);
  StreamSeek(s, bodyStart + length, kSeekSet);
}

}  // namespace

uint16_t SkipEmbeddedObject(StreamBuffer* s) {
  StreamSeek(s, 2 + 2 + 68 + 2 + 2, kSeekCur);
  const uint32_t length = StreamGetLong(s);
  StreamSeek(s, length, kSeekCur);
  return kEmbeddedFixedPart;
}

uint16_t ChartSectionStart(const ChartSetupParts& p) {
  // Without memory for the description the chart still comes, drawn from
  // an empty one: its ranges, labels and name are read all the same.
  static const ChartDesc kEmptyDesc{};
  auto* desc = static_cast<ChartDesc*>(BlockAlloc(sizeof(ChartDesc)));
  const ChartDesc* derived = desc != nullptr ? desc : &kEmptyDesc;
  ResetChartState(p);
  ChartState& c = *p.Data.Chart;
  VwSaveData& save = *p.Save;
  StreamBuffer* s = p.Data.Stream;
  int16_t slot = 0;

  bool reading = false;
  if (save.GraphsStarted >= 0 && save.GraphsStarted < save.GraphCount && p.Notebook->GraphTable != nullptr) {
    const uint32_t offset = p.Notebook->GraphTable[save.GraphsStarted];
    ++save.GraphsStarted;
    StreamSeek(s, offset, kSeekSet);
    reading = true;
  }
  if (!reading) DeriveChartState(derived, c);
  while (reading) {
    const uint16_t type = StreamGetWord(s);
    RecordBody body = BodyOf(s, StreamGetWord(s));
    switch (type) {
      case kRecGraphName: ReadGraphName(p, body); break;
      case kRecCategoryRange:
      case kRecLegendRange: ReadLabelRange(p, body, type); break;
      case kRecSeriesCount: {
        const auto count = static_cast<int16_t>(BodyWord(body));
        c.SeriesCount = count > kMaxSeries ? static_cast<int16_t>(kMaxSeries) : count;
        break;
      }
      case kRecNextSeries:
        // The record has no body: whatever its length word says, the next
        // record follows its header.
        if (slot < kMaxSeries - 1) ++slot;
        continue;
      case kRecSeriesRange: ReadSeriesRange(p, body, slot); break;
      case kRecLegendText: ReadLegendText(p, body, slot); break;
      case kRecPropertyPatch:
        ApplyPropertyPatch(p, desc, body.Len);
        continue;
      case kRecPropertyStream:
        if (desc == nullptr) break;  // passed over by its length
      {
        // The embedded property record is read by the decoder itself.
        ChartRecordSource source{s, p.RecBuf};
        DecodeChartDesc(desc, &ReadChartRecord, &source);
        continue;
      }
      case kRecEndOfChart:
        DeriveChartState(derived, c);
        // The pattern objects follow the record's header.
        for (int16_t i = 0; i < c.PendingObjects; ++i) SkipEmbeddedObject(s);
        reading = false;
        continue;
      case kRecEndOfData:
        DeriveChartState(derived, c);
        reading = false;
        continue;
      case kRecFixed75:
        StreamSeek(s, kFixed75Length, kSeekCur);
        continue;
      default: break;
    }
    BodySkipRest(body);
  }
  BlockFree(desc);
  c.ChartSheet = c.Series[0].Sheet1;

  SoPaletteBegin(*p.Out);
  for (const PaletteEntry& e : kChartPalette) SoPaletteEntry(*p.Out, e.Red, e.Green, e.Blue);
  SoPaletteEnd(*p.Out);

  FontDesc& f = *p.Font;
  f.Height = 300;
  f.Width = 0;
  f.Weight = 400;
  f.StrikeOut = 0;
  f.CharSet = 0;
  f.OutPrecision = 0;
  f.ClipPrecision = 0;
  f.Quality = 0;
  f.PitchAndFamily = 0x10;
  std::memcpy(f.FaceName, "Arial", sizeof "Arial");

  c.ScaleSpan = static_cast<int32_t>(static_cast<uint32_t>(c.ScaledHigh) - static_cast<uint32_t>(c.ScaledLow));
  for (const char* text : c.LegendText) {
    const auto n = static_cast<int16_t>(strnlen(text, kLabelSize));
    if (n != 0 && c.LegendTextLen < n) c.LegendTextLen = n;
  }
  // A legend beside the plot is as wide as its longest text.
  ChartRect& legend = c.LegendRect;
  if (c.LegendTextLen != 0 && legend.Top < c.PlotRect.Bottom) {
    legend.Right = WrapToInt16(legend.Left + c.LegendSize * (c.LegendTextLen + 1) / 2);
    const int32_t categoryWidth = (c.PlotRect.Right - c.PlotRect.Left) / c.PointCount;  // PointCount is 1 to 64 here
    const ChartRect moved{WrapToInt16(legend.Left + categoryWidth), legend.Top,
                          WrapToInt16(legend.Right + categoryWidth), legend.Bottom};
    GrowVectorBounds(moved, c.Header);
  }
  c.Header.Size = sizeof(VectorHeader);
  c.Header.UnitsX = 144;
  c.Header.UnitsY = 144;
  c.Header.Mode = 2;
  c.Header.Background = 0x00FFFFFFu;
  SoVectorHeader(*p.Out, &c.Header);
  return ComputeChartScale(p.Data);
}
