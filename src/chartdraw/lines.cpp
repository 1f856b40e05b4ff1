// The line and area bodies.  Their points sit on the category edges: the
// first on the plot's left edge, the last on its right edge.  Lines draw one
// polyline per series with a marker on every point; areas fill the band
// between each series and the one before it (the first down to the zero
// line).  Both read the data sheet once per series.
#include "chartdata/fetch_cell.h"
#include "chartdraw/bodies.h"
#include "chartdraw/draw_ops.h"
#include "chartdraw/frame.h"
#include "chartdraw/primitives.h"
#include "stream/numeric.h"

namespace {

// Where a body's points stand: the first on the plot's left edge, the
// next ones pointStep apart.  Points on the edges need at least two
// categories, which the chart state is then given.
struct EdgePoints {
  int32_t Left, Right, PointStep, PlotHeight;
};

EdgePoints LayEdgePoints(ChartState& c) {
  if (c.PointCount <= 1) c.PointCount = 2;
  const int32_t left = c.PlotRect.Left, top = c.PlotRect.Top, right = c.PlotRect.Right, bottom = c.PlotRect.Bottom;
  return EdgePoints{left, right, Coord((right - left) / (c.PointCount - 1)), bottom - top};
}

// The y of the fetched value: the product truncated first, then divided.
int32_t PointY(const DrawParts& p, int32_t baseline, int32_t plotHeight) {
  const ChartState& c = *p.Data.Chart;
  return Coord(baseline - int64_t{TruncToInt32(p.Data.Cell->CellValue * plotHeight)} / SpanOf(c));
}

BoxRec MarkerBox(const ChartState& c, PointRec at) {
  const int32_t quarter = c.MarkerSize / 4, half = c.MarkerSize / 2;
  const int16_t x1 = Coord(at.X - quarter), y1 = Coord(at.Y - quarter);
  return BoxRec{x1, y1, Coord(x1 + half), Coord(y1 + half)};
}

}  // namespace

uint16_t DrawLines(const DrawParts& p) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  const int32_t n = SeriesToDraw(c);
  if (n == 0) return 0;
  const auto [left, right, pointStep, plotHeight] = LayEdgePoints(c);

  DrawFrame(p, kFramePass | kEdgePoints);
  const int32_t baseline = c.BaselineY;
  CellPlace at{};
  for (int32_t i = 0; i < n; ++i) {
    const SeriesSlot& s = c.Series[i];
    const auto slotNo = static_cast<int16_t>(i);
    SelectSeriesBrush(p, static_cast<unsigned>(i), false);
    d.Pen.WidthX = d.Pen.WidthY = 2;
    d.Pen.Colour = s.EdgeColour;
    SendPen(p);
    bool havePrevious = false;
    PointRec previous{};
    StartDataScan(p.Data);
    for (int16_t k = 0; NextSeriesCell(p.Data, slotNo, at, k);) {
      if (k > kMaxPoints) k = kMaxPoints;
      d.Pen.Style = s.LineStyle;
      d.Pen.Colour = s.Colour;
      SendPen(p);
      const PointRec point{Coord(int64_t{pointStep} * k + left), Coord(PointY(p, baseline, plotHeight))};
      if (havePrevious) {
        if (c.NoLine != 1) SendBox(p, VoLine, point.X, point.Y, previous.X, previous.Y);
        DrawMarker(p, MarkerBox(c, previous), s.Marker, static_cast<unsigned>(i));
      }
      if (s.ShowValues != 0) EmitValueLabel(p, point.X, point.Y, kAlignCentreBottom);
      previous = point;
      havePrevious = true;
    }
    if (havePrevious) DrawMarker(p, MarkerBox(c, previous), s.Marker, static_cast<unsigned>(i));
  }
  SetPen(p, PEN_SOLID, 1, kBlack);
  DrawFrame(p, kLabelPass | kEdgePoints);
  return SoBreak(*p.Out, BREAK_DRAWING);
}

uint16_t DrawAreas(const DrawParts& p) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  const int32_t n = SeriesToDraw(c);
  if (n == 0) return 0;
  const auto [left, right, pointStep, plotHeight] = LayEdgePoints(c);
  // The outline holds a series' points and, behind them, the previous
  // series' points in reverse: at most 2 × 64 of the ShapeBuf points.
  const int32_t points = CategoriesOf(c);
  static_assert(2 * kMaxPoints <= sizeof(DrawRecords::ShapeBuf) / sizeof(PointRec));

  SetPen(p, PEN_SOLID, 1, kBlack);
  DrawFrame(p, kFramePass | kEdgePoints);
  const int32_t baseline = c.BaselineY;
  const int16_t zeroY = Coord(baseline);
  PointRec* outline = d.ShapeBuf;
  outline[points] = {Coord(right), zeroY};
  outline[points + 1] = {Coord(left), zeroY};
  // Value labels of a point stand on those of the series before.
  int16_t labelY[kMaxPoints];
  for (int16_t& y : labelY) y = zeroY;

  CellPlace at{};
  for (int32_t s = 0; s < n; ++s) {
    const auto slotNo = static_cast<int16_t>(s);
    SelectSeriesBrush(p, static_cast<unsigned>(s), true);
    int32_t taken = 0;
    StartDataScan(p.Data);
    for (int16_t k = 0; NextSeriesCell(p.Data, slotNo, at, k);) {
      // A series with more cells than points keeps its first ones.
      if (taken >= points) continue;
      const int32_t y = PointY(p, baseline, plotHeight);
      outline[taken++] = {Coord(int64_t{pointStep} * k + left), Coord(y)};
      if (c.Series[s].ShowValues != 0 && k >= 0 && k < kMaxPoints) {
        labelY[k] = Coord(labelY[k] + (y - baseline));
        EmitValueLabel(p, outline[taken - 1].X, labelY[k], kAlignCentreBottom);
      }
    }
    for (; taken < points; ++taken) outline[taken] = {Coord(left + int64_t{taken} * pointStep), zeroY};
    if (s == 0) {
      outline[points + 1].X = outline[0].X;
      SendPolygon(p, outline, static_cast<uint16_t>(points + 2));
    } else {
      SendPolygon(p, outline, static_cast<uint16_t>(2 * points));
    }
    for (int32_t t = 0; t < points; ++t) outline[points + t] = outline[points - 1 - t];
  }
  DrawFrame(p, kLabelPass | kEdgePoints);
  return SoBreak(*p.Out, BREAK_DRAWING);
}
