// Drawing a chart section: the first VwStreamRead of the section draws the
// whole chart in one call.  The chart type chooses the body and the flags
// it draws with; every body ends the drawing with SoBreak(10).
#include "chartdraw/draw_chart.h"

#include "chartdraw/bodies.h"
#include "chartdraw/chart_dispatch.h"
#include "chartdraw/draw_ops.h"


uint16_t DrawChart(const DrawParts& p) {
  ChartState& c = *p.Data.Chart;
  p.Draw->Font.Height = 50;
  SendFont(p);
  c.ThreeD = 0;
  const ChartDispatch d = DispatchOf(c.ChartType);
  if (d.ThreeD) c.ThreeD = 1;
  if (d.NoLine) c.NoLine = 1;
  if (d.NoLegend) c.LegendTextLen = 0;
  switch (d.Draw) {
    case ChartBody::Bars: return DrawBars(p);
    case ChartBody::StackedBars: return DrawStackedBars(p);
    case ChartBody::Lines: return DrawLines(p);
    case ChartBody::Areas: return DrawAreas(p);
    case ChartBody::Pies: return DrawPies(p);
    case ChartBody::Nothing: break;
  }
  return 0;
}
