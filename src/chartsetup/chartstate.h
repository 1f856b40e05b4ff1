// The chart state shared by chart setup and drawing.  It lives inside the
// section block that a host saves and restores, so it holds no addresses.
#pragma once

#include <cstdint>

#include "qpwfilter/filter.h"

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

struct TextStyle {
  int16_t Size;  // five times the point size
  char Text[40];
};
static_assert(sizeof(TextStyle) == 42);

inline constexpr int kMaxSeries = 16;
inline constexpr int kMaxPoints = 64;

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
  int16_t PlotRect[4];
  int16_t LegendRect[4];
  int16_t Pad4;
  SeriesSlot Series[kMaxSeries];
  char LegendText[kMaxSeries][16];
  char CategoryLabel[kMaxPoints][16];
  TextStyle XTitle, YTitle, Title, Subtitle;
  int16_t YTitlePos[2];
  int16_t TitlePos[2];
  char ChartName[32];
  VectorHeader Header;
  int16_t PendingObjects;
};
