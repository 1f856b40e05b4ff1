// The style lookup: a cell names a style record by number, and the record
// gives the cell's number format, alignment and font bits.  What a record
// gives is kept, resolved, in a cache of the working record, so that a
// style met again is applied inline (no call, no stream movement); any
// other goes through LookUpCellStyle, which reads the record and keeps what
// it gives.  The sheet's cells and the chart's label cells are styled here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "notebook/notebook_state.h"
#include "qpwfilter/filter.h"
#include "stream/stream.h"

// What a style record gives, resolved (format kind, detail and flags,
// alignment, font bits).  The fields lie together in CellRec (bytes 4 to
// 19, with its two padding words), and a style leaves some of them as they
// were: applying it is (bytes AND Keep) OR Value over those 16 bytes.
inline constexpr size_t kStyleFieldsAt = offsetof(CellRec, FmtKind);
inline constexpr size_t kStyleFieldsSize = 16;
static_assert(kStyleFieldsAt == 4 && offsetof(CellRec, FontBits) + 2 <= kStyleFieldsAt + kStyleFieldsSize);
static_assert(offsetof(CellRec, Value) == kStyleFieldsAt + kStyleFieldsSize);

inline constexpr int kStyleCacheSize = 64;
inline constexpr uint16_t kStyleCacheNotStyle = 0x8000;  // the numbered record is no style record

struct StyleCacheEntry {
  uint16_t Key;  // 0 empty, else style number | kStyleCacheNotStyle
  uint16_t Pad[3];
  uint64_t Keep[2];   // 1 bits: the cell keeps its own
  uint64_t Value[2];  // what the style sets, 0 where the cell keeps its own
};

// Emptied by every open.
struct StyleCache {
  StyleCacheEntry Entries[kStyleCacheSize];
  uint8_t Stride;  // 0 until the first lookup, then 12 or 16
};

// What a lookup reads and keeps: the stream (left where it was), the
// notebook part (style start, file type, formats, fonts) and the cache.
struct StyleLookup {
  StreamBuffer* Stream;
  const NotebookState* Notebook;
  StyleCache* Cache;
};

// Reads style record `style` (1-based), applies it to `cell` and keeps the
// result; leaves the stream where it was.
void LookUpCellStyle(const StyleLookup& l, CellRec& cell, uint16_t style);

void ClearStyleCache(StyleCache& cache);

// Applies a resolved style to the format, alignment and font fields of `c`.
inline void ApplyStyleEntry(CellRec& c, const StyleCacheEntry& e) {
  auto* fields = reinterpret_cast<uint8_t*>(&c) + kStyleFieldsAt;
  uint64_t w[2];
  std::memcpy(w, fields, sizeof w);
  w[0] = (w[0] & e.Keep[0]) | e.Value[0];
  w[1] = (w[1] & e.Keep[1]) | e.Value[1];
  std::memcpy(fields, w, sizeof w);
}

// Fills the format, alignment and font fields of `cell` from style record
// `style` (1-based; 0 is none); leaves the stream where it was.
inline void ApplyCellStyle(const StyleLookup& l, CellRec& cell, uint16_t style) {
  if (style == 0) return;
  const StyleCacheEntry& slot = l.Cache->Entries[style % kStyleCacheSize];
  if (slot.Key == style) {
    ApplyStyleEntry(cell, slot);
    return;
  }
  LookUpCellStyle(l, cell, style);
}
