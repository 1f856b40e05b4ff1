// The bar bodies: clustered bars (every series side by side in each
// category) and stacked bars (one bar per category, its series stacked from
// the zero line up for values of 0 or more and down for negative ones),
// flat or with 3-D faces.
#include "chartdata/fetch_cell.h"
#include "chartdraw/bodies.h"
#include "chartdraw/draw_ops.h"
#include "chartdraw/frame.h"
#include "chartdraw/primitives.h"
#include "stream/numeric.h"

namespace {

// The far end of a value drawn from `from`: the whole expression in
// floating point, then truncated toward zero.
int16_t FarEnd(const DrawParts& p, int32_t from, int32_t height) {
  const ChartState& c = *p.Data.Chart;
  return TruncToInt16(from - height * p.Data.Cell->CellValue / SpanOf(c));
}

}  // namespace

uint16_t DrawBars(const DrawParts& p) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  const int32_t n = SeriesToDraw(c);
  if (n == 0) return 0;
  const int32_t left = c.PlotRect.Left, right = c.PlotRect.Right, bottom = c.PlotRect.Bottom;

  int32_t slot = Coord(c.PointCount != 0 ? (right - left) / c.PointCount : right - left);
  const int32_t depth = static_cast<uint16_t>(slot) / 6;
  int32_t barW = (slot - static_cast<uint16_t>(slot) / 3) / n;
  if (barW <= 0) {
    barW = 1;
    slot = n;
  }
  if (c.ThreeD != 0) {
    barW -= barW / (2 * n);
    // The back wall of the frame then stays inside the former plot area.
    c.PlotRect.Top = Coord(c.PlotRect.Top + depth);
  }
  const int32_t lead = (slot - n * barW) / 2;
  const int32_t plotHeight = bottom - c.PlotRect.Top;

  DrawFrame(p, kFramePass);
  const int32_t baseline = c.BaselineY;
  StartDataScan(p.Data);
  CellPlace at{};
  for (uint16_t got; (got = FetchCell(p.Data, at)) != FetchEnd;) {
    for (int32_t i = 0; i < n; ++i) {
      d.Brush.Style = BRUSH_SOLID;
      const auto slotNo = static_cast<int16_t>(i);
      if (got == FetchLabel) {
        CaptureLegendText(p.Data, slotNo, at.Row, at.Col);
        continue;
      }
      int16_t k = 0;
      if (!SeriesPosition(c, slotNo, at, k)) continue;
      SelectSeriesBrush(p, static_cast<unsigned>(i), true);
      const int64_t x1 = int64_t{k} * slot + left + i * barW + lead, x2 = x1 + barW;
      const int32_t y2 = FarEnd(p, baseline, plotHeight);
      SendBox(p, VoRectangle, x1, baseline, x2, y2);
      if (c.ThreeD != 0) {
        if (p.Data.Cell->CellValue >= 0) {
          SendFace(p, x1, y2, x2, y2, x2 + depth, y2 - depth, x1 + depth, y2 - depth);
          SendFace(p, x2, baseline, x2, y2, x2 + depth, y2 - depth, x2 + depth, baseline - depth);
        } else {
          SendFace(p, x1, baseline, x2, baseline, x2 + depth, baseline - depth, x1 + depth, baseline - depth);
          SendFace(p, x2, y2, x2, baseline, x2 + depth, baseline - depth, x2 + depth, y2 - depth);
        }
      }
      if (c.Series[i].ShowValues != 0) {
        const int64_t y = c.ThreeD != 0 ? y2 - depth : y2;
        EmitValueLabel(p, x1 + (x2 - x1) / 2, y, p.Data.Cell->CellValue >= 0 ? kAlignCentreBottom : kAlignCentreTop);
      }
      if (d.Brush.Style == BRUSH_HATCHED) SendHatchMode(p);
    }
  }
  DrawFrame(p, kLabelPass);
  return SoBreak(*p.Out, BREAK_DRAWING);
}

uint16_t DrawStackedBars(const DrawParts& p) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  const int32_t n = SeriesToDraw(c);
  if (n == 0) return 0;
  const int32_t left = c.PlotRect.Left, right = c.PlotRect.Right, bottom = c.PlotRect.Bottom;
  const int32_t categories = CategoriesOf(c);

  const int32_t slot = Coord((right - left) / categories);
  const int32_t depth = static_cast<uint16_t>(slot) / 6;
  int32_t barW = slot - static_cast<uint16_t>(slot) / 3;
  if (c.ThreeD != 0) {
    barW -= barW / (2 * n);
    c.PlotRect.Top = Coord(c.PlotRect.Top - depth);
  }
  const int32_t lead = (slot - barW) / 2;
  const int32_t plotHeight = bottom - c.PlotRect.Top;

  DrawFrame(p, kFramePass);
  const int32_t baseline = c.BaselineY;
  CellPlace at{};
  for (int32_t pos = 0; pos < categories; ++pos) {
    const int64_t x1 = int64_t{slot} * pos + left + lead, x2 = x1 + barW;
    int32_t up = baseline, down = baseline;
    int32_t topSlot = 0;
    bool drew = false;
    // The series are taken one after the other: series s + 1 is looked for
    // only among the cells after series s's cell.  The scan of a category
    // ends when every series had its turn, at once for a count below 1.
    int32_t s = 0;
    if (s < n) StartDataScan(p.Data);
    for (uint16_t got; s < n && (got = FetchCell(p.Data, at)) != FetchEnd;) {
      d.Brush.Style = BRUSH_SOLID;
      const auto slotNo = static_cast<int16_t>(s);
      if (got == FetchLabel) {
        CaptureLegendText(p.Data, slotNo, at.Row, at.Col);
        continue;
      }
      int16_t k = 0;
      if (!SeriesPosition(c, slotNo, at, k) || k != pos) continue;
      SelectSeriesBrush(p, static_cast<unsigned>(s), true);
      const bool upward = p.Data.Cell->CellValue >= 0;
      int32_t& end = upward ? up : down;
      const int32_t from = end;
      end = FarEnd(p, from, plotHeight);
      SendBox(p, VoRectangle, x1, from, x2, end);
      if (c.ThreeD != 0) SendFace(p, x2, from, x2, end, x2 + depth, end - depth, x2 + depth, from - depth);
      if (c.Series[s].ShowValues != 0) EmitValueLabel(p, x1 + barW / 2, end, kAlignCentreTop);
      if (upward) topSlot = s;
      drew = true;
      ++s;
    }
    if (c.ThreeD != 0 && drew) {
      SelectSeriesBrush(p, static_cast<unsigned>(topSlot), false);
      const int32_t top = up < baseline ? up : baseline;
      SendFace(p, x1, top, x1 + barW, top, x1 + barW + depth, top - depth, x1 + depth, top - depth);
    }
  }
  DrawFrame(p, kLabelPass);
  return SoBreak(*p.Out, BREAK_DRAWING);
}
