// The style lookup: a cell names a style record (206) by number, counted
// from the first one the open scan found.  Its format byte becomes the
// number-format kind, flags and detail of the cell, its alignment code the
// cell's alignment, and its font number the font's attribute bits.
#include <cstdint>

#include "filter/vwproc.h"
#include "sheet/cells.h"
#include "sheet/record_body.h"
#include "stream/stream.h"

namespace {

constexpr uint16_t kRecStyle = 206;
// Style records are a 4-byte header and an 8-byte body (12 for type 1429).
constexpr uint32_t kStyleStride = 12;
constexpr uint32_t kStyleStride1429 = 16;

// Body bytes: 0 format (class in bits 4..6, code in bits 0..3), 1 alignment
// code in bits 0..2, 2 and 3 unused, 4 font number 1..128.
struct StyleBody {
  uint8_t Format;
  uint8_t Align;
  uint8_t Font;
};

struct BuiltInFormat {
  uint16_t Kind;
  uint16_t Detail;
  uint32_t Flags;
};

// Classes 0 and 6, codes 5 to 13: the built-in date and time formats.
constexpr uint8_t kFirstDateCode = 5;
constexpr BuiltInFormat kDateTimeFormats[] = {
    {FMT_DATE, 0x0650, 0x00212200}, {FMT_DATE, 0x0050, 0x00202200}, {FMT_DATE, 0x0408, 0x00012200},
    {FMT_DATE, 0x0688, 0x00214100}, {FMT_DATE, 0x0088, 0x00204100}, {FMT_TIME, 0x1000, 0x000C0000},
    {FMT_TIME, 0x1000, 0x000A0000}, {FMT_TIME, 0x1000, 0x00040000}, {FMT_TIME, 0x1000, 0x00020000},
};
static_assert(sizeof kDateTimeFormats / sizeof kDateTimeFormats[0] == 9);

// Later versions write type-1420 notebooks with 12-byte bodies too, so the
// first record's own size decides when it is one of the two known ones.
uint32_t StyleStride(StreamBuffer* s, const VwDocState& d) {
  StreamSeek(s, d.StyleRecStart + 2u, kSeekSet);
  const uint16_t firstLen = StreamGetWord(s);
  if (firstLen == 8 || firstLen == 12) return 4u + firstLen;
  return d.FileTypeId == VW_FILETYPE_QPW6 ? kStyleStride1429 : kStyleStride;
}

void ApplyNumberFormat(VwProc* p, uint8_t format) {
  CellRec& c = p->Doc.Cell;
  const uint8_t cls = (format >> 4) & 7u;
  const uint8_t code = format & 0x0Fu;
  switch (cls) {
    case 0:
    case 6:
      if (code >= kFirstDateCode && code < kFirstDateCode + 9) {
        const BuiltInFormat& f = kDateTimeFormats[code - kFirstDateCode];
        c.FmtKind = f.Kind;
        c.FmtDetail = f.Detail;
        c.FmtFlags = f.Flags;
      }
      break;
    case 1: c.FmtKind = FMT_NUMERIC; c.FmtDetail = code; break;
    case 2: c.FmtKind = FMT_EXPONENTIAL; c.FmtDetail = code; break;
    case 3: c.FmtKind = FMT_CURRENCY; c.FmtDetail = code; c.FmtFlags = 8; break;
    case 4: c.FmtKind = FMT_PERCENT; c.FmtDetail = code; break;
    case 5: c.FmtKind = FMT_NUMERIC; c.FmtDetail = code; c.FmtFlags = 8; break;
    case 7: {
      const VwDocState& d = p->Doc;
      const uint16_t count = d.NumFormatCount < kNumFormatMax ? d.NumFormatCount : kNumFormatMax;
      for (uint16_t i = 0; i < count; ++i) {
        const NumFormat& f = d.NumFormats[i];
        if (f.FormatId != code) continue;
        c.FmtKind = f.DisplayType;
        c.FmtDetail = f.Precision;
        c.FmtFlags = f.DisplayFlags;
        break;
      }
      break;
    }
    default: break;
  }
}

void ApplyAlignment(CellRec& c, uint8_t align) {
  switch (align & 7u) {
    case 1: c.Align = ALIGN_LEFT; break;
    case 2:
    case 6: c.Align = ALIGN_CENTRE; break;
    case 3: c.Align = ALIGN_RIGHT; break;
    default: break;
  }
}

}  // namespace

void ApplyCellStyle(VwProc* p, uint16_t style) {
  VwDocState& d = p->Doc;
  if (style == 0 || d.StyleRecStart == 0) return;  // no style, or the notebook has none
  StreamBuffer* s = d.Stream;
  const uint32_t back = StreamTell(s);
  const uint32_t stride = StyleStride(s, d);
  StreamSeek(s, d.StyleRecStart + (style - 1u) * stride, kSeekSet);
  const uint16_t type = StreamGetWord(s);
  RecordBody body = BodyOf(s, StreamGetWord(s));
  if (type == kRecStyle) {
    StyleBody sb{};
    sb.Format = BodyByte(body);
    sb.Align = BodyByte(body);
    BodyWord(body);
    sb.Font = BodyByte(body);
    ApplyNumberFormat(p, sb.Format);
    ApplyAlignment(d.Cell, sb.Align);
    if (sb.Font >= 1 && sb.Font <= kMaxFonts) d.Cell.FontBits = d.FontTable[sb.Font - 1];
  }
  StreamSeek(s, back, kSeekSet);
}
