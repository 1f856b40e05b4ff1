// The chart state shared by chart setup and drawing.  It lives inside the
// section block that a host saves and restores, so it holds no addresses.
// The chart section start fills it (ranges and labels from the graph's
// records, the rest from the chart description and the data sheet); the
// drawing reads it and writes back only a few fields (PointCount, the top
// of PlotRect, LegendRect, BaselineY, ThreeD, NoLine, LegendTextLen and
// legend texts taken from label cells).
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpwfilter/filter.h"

// One data series: its range on the data sheet, its style, and the
// statistics of its cells (in the units of the ScaleExp of the scan: 0
// under an automatic axis, the manual exponent otherwise; AbsSum is brought
// to the chosen exponent once the automatic axis is scaled).
struct SeriesSlot {
  int16_t Row1;
  uint8_t Col1;
  uint8_t Sheet1;
  int16_t Row2;
  uint8_t Col2;
  uint8_t Pad0;
  uint32_t EdgeColour;
  uint32_t Colour;
  uint8_t Pattern;  // 154 = solid
  uint8_t LineStyle;
  int16_t Marker;
  uint8_t ShowValues;
  uint8_t Pad1[3];
  double Max;
  double Min;
  int32_t AbsSumInt;
  uint32_t Pad2;
  double AbsSum;
};
static_assert(sizeof(SeriesSlot) == 56);
static_assert(offsetof(SeriesSlot, EdgeColour) == 8);
static_assert(offsetof(SeriesSlot, Pattern) == 16);
static_assert(offsetof(SeriesSlot, Max) == 24);
static_assert(offsetof(SeriesSlot, AbsSumInt) == 40);
static_assert(offsetof(SeriesSlot, AbsSum) == 48);

// A title: its font height in drawing units and its text (39 characters
// and a zero at most).
struct TextStyle {
  int16_t Size;  // five times the point size
  char Text[40];
};
static_assert(sizeof(TextStyle) == 42);

inline constexpr int kMaxSeries = 16;
inline constexpr int kMaxPoints = 64;
inline constexpr int kLabelSize = 16;        // a legend text or category label: 15 characters and a zero
inline constexpr int kChartNameSize = 32;    // 31 characters and a zero
inline constexpr uint8_t kSolidPattern = 154;

// A rectangle of the drawing: its edges in logical drawing units (x to the
// right, y downward).
struct ChartRect {
  int16_t Left, Top, Right, Bottom;
};
static_assert(sizeof(ChartRect) == 8);
static_assert(offsetof(ChartRect, Top) == 2 && offsetof(ChartRect, Right) == 4 && offsetof(ChartRect, Bottom) == 6);

// The value-axis scale: a value v stands on the axis as v × 10^ScaleExp,
// truncated to 32 bits; ScaledHigh, ScaledLow and ScaledStep are the top,
// bottom and step in those units.  Points (PointRec) and rectangles are in
// drawing units.

struct ChartState {
  uint32_t AutoScale;
  int16_t SeriesCount;
  int16_t PointCount;
  int16_t BaselineY;
  int16_t ChartSheet;
  int16_t LegendTextLen;
  int16_t Pad0;
  int32_t ScaleSpan;
  int32_t ScaleExp;
  int32_t ScaledHigh;
  int32_t ScaledLow;
  int32_t DataMaxInt;
  int32_t DataMinInt;
  double DataMax;
  double DataMin;
  int32_t ScaledStep;
  uint8_t PieLabels;
  uint8_t LegendSize;
  uint8_t NoLine;
  uint8_t Pad1;
  int16_t MarkerSize;
  int16_t RangeMinRow;
  uint8_t RangeMinCol;
  uint8_t Pad2;
  int16_t RangeMaxRow;
  uint8_t RangeMaxCol;
  uint8_t Pad3[3];
  uint32_t ThreeD;
  int16_t ChartType;
  ChartRect PlotRect;
  ChartRect LegendRect;  // Left 0: no legend
  int16_t Pad4;
  SeriesSlot Series[kMaxSeries];
  char LegendText[kMaxSeries][kLabelSize];
  char CategoryLabel[kMaxPoints][kLabelSize];
  TextStyle XTitle, YTitle, Title, Subtitle;
  PointRec YTitlePos;  // the y-axis title's anchor
  PointRec TitlePos;   // the title's anchor (the subtitle follows it)
  char ChartName[kChartNameSize];
  VectorHeader Header;
  int16_t PendingObjects;  // embedded pattern objects after the end-of-chart record
};
static_assert(offsetof(ChartState, DataMax) == 40);
static_assert(offsetof(ChartState, PlotRect) == 82 && offsetof(ChartState, LegendRect) == 90);
static_assert(offsetof(ChartState, Series) == 104);
static_assert(offsetof(ChartState, LegendText) == 104 + 16 * sizeof(SeriesSlot));
static_assert(offsetof(ChartState, XTitle) == offsetof(ChartState, LegendText) + (16 + 64) * 16);
static_assert(offsetof(ChartState, YTitlePos) == 2448 && offsetof(ChartState, TitlePos) == 2452);
static_assert(offsetof(ChartState, Header) == 2488);
static_assert(sizeof(ChartState) == 2512);
static_assert(8 + sizeof(ChartState) <= VW_SECTIONDATA_SIZE, "the chart state fits the section block");

// Chart type groups (the type is 0 to 127).  Axisless charts ignore the
// stored positions of the axis titles; for stacked charts the automatic
// axis covers the sums of the series extremes.
inline bool IsAxislessType(int16_t type) {
  return type == 9 || type == 25 || type == 26 || type == 28 || type == 33 || type == 34;
}
inline bool IsStackedType(int16_t type) {
  return type == 6 || type == 13 || type == 24 || type == 25 || (type >= 50 && type <= 58);
}
