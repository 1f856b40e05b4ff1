// The drawing operations every chart part shares: one text at the current
// text position, a value label, one series symbol in a box, the brush of a
// series.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chartdraw/draw_ops.h"

#include "qpwfilter/filter.h"


// Sends the text (up to its terminating zero, never past `capacity` bytes)
// as a VoText at CurText; returns its length and leaves it in CurText.  An
// empty text sends nothing.
uint16_t EmitText(const DrawParts& p, const char* text, size_t capacity);

template <size_t N>
uint16_t EmitText(const DrawParts& p, const char (&text)[N]) {
  return EmitText(p, text, N);
}

// The text of a value label at (x, y): the fetched cell's value as the axis
// shows values.  Used by the bodies when a series has ShowValues set.
void EmitValueLabel(const DrawParts& p, int64_t x, int64_t y, uint16_t align);

// Draws series symbol `symbol` in `box` with the colours of series slot
// `slot` (taken modulo the 16 slots).
void DrawMarker(const DrawParts& p, const BoxRec& box, int16_t symbol, unsigned slot);

// Sets the brush from series slot `slot` (modulo 16) and sends it; with
// `hatchMode` a hatched brush is preceded by VaHatchMode.
void SelectSeriesBrush(const DrawParts& p, unsigned slot, bool hatchMode);
