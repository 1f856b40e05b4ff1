// The chart bodies DrawChart chooses among by chart type.  Each draws the
// whole chart and returns the host's answer to its closing SoBreak(10), or
// 0 when it drew nothing.
#pragma once

#include <cstdint>

struct VwProc;

uint16_t DrawBars(VwProc* p);         // clustered bars, flat or 3-D
uint16_t DrawStackedBars(VwProc* p);  // one bar per category, the series stacked in it
uint16_t DrawLines(VwProc* p);        // a polyline per series with markers
uint16_t DrawAreas(VwProc* p);        // a filled band per series
uint16_t DrawPies(VwProc* p);         // one pie, or one per series in a grid

// The text of a value label, at the current text position: the cell's
// value as the axis shows values.  Used by the bodies when a series has
// ShowValues set.
void EmitValueLabel(VwProc* p, int64_t x, int64_t y, uint16_t align);
