// From a chart property record to a chart description: the record input
// that reads through a document's stream, the combination of the
// expanded image with the default image, and the conversion of the image's
// blocks into the description that chart setup reads.
#include <cstddef>
#include <cstring>

#include "chartdecode/chart_defaults.h"
#include "chartdecode/chart_desc.h"
#include "chartdecode/lzw.h"
#include "stream/le_read.h"
#include "stream/memory.h"
#include "stream/stream.h"

namespace {

namespace ci = chartimage;

// Image words that keep their stored value.  Each one is skipped by the
// default words too, so the default words after it are taken early.
constexpr uint32_t kUncombinedWords[3] = {2197, 2205, 2227};

uint8_t Get8(const uint8_t* a, uint32_t off) { return a[off]; }

uint16_t Bit(bool set, uint32_t bit) { return set ? static_cast<uint16_t>(1u << bit) : 0; }

template <typename Record>
void GetRect(Record& r, const uint8_t* a, uint32_t off) {
  for (uint32_t i = 0; i < 4; ++i) r.Rect[i] = static_cast<int16_t>(Le16(a, off + 2 * i));
}

void GetFill(FillRec* fill, const uint8_t* a, uint32_t off) { ReadFillRec(fill, a + off); }

void GetFont(FontBlock* font, const uint8_t* a, uint32_t off) { ReadFontBlock(font, a + off); }

// Up to and including the NUL, at most 38 characters.
void GetText(char text[kChartTextSize], const uint8_t* a, uint32_t off) {
  uint32_t i = 0;
  for (; i + 1 < kChartTextSize && a[off + i] != 0; ++i) text[i] = static_cast<char>(a[off + i]);
  text[i] = 0;
}

void ConvertAxis(AxisDesc* axis, const uint8_t* a, uint32_t b, int index) {
  GetRect(*axis, a, b + 194);
  axis->Flags = Le16(a, b + 2) != 0 ? 1u : 0u;
  axis->High = LeF64(a, b + 6);
  axis->Low = LeF64(a, b + 14);
  axis->Step = LeF64(a, b + 22);
  axis->Value4 = LeF64(a, b + 30);
  axis->Minor = LeF64(a, b + 38);
  axis->ByteA = Get8(a, b + 46);
  axis->WordA = Le16(a, b + 48);
  axis->ByteB = Get8(a, b + 52);
  axis->WordB = Le16(a, b + 54);
  axis->ByteC = Get8(a, b + 56);
  axis->WordC = Le16(a, b + 58);
  axis->Dword1 = Le32(a, b + 160);
  constexpr uint32_t kFlagWords[10] = {4, 50, 60, 62, 104, 106, 108, 110, 246, 248};
  uint32_t flags = 0;
  for (uint32_t i = 0; i < 10; ++i) flags |= Bit(Le16(a, b + kFlagWords[i]) != 0, i);
  constexpr uint32_t kAxisKind = (1u << 8) | (1u << 9);  // 0 on the first axis, 1 on the second
  if (index == 0) flags &= ~kAxisKind;
  if (index == 1) flags |= kAxisKind;
  axis->AxisFlags = flags;
  for (uint32_t g = 0; g < 5; ++g)
    for (uint32_t w = 0; w < 4; ++w) axis->Ticks[g][w] = Le16(a, b + 64 + 8 * g + 2 * w);
  GetFont(&axis->Font, a, b + 112);
}

void ConvertText(TextDesc* text, const uint8_t* a, uint32_t b, int index) {
  GetRect(*text, a, b + 8);
  const bool given = index >= 2 && Le16(a, b + 0) != 0;  // the titles' positions are never given
  text->Flags = Bit(given, 0) | Bit(Le16(a, b + 2) != 0, 1);
  GetText(text->Text, a, b + 16);
  GetText(text->Text2, a, b + 55);
  GetFont(&text->Font, a, b + 94);
}

void ConvertSeries(SeriesDesc* series, const uint8_t* a, uint32_t n) {
  GetFill(&series->Fill, a, ci::kSeriesFill + 20 * n);
  for (uint32_t w = 0; w < 4; ++w) series->Line[w] = Le16(a, ci::kSeriesLine + 8 * n + 2 * w);
  series->Marker = Le16(a, ci::kSeriesMarker + 4 * n);
  series->MarkerAux = Get8(a, ci::kSeriesMarker + 4 * n + 2);
  for (uint32_t w = 0; w < 3; ++w) series->Bytes[w] = Get8(a, ci::kSeriesWords + 6 * n + 2 * w);
  series->Last = Get8(a, ci::kSeriesLast + 2 * n);
}

}  // namespace

void ReadFillRec(FillRec* fill, const uint8_t* b) {
  fill->Pattern = Le16(b, 0);
  fill->Colour = Le32(b, 2);
  fill->Colour2 = Le32(b, 6);
  std::memcpy(fill->Unused10, b + 10, 2);
  fill->Word12 = Le16(b, 12);
  std::memcpy(fill->Unused14, b + 14, 4);
  fill->PatternId = Le16(b, 18);
}

void ReadFontBlock(FontBlock* font, const uint8_t* b) {
  font->Size = Le16(b, 0);
  font->Style = Le16(b, 2);
  std::memcpy(font->Face, b + 4, sizeof font->Face);
  std::memcpy(font->Unused36, b + 36, 2);
  font->Colour = Le32(b, 38);
  std::memcpy(font->Unused42, b + 42, 4);
  font->PatternId = Le16(b, 46);
}

const uint8_t* ReadChartRecord(ChartRecordSource* source, uint16_t* typeCode, uint16_t* length) {
  // With nothing to read, the record looks like the end of the data.
  *typeCode = static_cast<uint16_t>(kRecEndOfData - kRecChartProperties);
  *length = 0;
  if (source == nullptr || source->Buf == nullptr) return nullptr;
  uint8_t* buf = source->Buf;
  StreamBuffer* s = source->Stream;
  if (s == nullptr) return buf;

  const uint16_t type = StreamGetWord(s);
  uint16_t stated = StreamGetWord(s);
  if (type == kRecFixed75) stated = kFixed75Length;
  *typeCode = static_cast<uint16_t>(type - kRecChartProperties);

  // A body longer than the buffer keeps its first 2048 bytes; the rest is
  // passed over so the stream still ends up after the record.  A body cut
  // short by the end of the data reports only the bytes that were there.
  const uint16_t keep = stated < kChartRecBufSize ? stated : static_cast<uint16_t>(kChartRecBufSize);
  uint16_t got = 0;
  while (got < keep) {
    const int16_t byte = StreamGetByte(s);
    if (byte < 0) break;
    buf[got++] = static_cast<uint8_t>(byte);
  }
  if (got == keep && stated > keep) StreamSeek(s, static_cast<uint32_t>(stated - keep), kSeekCur);
  *length = got;
  return buf;
}

void ConvertChartImage(ChartDesc* d, const uint8_t* a) {
  // Everything but the patch blocks comes from the image.
  std::memset(d, 0, offsetof(ChartDesc, PatchA));
  d->DescVersion = kChartDescVersion;
  d->TypeCode = Le16(a, ci::kTypeWord);
  for (uint32_t i = 0; i < 3; ++i) d->ExtraWords[i] = Le16(a, ci::kExtraWords + 2 * i);
  for (int i = 0; i < 3; ++i) ConvertAxis(&d->Axis[i], a, ci::kAxis[i], i);

  GetRect(d->BackBox, a, ci::kBox + 4);
  d->BackBox.Flags = Bit(Le16(a, ci::kBox + 2) != 0, 1);
  GetFill(&d->BackBox.Fill, a, ci::kBox + 18);
  d->BackBox.Word16 = Le16(a, ci::kBox + 16);

  for (int i = 0; i < 5; ++i) ConvertText(&d->Text[i], a, ci::kText[i], i);

  GetFill(&d->Frame.Fill, a, ci::kFrame + 0);
  d->Frame.Word20 = Le16(a, ci::kFrame + 20);

  d->Pie.Word0 = Le16(a, ci::kPie + 0);
  d->Pie.LabelMode = Get8(a, ci::kPie + 82);
  d->Pie.Word84 = Le16(a, ci::kPie + 84);
  std::memcpy(d->Pie.Entries, a + ci::kPie + 2, sizeof d->Pie.Entries);

  GetRect(d->Plot, a, ci::kPlot + 4);
  d->Plot.Flags = Bit(Le16(a, ci::kPlot + 0) != 0, 0) | Bit(Le16(a, ci::kPlot + 2) != 0, 1);
  GetFill(&d->Plot.Fill, a, ci::kPlot + 22);
  uint16_t plotFlags2 = 0;
  for (uint32_t i = 0; i < 5; ++i) plotFlags2 |= Bit(Le16(a, ci::kPlot + 12 + 2 * i) != 0, i);
  d->Plot.Flags2 = plotFlags2;

  LegendDesc& legend = d->Legend;
  GetRect(legend, a, ci::kLegend + 4);
  legend.Flags = Bit(Le16(a, ci::kLegend + 0) != 0, 0) | Bit(Le16(a, ci::kLegend + 2) != 0, 1);
  GetFill(&legend.Fill, a, ci::kLegend + 64);
  legend.Word90 = Le16(a, ci::kLegend + 90);
  legend.Shown = Le16(a, ci::kLegend + 12) != 0 ? 1 : 0;
  legend.Placement = Get8(a, ci::kLegend + 62) & 1u;
  legend.Word88 = Le16(a, ci::kLegend + 88);
  GetFont(&legend.Font, a, ci::kLegend + 14);

  ViewDesc& view = d->View;
  view.Byte0 = Get8(a, ci::kView + 0);
  view.Byte2 = Get8(a, ci::kView + 2);
  view.Word4 = Le16(a, ci::kView + 4);
  view.Byte6 = Get8(a, ci::kView + 6);
  view.Byte8 = Get8(a, ci::kView + 8);
  view.Five = 5;
  view.One = 1;

  WallsDesc& walls = d->Walls;
  walls.Word66 = Le16(a, ci::kWalls + 66);
  for (uint32_t i = 0; i < 3; ++i) {
    walls.Flags |= Bit((Le16(a, ci::kWalls + 2 * i) & 1u) != 0, i);
    GetFill(&walls.Fill[i], a, ci::kWalls + 6 + 20 * i);
  }

  ProjDesc& proj = d->Projection;
  proj.Float0 = LeF32(a, ci::kProjection + 0);
  proj.Float4 = LeF32(a, ci::kProjection + 4);
  proj.Word8 = Le16(a, ci::kProjection + 8);
  proj.Word10 = Le16(a, ci::kProjection + 10);
  proj.Double14 = LeF64(a, ci::kProjection + 14);
  proj.Double22 = LeF64(a, ci::kProjection + 22);
  proj.Double30 = LeF64(a, ci::kProjection + 30);
  proj.Word92 = Le16(a, ci::kProjection + 92);
  proj.Word94 = Le16(a, ci::kProjection + 94);
  proj.Flags = Le16(a, ci::kProjection + 12) & 1u;

  for (uint32_t i = 0; i < 3; ++i) d->Misc.Bytes[i] = Get8(a, ci::kMisc + 2 * i);
  d->Misc.Word = Le16(a, ci::kMisc + 6);

  d->MarkerFont.Present = Le16(a, ci::kMarkerFont + 0);
  d->MarkerFont.Value50 = Le32(a, ci::kMarkerFont + 50);
  d->MarkerFont.Byte54 = Get8(a, ci::kMarkerFont + 54);
  GetFont(&d->MarkerFont.Font, a, ci::kMarkerFont + 2);

  for (uint32_t n = 0; n < 16; ++n) ConvertSeries(&d->Series[n], a, n);
}

void CombineChartImage(uint8_t* image, const uint8_t* defaults) {
  uint32_t k = 0;  // the next default word
  for (uint32_t j = 0; j < kChartImageWords; ++j) {
    if (j == kUncombinedWords[0] || j == kUncombinedWords[1] || j == kUncombinedWords[2]) continue;
    image[2 * j] ^= defaults[2 * k];
    image[2 * j + 1] ^= defaults[2 * k + 1];
    ++k;
  }
}

uint16_t DecodeChartDesc(ChartDesc* desc, ChartRecordInput input, ChartRecordSource* source) {
  uint16_t typeCode = 0;
  uint16_t length = 0;
  const uint8_t* body = input(source, &typeCode, &length);
  if (typeCode != 0 || body == nullptr) return 0;
  auto* work = static_cast<LzwWork*>(BlockAlloc(sizeof(LzwWork)));
  if (work == nullptr) return 0;

  // Bytes the stream does not deliver stay zero: those words take their
  // default values.
  uint8_t image[kChartImageSize] = {};
  LzwExpand(body, length, image, work, kChartImageSize);
  // The dictionary is done with; its block holds the default image now.
  uint8_t* defaults = reinterpret_cast<uint8_t*>(work);
  BuildChartDefaults(defaults);
  CombineChartImage(image, defaults);
  ConvertChartImage(desc, image);
  BlockFree(work);
  return 0;
}
