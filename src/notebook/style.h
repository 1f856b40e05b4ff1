// The style lookup: a cell names a style record by number, and the record
// gives the cell's number format, alignment and font bits.  What a record
// gives is kept, resolved, in a cache of the working record, so that a
// style met again is applied inline (no call, no stream movement); any
// other goes through LookUpCellStyle, which reads the record and keeps what
// it gives.  The sheet's cells and the chart's label cells are styled here.
#pragma once

#include <array>
#include <bit>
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

// Style 0, no style: keeps every field.
inline constexpr StyleCacheEntry kNoStyleEntry = {0, {0, 0, 0}, {~0ull, ~0ull}, {0, 0}};

// The cache entry for `style`, or for style 0 the entry that keeps every
// field: chosen by masks, since a compiler turns a plain choice into a
// branch, which the mix of styled and unstyled cells defeats.
inline const StyleCacheEntry& StyleEntryFor(const StyleCache& cache, uint16_t style) {
  const auto none = reinterpret_cast<uintptr_t>(&kNoStyleEntry);
  const auto slot = reinterpret_cast<uintptr_t>(&cache.Entries[style % kStyleCacheSize]);
  const uintptr_t pick = 0 - static_cast<uintptr_t>(style != 0);
  return *reinterpret_cast<const StyleCacheEntry*>((slot & pick) | (none & ~pick));
}

// ---- Setting and styling the fields in one step ----------------------------
//
// A cell's style fields are set (a fresh number, a label's alignment) and
// then styled.  Written field by field and then read back as two words,
// they would make the read wait for those writes to reach the cache; so
// the cell loop reads the 16 bytes once, sets and styles them as words, and
// writes them once.

// The 16 bytes of style fields of a CellRec as two words, in the order a
// copy of them into two uint64_t gives on this machine.
struct StyleWords {
  uint64_t W[2];
};

constexpr StyleWords StyleWordsOf(const CellRec& c) {
  const auto bytes = std::bit_cast<std::array<uint8_t, sizeof(CellRec)>>(c);
  StyleWords out{};
  for (size_t k = 0; k < 2; ++k)
    for (size_t i = 0; i < 8; ++i) {
      const size_t shift = std::endian::native == std::endian::little ? 8 * i : 8 * (7 - i);
      out.W[k] |= static_cast<uint64_t>(bytes[kStyleFieldsAt + 8 * k + i]) << shift;
    }
  return out;
}

// The style words of a CellRec zeroed and then changed by `set`.
template <typename Set>
constexpr StyleWords StyleWordsWith(Set set) {
  CellRec c{};
  set(c);
  return StyleWordsOf(c);
}

// A fresh cell's fields: general format, right-aligned, no font bits.
inline constexpr StyleWords kFreshStyleFields = StyleWordsWith([](CellRec& c) {
  c.FmtKind = FMT_GENERAL;
  c.Align = ALIGN_RIGHT;
});
// The two padding words, which no cell sets.
inline constexpr StyleWords kStylePadding = StyleWordsWith([](CellRec& c) { c.Pad0 = c.Pad1 = 0xFFFF; });
// The alignment field holding 1, and the alignment and font fields.
inline constexpr StyleWords kAlignUnit = StyleWordsWith([](CellRec& c) { c.Align = 1; });
inline constexpr StyleWords kAlignAndFont = StyleWordsWith([](CellRec& c) { c.Align = c.FontBits = 0xFFFF; });

// The words of a cell's style fields become (words AND keep) OR set, and
// then the resolved style `e` applies to them.
inline void SetAndStyleWords(uint64_t w[2], const StyleWords& keep, const StyleWords& set, const StyleCacheEntry& e) {
  w[0] = (((w[0] & keep.W[0]) | set.W[0]) & e.Keep[0]) | e.Value[0];
  w[1] = (((w[1] & keep.W[1]) | set.W[1]) & e.Keep[1]) | e.Value[1];
}

// The words `base` with the resolved style `e` applied, into `w`.
inline void StyleWordsFrom(uint64_t w[2], const StyleWords& base, const StyleCacheEntry& e) {
  w[0] = (base.W[0] & e.Keep[0]) | e.Value[0];
  w[1] = (base.W[1] & e.Keep[1]) | e.Value[1];
}

// The style fields of `cell` become (fields AND keep) OR set, and then
// style `style` (1-based; 0 is none) applies to them; leaves the stream
// where it was.
inline void SetAndStyleFields(const StyleLookup& l, CellRec& cell, const StyleWords& keep, const StyleWords& set,
                              uint16_t style) {
  auto* fields = reinterpret_cast<uint8_t*>(&cell) + kStyleFieldsAt;
  uint64_t w[2];
  std::memcpy(w, fields, sizeof w);
  const StyleCacheEntry& slot = StyleEntryFor(*l.Cache, style);
  if (slot.Key == style) {
    SetAndStyleWords(w, keep, set, slot);
    std::memcpy(fields, w, sizeof w);
    return;
  }
  w[0] = (w[0] & keep.W[0]) | set.W[0];
  w[1] = (w[1] & keep.W[1]) | set.W[1];
  std::memcpy(fields, w, sizeof w);
  LookUpCellStyle(l, cell, style);
}

// Fills the format, alignment and font fields of `cell` from style record
// `style` (1-based; 0 is none); leaves the stream where it was.
inline void ApplyCellStyle(const StyleLookup& l, CellRec& cell, uint16_t style) {
  SetAndStyleFields(l, cell, StyleWords{~0ull, ~0ull}, StyleWords{0, 0}, style);
}
