// The drawing operations every chart part shares: one text at the current
// text position, one series symbol in a box, the brush of a series.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qpwfilter/filter.h"

struct VwProc;

// Sends the text (up to its terminating zero, never past `capacity` bytes)
// as a VoText at CurText; returns its length and leaves it in CurText.  An
// empty text sends nothing.
uint16_t EmitText(VwProc* p, const char* text, size_t capacity);

template <size_t N>
uint16_t EmitText(VwProc* p, const char (&text)[N]) {
  return EmitText(p, text, N);
}

// Draws series symbol `symbol` in `box` with the colours of series slot
// `slot` (taken modulo the 16 slots).
void DrawMarker(VwProc* p, const BoxRec& box, int16_t symbol, unsigned slot);

// Sets the brush from series slot `slot` (modulo 16) and sends it; with
// `hatchMode` a hatched brush is preceded by VaHatchMode.
void SelectSeriesBrush(VwProc* p, unsigned slot, bool hatchMode);
