// The scaffolding of a chart: frame and 3-D walls, zero line, value-axis
// ticks and labels, category labels, axis titles, titles and legend.
#pragma once

#include <cstdint>

#include "chartdraw/draw_ops.h"


// `flags`: kFramePass (lines, frame, legend box, ticks), kLabelPass
// (titles, legend entries, category and value labels), kEdgePoints (points
// sit on the category edges, as the line and area bodies place them).
void DrawFrame(const DrawParts& p, uint16_t flags);

// The legend entries; returns SeriesCount, or 0 when there are none.
int16_t DrawLegend(const DrawParts& p);

// The chart title and the subtitle below it.
void DrawTitles(const DrawParts& p);

// Ticks are at most this many intervals apart from the axis bottom; a step
// that would give more is widened to a multiple of itself.
inline constexpr int64_t kMaxTickIntervals = 1000;
