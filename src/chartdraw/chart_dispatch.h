// Which body draws a chart type, and the flags it draws with.  The drawing
// dispatches through this table; the host's chart description reads the
// chart's family from it too, so the two never disagree.
#pragma once

#include <cstdint>

enum class ChartBody : uint8_t { Bars, StackedBars, Lines, Areas, Pies, Nothing };

struct ChartDispatch {
  ChartBody Draw;
  bool ThreeD;
  bool NoLine;    // the line body draws markers only
  bool NoLegend;  // the legend box and entries are suppressed
};

constexpr ChartDispatch DispatchOf(int16_t type) {
  switch (type) {
    case 0: case 19: case 37: case 44: return {ChartBody::Lines, false, true, false};
    case 63: return {ChartBody::Lines, false, true, true};
    case 5: case 27: case 33: case 61: return {ChartBody::Lines, false, false, false};
    case 12: return {ChartBody::Lines, false, false, true};
    case 6: case 50: case 51: case 52: case 55: case 56: case 57: case 58:
      return {ChartBody::StackedBars, false, false, false};
    case 24: case 25: case 53: case 54: return {ChartBody::StackedBars, true, false, false};
    case 13: return {ChartBody::StackedBars, true, false, true};
    case 2: case 40: case 59: case 20: return {ChartBody::Pies, false, false, true};
    case 15: case 42: case 60: case 22: return {ChartBody::Pies, true, false, true};
    case 3: case 4: case 14: case 34: return {ChartBody::Areas, false, false, false};
    case 17: case 29: case 38: case 39: return {ChartBody::Areas, false, false, true};
    case 18: case 26: case 43: return {ChartBody::Bars, true, false, false};
    case 11: case 16: case 23: return {ChartBody::Bars, true, false, true};
    case 7: case 21: case 36: return {ChartBody::Bars, false, false, true};
    case 10: return {ChartBody::Nothing, false, false, false};
    default: return {ChartBody::Bars, false, false, false};
  }
}

// The pie types that draw one pie per series, in a grid.
constexpr bool IsPieGridType(int16_t type) { return type == 20 || type == 22; }
