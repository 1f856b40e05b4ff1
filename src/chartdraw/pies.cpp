// The pie body: one pie from the first series, or one pie per series laid
// out in a grid, flat or tilted with a rim on the front half.  Each cell of
// the series is a slice whose sweep is its share of the series' sum of
// absolute values; a slice may carry its percentage or its value, followed
// by its category label.  Slices follow each other counter-clockwise from
// 3 o'clock, in tenths of a degree.
#include <cmath>
#include <cstring>

#include "chartdata/fetch_cell.h"
#include "chartdata/label_text.h"
#include "chartdraw/bodies.h"
#include "chartdraw/draw_ops.h"
#include "chartdraw/frame.h"
#include "chartdraw/primitives.h"
#include "stream/numeric.h"

namespace {

constexpr int16_t kFullTurn = 3600, kHalfTurn = 1800;
constexpr uint8_t kPercentLabels = 2;

struct Grid {
  int32_t Columns;
  uint16_t Cell;  // the side of a grid cell
};

// Series counts from 1 to 16 fill 1 to 4 columns; the cells are as wide as
// the plot allows across or as tall as it allows down.
Grid GridFor(int32_t n, uint16_t plotWidth, uint16_t plotHeight) {
  if (n <= 1) return {1, plotHeight};
  if (n == 2) return {2, static_cast<uint16_t>(plotWidth / 2)};
  if (n <= 4) return {2, static_cast<uint16_t>(plotHeight / 2)};
  if (n <= 6) return {3, static_cast<uint16_t>(plotWidth / 3)};
  if (n <= 9) return {3, static_cast<uint16_t>(plotHeight / 3)};
  if (n <= 12) return {4, static_cast<uint16_t>(plotWidth / 4)};
  return {4, static_cast<uint16_t>(plotHeight / 4)};
}

// One pie's geometry and the running sums of its slices.
struct Pie {
  int16_t X1, Y1, X2, Y2;
  int16_t Depth;  // 3-D only
  FigureRec Rim;
  double Total;   // AbsSum of the series
  int16_t Angle;  // where the next slice starts
  int32_t Shown;  // tenths of a percent labelled so far
  double Running; // absolute values so far
};

// 10000 × part / whole truncated, and the tenths of a percent it rounds to.
int32_t TenthsOfPercent(double part, double whole) {
  const int32_t K = whole != 0 ? TruncToInt32(10000.0 * part / whole) : 0;
  return K / 10 + (K % 10 >= 5 ? 1 : 0);
}

// "(25.3%)": the digits of the tenths with a point before the last one.
uint16_t PercentText(int32_t tenths, char* out) {
  char digits[kNumberTextSize];
  const int16_t n = IntText(tenths, digits);
  uint16_t o = 0;
  out[o++] = '(';
  for (int16_t i = 0; i < n; ++i) {
    if (i == n - 1) out[o++] = '.';
    out[o++] = digits[i];
  }
  out[o++] = '%';
  out[o++] = ')';
  out[o] = 0;
  return o;
}

uint16_t AlignFor(int32_t mid) {
  if (mid <= 600) return kAlignLeftBaseline;
  if (mid <= 1200) return kAlignCentreBottom;
  if (mid <= 2400) return kAlignRightBaseline;
  if (mid <= 3000) return kAlignCentreTop;
  return kAlignLeftBaseline;
}

void SendWedge(const DrawParts& p, uint16_t code, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int32_t a,
               int32_t b) {
  const WedgeRec w{Coord(x1), Coord(y1), Coord(x2), Coord(y2), Coord(a), Coord(b)};
  SoVectorObject(*p.Out, code, sizeof w, &w);
}

void DrawLabel(const DrawParts& p, Pie& pie, int16_t k, double magnitude, int32_t mid) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  char* text = d.LabelBuf + sizeof(WedgeTextRec);
  uint16_t n = 0;
  if (c.PieLabels == kPercentLabels) {
    pie.Running += magnitude;
    int32_t tenths = TenthsOfPercent(magnitude, pie.Total);
    // The sum of the percentages shown keeps its low 32 bits: a share that
    // is no number (a cell the section start left out of AbsSum) counts as
    // the most negative one, and a few of those would pass the range.
    if (k == c.PointCount - 1) {
      tenths = Low32(int64_t{1000} - pie.Shown);  // the labels of one pie sum to 100.0
    } else {
      pie.Shown = Low32(int64_t{pie.Shown} + tenths);
      const int32_t shouldBe = TenthsOfPercent(pie.Running, pie.Total);
      const int32_t step = pie.Shown < shouldBe ? 1 : pie.Shown > shouldBe ? -1 : 0;
      tenths += step;
      pie.Shown = Low32(int64_t{pie.Shown} + step);
    }
    n = PercentText(tenths, text);
  } else {
    // The cell's value as the axis would show it (CellValue is already at
    // the chart's scale).
    n = static_cast<uint16_t>(ScaledNumberText(TruncToInt32(p.Data.Cell->CellValue), text, c.ScaleExp));
  }
  // Only the 64 points of a chart have category labels.
  if (k >= 0 && k < kMaxPoints) {
    const size_t more = strnlen(c.CategoryLabel[k], kLabelSize);
    std::memcpy(text + n, c.CategoryLabel[k], more);
    n = static_cast<uint16_t>(n + more);
  }
  if (n == 0) return;
  const int32_t dx = (pie.X2 - pie.X1) / 10, dy = (pie.Y2 - pie.Y1) / 10;
  int32_t y1 = pie.Y1 - dy, y2 = pie.Y2 + dy;
  if (c.ThreeD != 0 && mid > 1900 && mid < 3500) {
    y1 += pie.Depth;
    y2 += pie.Depth;
  }
  const WedgeTextRec head{Coord(pie.X1 - dx), Coord(y1), Coord(pie.X2 + dx), Coord(y2),
                          Coord(mid), 0, AlignFor(mid), n};
  std::memcpy(d.LabelBuf, &head, sizeof head);
  SoVectorObject(*p.Out, VoWedgeText, sizeof head + n, d.LabelBuf);
}

void DrawSlice(const DrawParts& p, Pie& pie, int16_t k) {
  const ChartState& c = *p.Data.Chart;
  const double magnitude = std::fabs(p.Data.Cell->CellValue);
  // Slices past the 16th take the styles of the slots again from the first.
  SelectSeriesBrush(p, static_cast<uint16_t>(k) % kMaxSeries, true);
  const int32_t start = pie.Angle;
  const int32_t share = pie.Total != 0 ? TruncToInt32(magnitude / pie.Total * kFullTurn) : 0;
  int32_t angle = Coord(int64_t{start} + share);
  if (angle > kFullTurn) angle -= kFullTurn;
  if (k == c.PointCount - 1) angle = 0;  // the last position closes the pie exactly
  pie.Angle = Coord(angle);
  const int32_t end = pie.Angle;
  SendWedge(p, VoWedge, pie.X1, pie.Y1, pie.X2, pie.Y2, start, end);

  int32_t mid = start <= end ? (start + end) / 2 : (start + end + kFullTurn) / 2;
  if (mid > kFullTurn) mid -= kFullTurn;

  if (c.ThreeD != 0 && (start > kHalfTurn || end > kHalfTurn)) {
    const int32_t s = start < kHalfTurn ? kHalfTurn : start;
    const int32_t e = end < kHalfTurn ? kFullTurn : end;
    SoVectorObject(*p.Out, VoFigureBegin, sizeof pie.Rim, &pie.Rim);
    SendWedge(p, VoFigureArc, pie.X1, pie.Y1, pie.X2, pie.Y2, s, e);
    SendWedge(p, VoFigureArcTo, pie.X1, pie.Y1 + pie.Depth, pie.X2, pie.Y2 + pie.Depth, e, s);
    SoVectorObject(*p.Out, VoFigureEnd, 0, nullptr);
    const uint16_t fill = 3;
    SoVectorObject(*p.Out, VoFigureDraw, sizeof fill, &fill);
  }
  if (c.PieLabels != 0) DrawLabel(p, pie, k, magnitude, mid);
}

}  // namespace

uint16_t DrawPies(const DrawParts& p) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  const int32_t left = c.PlotRect.Left, top = c.PlotRect.Top, right = c.PlotRect.Right, bottom = c.PlotRect.Bottom;
  const auto plotHeight = static_cast<uint16_t>(bottom - top), plotWidth = static_cast<uint16_t>(right - left);
  const bool grid = c.ChartType == 20 || c.ChartType == 22;
  const int32_t n = SeriesToDraw(c);
  Grid layout{1, plotHeight};
  int32_t pies = n > 0 ? 1 : 0;
  if (grid) {
    if (n == 0) return 0;
    layout = GridFor(n, plotWidth, plotHeight);
    pies = n > 0 ? n : 0;
  }
  const uint16_t quarter = layout.Cell / 4;  // a pie is half a cell across

  SetPen(p, PEN_SOLID, 5, kBlack);
  d.Brush.Style = BRUSH_SOLID;
  CellPlace at{};
  for (int32_t i = 0; i < pies; ++i) {
    const int32_t col = i % layout.Columns, line = i / layout.Columns;
    Pie pie{};
    const int32_t x1 = col * layout.Cell + left + quarter / 6;
    pie.X1 = Coord(x1);
    pie.X2 = Coord(x1 + 2 * quarter);
    if (c.ThreeD != 0) {
      pie.Depth = static_cast<int16_t>(quarter / 5);
      const int32_t y1 = line * layout.Cell + quarter / 3 + top;
      pie.Y1 = Coord(y1);
      pie.Y2 = Coord(y1 + quarter);
      pie.Rim = FigureRec{12, pie.X1, pie.Y1, pie.X2, Coord(pie.Y2 + pie.Depth + 1), 0};
    } else {
      const int32_t y1 = line * layout.Cell + top + quarter / 6;
      pie.Y1 = Coord(y1);
      pie.Y2 = Coord(y1 + 2 * quarter);
    }
    pie.Total = c.Series[i].AbsSum;
    const auto slotNo = static_cast<int16_t>(i);
    StartDataScan(p.Data);
    for (int16_t k = 0; NextSeriesCell(p.Data, slotNo, at, k);) DrawSlice(p, pie, k);
  }
  d.Brush.Style = BRUSH_HOLLOW;
  SendBrush(p);
  SetPen(p, PEN_SOLID, 1, kBlack);
  DrawTitles(p);
  return SoBreak(*p.Out, BREAK_DRAWING);
}
