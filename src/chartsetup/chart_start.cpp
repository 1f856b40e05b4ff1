// Chart section start.  For now this resets the chart state, moves on to
// the next recorded graph, takes its name from the graph-name record and
// announces the palette and an empty drawing header; the series, ranges
// and property decoding join it as the chart path is built.
#include "chartsetup/chart_start.h"

#include <cstring>

#include "filter/soroutines.h"
#include "filter/vwproc.h"
#include "stream/stream.h"

namespace {

struct PaletteEntry {
  uint8_t Red, Green, Blue;
};

constexpr PaletteEntry kChartPalette[16] = {
    {0, 0, 0},       {255, 255, 255}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0},
    {255, 0, 255},   {0, 255, 255},   {128, 0, 0},   {0, 128, 0},   {0, 0, 128},   {128, 128, 0},
    {128, 0, 128},   {0, 128, 128},   {128, 128, 128}, {192, 192, 192}};

constexpr uint16_t kGraphNameRecord = 601;

void ResetChartState(VwProc* p) {
  ChartState& c = p->Section.Chart;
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
  }
  for (auto& text : c.LegendText) text[0] = 0;
  c.Header = VectorHeader{20, -500, -500, 3000, 2000, 144, 144, 2, 0x00FFFFFFu};
  p->Doc.CellValueInt = 0;
}

void ReadGraphName(VwProc* p) {
  StreamBuffer* s = p->Doc.Stream;
  const uint16_t type = StreamGetWord(s);
  const uint16_t len = StreamGetWord(s);
  if (type != kGraphNameRecord) return;
  char* name = p->Section.Chart.ChartName;
  const uint16_t n = len < 31 ? len : 31;
  for (uint16_t i = 0; i < n; ++i) name[i] = static_cast<char>(StreamGetByte(s));
  name[n] = 0;
}

}  // namespace

uint16_t ChartSectionStart(VwProc* p) {
  ResetChartState(p);
  VwSaveData& save = p->Save;
  if (save.GraphsStarted >= 0 && save.GraphsStarted < save.GraphCount && p->Doc.GraphTable != nullptr) {
    const uint32_t offset = p->Doc.GraphTable[save.GraphsStarted];
    ++save.GraphsStarted;
    if (StreamSeek(p->Doc.Stream, offset, kSeekSet) == 0) ReadGraphName(p);
  }
  SoPaletteBegin(p);
  for (const PaletteEntry& e : kChartPalette) SoPaletteEntry(p, e.Red, e.Green, e.Blue);
  SoPaletteEnd(p);
  SoVectorHeader(p, &p->Section.Chart.Header);
  return 0;
}
