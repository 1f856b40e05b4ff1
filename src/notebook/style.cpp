// The style lookup: a cell names a style record (206) by number, counted
// from the first one the open scan found.  Its format byte becomes the
// number-format kind, flags and detail of the cell, its alignment code the
// cell's alignment, and its font number the font's attribute bits.  What
// each record gives is kept in the working record, resolved, so that a
// style met again costs no trip to the front of the file and back and no
// decoding.
#include "notebook/style.h"

#include <cstdint>
#include <cstring>

#include "notebook/records.h"
#include "stream/record_body.h"
#include "stream/stream.h"

namespace {

// Style records lie one after the other, a header and a body each.
constexpr uint32_t kStyleStride = kRecHeaderSize + kStyleBodySize;
constexpr uint32_t kStyleStride1429 = kRecHeaderSize + kStyleBodySize1429;

struct BuiltInFormat {
  uint16_t Kind;
  uint16_t Detail;
  uint32_t Flags;
};

// Classes 0 and 6, codes 5 to 13: the built-in date and time formats.
constexpr uint8_t kFirstDateCode = 5;
constexpr uint32_t kNamedMonth = FMT_FLAG_MONTH_SHORT | FMT_FLAG_DASHES;
constexpr uint32_t kNumberMonth = FMT_FLAG_MONTH_DIGITS | FMT_FLAG_MONTH_NUMBER;
constexpr BuiltInFormat kDateTimeFormats[] = {
    {FMT_DATE, 0x0650, FMT_FLAG_DAY | FMT_FLAG_YEAR_SHORT | kNamedMonth},
    {FMT_DATE, 0x0050, FMT_FLAG_DAY | kNamedMonth},
    {FMT_DATE, 0x0408, FMT_FLAG_YEAR_SHORT | kNamedMonth},
    {FMT_DATE, 0x0688, FMT_FLAG_DAY | FMT_FLAG_YEAR_SHORT | kNumberMonth},
    {FMT_DATE, 0x0088, FMT_FLAG_DAY | kNumberMonth},
    {FMT_TIME, 0x1000, FMT_FLAG_SECONDS | FMT_FLAG_AMPM},
    {FMT_TIME, 0x1000, FMT_FLAG_MINUTES | FMT_FLAG_AMPM},
    {FMT_TIME, 0x1000, FMT_FLAG_SECONDS},
    {FMT_TIME, 0x1000, FMT_FLAG_MINUTES},
};
static_assert(sizeof kDateTimeFormats / sizeof kDateTimeFormats[0] == 9);

// Later versions write type-1420 notebooks with 12-byte bodies too, so the
// first record's own size decides when it is one of the two known ones.
// `clean` is cleared when the answer may stem from a failed seek or the end
// of the data, which a later lookup might not meet again.
uint32_t StyleStride(StreamBuffer* s, const NotebookState& d, bool& clean) {
  if (StreamSeek(s, d.StyleRecStart + 2u, kSeekSet) != 0) clean = false;
  const uint16_t firstLen = StreamGetWord(s);
  if (firstLen == 0xFFFF) clean = false;
  if (firstLen == kStyleBodySize || firstLen == kStyleBodySize1429) return kRecHeaderSize + firstLen;
  return d.FileTypeId == VW_FILETYPE_QPW6 ? kStyleStride1429 : kStyleStride;
}

// What format byte `format` gives: class in bits 4..6, code in bits 0..3.
// `value` receives the fields the format sets, `keep` has them cleared.
void ResolveNumberFormat(const NotebookState& d, uint8_t format, CellRec& value, CellRec& keep) {
  const uint8_t cls = (format >> 4) & 7u;
  const uint8_t code = format & 0x0Fu;
  auto set = [&](uint16_t kind, uint16_t detail) {
    value.FmtKind = kind;
    value.FmtDetail = detail;
    keep.FmtKind = keep.FmtDetail = 0;
  };
  auto setFlags = [&](uint32_t flags) {
    value.FmtFlags = flags;
    keep.FmtFlags = 0;
  };
  switch (cls) {
    case 0:
    case 6:
      if (code >= kFirstDateCode && code < kFirstDateCode + 9) {
        const BuiltInFormat& f = kDateTimeFormats[code - kFirstDateCode];
        set(f.Kind, f.Detail);
        setFlags(f.Flags);
      }
      break;
    case 1: set(FMT_NUMERIC, code); break;
    case 2: set(FMT_EXPONENTIAL, code); break;
    case 3: set(FMT_CURRENCY, code); setFlags(FMT_FLAG_THOUSANDS); break;
    case 4: set(FMT_PERCENT, code); break;
    case 5: set(FMT_NUMERIC, code); setFlags(FMT_FLAG_THOUSANDS); break;
    case 7: {
      const uint16_t count = d.NumFormatCount < kNumFormatMax ? d.NumFormatCount : kNumFormatMax;
      for (uint16_t i = 0; i < count; ++i) {
        const NumFormat& f = d.NumFormats[i];
        if (f.FormatId != code) continue;
        set(f.DisplayType, f.Precision);
        setFlags(f.DisplayFlags);
        break;
      }
      break;
    }
    default: break;
  }
}

// What a style record's body bytes give, in order: 0 format, 1 alignment
// code in bits 0..2, 4 font number 1..128 (2 and 3 are not used).  The
// number formats and the font table are fixed once the notebook is open,
// so the result holds for the whole document.
StyleCacheEntry ResolveStyleBody(const NotebookState& d, const uint8_t bytes[3]) {
  CellRec value{};
  CellRec keep;
  std::memset(&keep, 0xFF, sizeof keep);
  ResolveNumberFormat(d, bytes[0], value, keep);
  auto setAlign = [&](uint16_t align) {
    value.Align = align;
    keep.Align = 0;
  };
  switch (bytes[1] & 7u) {
    case 1: setAlign(ALIGN_LEFT); break;
    case 2:
    case 6: setAlign(ALIGN_CENTRE); break;
    case 3: setAlign(ALIGN_RIGHT); break;
    default: break;
  }
  const uint8_t font = bytes[2];
  if (font >= 1 && font <= kMaxFonts) {
    value.FontBits = d.FontTable[font - 1];
    keep.FontBits = 0;
  }
  StyleCacheEntry e{};
  std::memcpy(e.Keep, reinterpret_cast<const uint8_t*>(&keep) + kStyleFieldsAt, kStyleFieldsSize);
  std::memcpy(e.Value, reinterpret_cast<const uint8_t*>(&value) + kStyleFieldsAt, kStyleFieldsSize);
  return e;
}

}  // namespace

void LookUpCellStyle(const StyleLookup& l, CellRec& cell, uint16_t style) {
  const NotebookState& d = *l.Notebook;
  if (style == 0 || d.StyleRecStart == 0) return;  // no style, or the notebook has none
  // Style records never change while a document is open, so what one of
  // them gives is kept: a repeated style costs no stream movement at all
  // (ApplyCellStyle finds it).  Only lookups that met no failed seek and no
  // end of data are kept.
  StyleCache& cache = *l.Cache;
  StyleCacheEntry& slot = cache.Entries[style % kStyleCacheSize];
  const bool cacheable = style < kStyleCacheNotStyle;
  if (cacheable && (slot.Key & ~kStyleCacheNotStyle) == style) {
    if ((slot.Key & kStyleCacheNotStyle) == 0) ApplyStyleEntry(cell, slot);
    return;
  }
  StreamBuffer* s = l.Stream;
  const uint32_t back = StreamTell(s);
  bool clean = true;
  uint32_t stride = cache.Stride;
  if (stride == 0) {
    stride = StyleStride(s, d, clean);
    if (clean) cache.Stride = static_cast<uint8_t>(stride);
  }
  if (StreamSeek(s, d.StyleRecStart + (style - 1u) * stride, kSeekSet) != 0) clean = false;
  const uint16_t type = StreamGetWord(s);
  RecordBody body = BodyOf(s, StreamGetWord(s));
  StyleCacheEntry resolved{};
  if (type == kRecStyle) {
    static_assert(kStyleFormatAt == 0 && kStyleAlignAt == 1 && kStyleFontAt == 4);
    uint8_t bytes[3];
    bytes[0] = BodyByte(body);
    bytes[1] = BodyByte(body);
    BodyWord(body);
    bytes[2] = BodyByte(body);
    resolved = ResolveStyleBody(d, bytes);
    ApplyStyleEntry(cell, resolved);
  }
  if (type == 0xFFFF || body.DataEnded) clean = false;
  if (clean && cacheable) {
    slot = resolved;
    slot.Key = static_cast<uint16_t>(style | (type == kRecStyle ? 0u : kStyleCacheNotStyle));
  }
  StreamSeek(s, back, kSeekSet);
}

void ClearStyleCache(StyleCache& cache) {
  for (StyleCacheEntry& e : cache.Entries) e.Key = 0;
  cache.Stride = 0;
}
