// Partial property sub-records: small amendments to a chart description
// that travel outside the compressed image (the chart type and a few view
// flags, the series flags, and two tag lists of text attributes).
#include <cstring>

#include "chartdecode/chart_desc.h"
#include "stream/le_read.h"

namespace {

constexpr uint16_t kPatchView = 2;          // sub-record 732
constexpr uint16_t kPatchSeries = 0x2001;   // per-series flags
constexpr uint16_t kPatchBlockA = 0x2005;
constexpr uint16_t kPatchBlockB = 0x2006;
constexpr uint16_t kViewMinLength = 14;
constexpr uint16_t kViewFullLength = 32;

uint32_t Bits(uint32_t v, uint32_t from, uint32_t count) { return (v >> from) & ((1u << count) - 1u); }

template <typename T>
T WithBit(T flags, uint32_t bit, bool on) {
  return static_cast<T>(on ? (flags | (1u << bit)) : (flags & ~(1u << bit)));
}

void ApplyViewPatch(ChartDesc* d, uint16_t length, const uint8_t* data) {
  d->TypeCode = Le32(data, 0);
  const uint32_t f = Le32(data, 4);
  d->Axis[0].TitleAttr = static_cast<uint16_t>(Bits(f, 4, 2));
  d->Axis[1].TitleAttr = static_cast<uint16_t>(Bits(f, 6, 2));
  d->Axis[2].TitleAttr = static_cast<uint16_t>(Bits(f, 8, 2));
  d->Plot.Flags2 = WithBit(d->Plot.Flags2, 5, Bits(f, 12, 1) != 0);
  d->Frame.Flags = WithBit(d->Frame.Flags, 0, Bits(f, 13, 1) != 0);
  d->BackBox.Mode = 1;
  ViewDesc& view = d->View;
  if (length == kViewFullLength) {
    d->Plot.Flags = WithBit(d->Plot.Flags, 2, Bits(f, 3, 1) == 0);
    d->Plot.Flags = WithBit(d->Plot.Flags, 3, Bits(f, 2, 1) == 0);
    std::memcpy(view.PatchBytes, data + 16, 4);
    view.PatchSize = data[20];
    d->Axis[0].PatchWord = Le16(data, 26);
    d->Axis[1].PatchWord = Le16(data, 28);
    d->BackBox.Mode = data[30];
  } else {
    d->Plot.Flags = WithBit(d->Plot.Flags, 2, true);
    d->Plot.Flags = WithBit(d->Plot.Flags, 3, false);
    constexpr uint8_t kDefaultPatchBytes[4] = {1, 4, 1, 4};
    std::memcpy(view.PatchBytes, kDefaultPatchBytes, 4);
  }
  if (view.PatchSize < 8) view.PatchSize = 8;
  if (view.PatchSize > 32) view.PatchSize = 32;
}

void ApplySeriesPatch(ChartDesc* d, uint16_t length, const uint8_t* data) {
  for (uint16_t i = 0; i < length && i < 16; ++i) {
    SeriesDesc& s = d->Series[i];
    s.SeriesFlags = WithBit(s.SeriesFlags, 0, data[i] != 0);
  }
}

int16_t SignedByte(uint8_t b) { return static_cast<int16_t>(static_cast<int8_t>(b)); }

// A tag byte and its data, up to tag 0xFF, an unknown tag or the end of
// the data.  A tag whose data is cut off by the end is not applied.
void ApplyTagList(PatchBlock* block, uint16_t length, const uint8_t* data) {
  uint32_t at = 0;
  while (at < length) {
    const uint8_t tag = data[at++];
    uint32_t size = 0;
    switch (tag) {
      case 0x80: case 0x81: case 0x83: size = 2; break;
      case 0x82: case 0x84: case 0x86: case 0x87: size = 4; break;
      case 0x85: size = 48; break;
      default: return;  // 0xFF ends the list; an unknown tag ends it too
    }
    if (length - at < size) return;
    const uint8_t* v = data + at;
    at += size;
    switch (tag) {
      case 0x80:
        block->Values[2] = SignedByte(v[0]);
        block->Values[3] = SignedByte(v[1]);
        break;
      case 0x81:
        block->Values[0] = SignedByte(v[0]);
        block->Values[1] = SignedByte(v[1]);
        break;
      case 0x82: block->Value5 = static_cast<int16_t>(Le16(v, 0)); break;
      case 0x83:
        block->Bytes[0] = v[0];
        block->Bytes[1] = v[1] > 32 ? 32 : v[1];
        break;
      case 0x84: block->Long = Le32(v, 0); break;
      case 0x85: ReadFontBlock(&block->Font, v); break;
      case 0x86:
        block->Values[2] = static_cast<int16_t>(Le16(v, 0));
        block->Values[3] = static_cast<int16_t>(Le16(v, 2));
        break;
      case 0x87:
        block->Values[0] = static_cast<int16_t>(Le16(v, 0));
        block->Values[1] = static_cast<int16_t>(Le16(v, 2));
        break;
      default: break;
    }
  }
}

}  // namespace

uint16_t ApplyChartPatch(ChartDesc* d, uint16_t code, uint16_t length, const uint8_t* data) {
  if (data == nullptr || length == 0) return 0;
  switch (code) {
    case kPatchView:
      if (length < kViewMinLength) return 0;
      ApplyViewPatch(d, length, data);
      break;
    case kPatchSeries: ApplySeriesPatch(d, length, data); break;
    case kPatchBlockA: ApplyTagList(&d->PatchA, length, data); break;
    case kPatchBlockB: ApplyTagList(&d->PatchB, length, data); break;
    default: break;
  }
  return 1;
}
