// The chart bodies DrawChart chooses among by chart type.  Each draws the
// whole chart and returns the host's answer to its closing SoBreak(10), or
// 0 when it drew nothing.
#pragma once

#include <cstdint>

#include "chartdraw/draw_ops.h"


uint16_t DrawBars(const DrawParts& p);         // clustered bars, flat or 3-D
uint16_t DrawStackedBars(const DrawParts& p);  // one bar per category, the series stacked in it
uint16_t DrawLines(const DrawParts& p);        // a polyline per series with markers
uint16_t DrawAreas(const DrawParts& p);        // a filled band per series
uint16_t DrawPies(const DrawParts& p);         // one pie, or one per series in a grid
