// From a chart description to the chart state the drawing works from: the
// chart type, plot and legend rectangles, titles and their anchors, the
// value axis when it is set by hand, and the style of every series.
#pragma once

#include <cstdint>

struct ChartDesc;
struct ChartRect;
struct TextDesc;
struct TextStyle;
struct ChartState;
struct VectorHeader;

// Run at the graph's end-of-chart record (or the end of the data).
void DeriveChartState(const ChartDesc* desc, ChartState& c);

// Widens the VectorHeader bounds to cover the rectangle.
void GrowVectorBounds(const ChartRect& r, VectorHeader& h);

// Right of its left edge and below its top.
bool IsNonEmptyRect(const ChartRect& r);

// A text object with a text gives its size (five times the point size) and
// text; an empty one empties the text and leaves the size.
void LoadTextStyle(const TextDesc& text, TextStyle& style);
