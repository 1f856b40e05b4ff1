// The style lookup as the cell readers call it: a style met before is
// applied from the cache inline (no call, no stream movement); any other
// goes through LookUpCellStyle, which reads the record and keeps what it
// gives.
#pragma once

#include <cstdint>
#include <cstring>

#include "filter/vwproc.h"

// Reads style record `style` (1-based), applies it to Doc.Cell and keeps
// the result; leaves the stream where it was.
void LookUpCellStyle(VwProc* p, uint16_t style);

// Applies a resolved style to the format, alignment and font fields of `c`.
inline void ApplyStyleEntry(CellRec& c, const StyleCacheEntry& e) {
  auto* fields = reinterpret_cast<uint8_t*>(&c) + kStyleFieldsAt;
  uint64_t w[2];
  std::memcpy(w, fields, sizeof w);
  w[0] = (w[0] & e.Keep[0]) | e.Value[0];
  w[1] = (w[1] & e.Keep[1]) | e.Value[1];
  std::memcpy(fields, w, sizeof w);
}

// Fills the format, alignment and font fields of Doc.Cell from style
// record `style` (1-based; 0 is none); leaves the stream where it was.
inline void ApplyCellStyle(VwProc* p, uint16_t style) {
  if (style == 0) return;
  const StyleCacheEntry& slot = p->Styles.Entries[style % kStyleCacheSize];
  if (slot.Key == style) {
    ApplyStyleEntry(p->Doc.Cell, slot);
    return;
  }
  LookUpCellStyle(p, style);
}
