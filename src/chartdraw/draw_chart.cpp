// Drawing a chart section: the first VwStreamRead of the section draws the
// whole chart in one call.  The chart type chooses the body and the flags
// it draws with; every body ends the drawing with SoBreak(10).
#include "chartdraw/draw_chart.h"

#include "chartdraw/bodies.h"
#include "chartdraw/draw_ops.h"

namespace {

enum class Body : uint8_t { Bars, StackedBars, Lines, Areas, Pies, Nothing };

// What a chart type asks for. A false ThreeD means flat, but a false NoLine or NoLegend leaves the
// chart state's own setting as it stands.
struct Dispatch {
  Body Draw;
  bool ThreeD;
  bool NoLine;
  bool NoLegend;
};

// Types that share a body differ only in their flags: 13 and 24 both give 3-D stacked bars, but 13
// also drops the legend text.
constexpr Dispatch DispatchOf(int16_t type) {
  switch (type) {
    case 0: case 19: case 37: case 44: return {Body::Lines, false, true, false};
    case 63: return {Body::Lines, false, true, true};
    case 5: case 27: case 33: case 61: return {Body::Lines, false, false, false};
    case 12: return {Body::Lines, false, false, true};
    case 6: case 50: case 51: case 52: case 55: case 56: case 57: case 58:
      return {Body::StackedBars, false, false, false};
    case 24: case 25: case 53: case 54: return {Body::StackedBars, true, false, false};
    case 13: return {Body::StackedBars, true, false, true};
    case 2: case 40: case 59: case 20: return {Body::Pies, false, false, true};
    case 15: case 42: case 60: case 22: return {Body::Pies, true, false, true};
    case 3: case 4: case 14: case 34: return {Body::Areas, false, false, false};
    case 17: case 29: case 38: case 39: return {Body::Areas, false, false, true};
    case 18: case 26: case 43: return {Body::Bars, true, false, false};
    case 11: case 16: case 23: return {Body::Bars, true, false, true};
    case 7: case 21: case 36: return {Body::Bars, false, false, true};
    case 10: return {Body::Nothing, false, false, false};
    // A type not listed, such as 1 or a negative one, still draws as flat clustered bars.
    default: return {Body::Bars, false, false, false};
  }
}

}  // namespace

uint16_t DrawChart(const DrawParts& p) {
  ChartState& c = *p.Data.Chart;
  // Set before SendFont, which sends the whole font record; its other fields go out as they were.
  p.Draw->Font.Height = 50;
  SendFont(p);
  // Cleared on each call, so a flat type never inherits 3-D from the state. The flags must be
  // settled before the switch, since the bodies read them from the chart state.
  c.ThreeD = 0;
  const Dispatch d = DispatchOf(c.ChartType);
  if (d.ThreeD) c.ThreeD = 1;
  if (d.NoLine) c.NoLine = 1;
  if (d.NoLegend) c.LegendTextLen = 0;
  switch (d.Draw) {
    case Body::Bars: return DrawBars(p);
    case Body::StackedBars: return DrawStackedBars(p);
    case Body::Lines: return DrawLines(p);
    case Body::Areas: return DrawAreas(p);
    case Body::Pies: return DrawPies(p);
    case Body::Nothing: break;
  }
  // Only type 10 gets here: the font has been sent, but no body and no closing break.
  return 0;
}
