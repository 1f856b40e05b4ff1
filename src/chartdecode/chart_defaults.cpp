// The default chart image: what a chart with no property changed decodes
// to.  One pass of little-endian stores over a zeroed area, block by block
// in image order.
#include "chartdecode/chart_defaults.h"

#include <cstring>

namespace {

namespace ci = chartimage;

// The default floating-point values, as bit patterns so the image does not
// depend on how the host stores numbers.
constexpr uint32_t kFloatOne = 0x3F800000u;
constexpr uint64_t kDoubleOne = 0x3FF0000000000000ull;
// The two patterns differ only in the sign bit, so the limits are exact negatives of each other.
constexpr uint64_t kDoubleLowest = 0xFFEFFFFFD7B9609Aull;   // -1.797693e308
constexpr uint64_t kDoubleHighest = 0x7FEFFFFFD7B9609Aull;  // +1.797693e308

// Indexed by series number modulo 4, so series 5 takes entry 1. Each shade below is its colour
// with every FF byte lowered to 80.
constexpr uint32_t kSeriesColour[4] = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0x0000FFFFu};
constexpr uint32_t kSeriesShade[4] = {0x00000080u, 0x00008000u, 0x00800000u, 0x00008080u};
constexpr uint32_t kWhite = 0x00FFFFFFu;

// Storing byte by byte keeps the layout independent of host byte order and lets fields lie at
// unaligned offsets, such as the doubles in an axis block.
void Put16(uint8_t* a, uint32_t off, uint16_t v) {
  a[off] = static_cast<uint8_t>(v & 0xFFu);
  a[off + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* a, uint32_t off, uint32_t v) {
  for (uint32_t i = 0; i < 4; ++i) a[off + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFFu);
}

void Put64(uint8_t* a, uint32_t off, uint64_t v) {
  for (uint32_t i = 0; i < 8; ++i) a[off + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFFu);
}

// Writes 12 of the 20 bytes. Bytes 10, 11 and 14 to 19, the last two of them PatternId, keep the
// zero the caller's memset left.
void PutFill(uint8_t* a, uint32_t off, uint16_t pattern, uint32_t colour, uint32_t colour2) {
  Put16(a, off, pattern);
  Put32(a, off + 2, colour);
  Put32(a, off + 6, colour2);
  Put16(a, off + 12, 1);
}

// Copies four letters without a NUL; the zeroed area ends the face name. Style, colour and pattern
// id stay 0 too.
void PutFont(uint8_t* a, uint32_t off) {
  Put16(a, off, 8);
  std::memcpy(a + off + 4, "Helv", 4);
}

// ConvertAxis gathers ten of these words into AxisFlags. The ones set here at 4, 50, 60, 62, 104
// and 106 give bits 0 to 5, or 0x3F; the second axis then gets bits 8 and 9 forced on, giving
// 0x33F.
void PutAxis(uint8_t* a, uint32_t off, uint16_t number, uint16_t shown) {
  Put16(a, off + 0, number);
  Put16(a, off + 2, shown);
  Put16(a, off + 4, 1);
  Put64(a, off + 22, kDoubleOne);
  Put64(a, off + 38, kDoubleOne);
  Put16(a, off + 50, 1);
  Put16(a, off + 56, 5);
  Put16(a, off + 58, 1);
  Put16(a, off + 60, 1);
  Put16(a, off + 62, 1);
  constexpr uint16_t kTickGroups[5][2] = {{0, 1}, {0, 1}, {0, 1}, {5, 1}, {0, 0}};
  for (uint32_t g = 0; g < 5; ++g) {
    Put16(a, off + 64 + 8 * g, kTickGroups[g][0]);
    Put16(a, off + 66 + 8 * g, kTickGroups[g][1]);
  }
  Put16(a, off + 104, 1);
  Put16(a, off + 106, 1);
  PutFont(a, off + 112);
  Put32(a, off + 160, 2);
  Put64(a, off + 202, kDoubleLowest);
  Put64(a, off + 210, kDoubleHighest);
}

// ConvertText heeds v only from the third text on. Both strings, at 16 and 55, stay empty.
void PutText(uint8_t* a, uint32_t off, uint16_t v, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  Put16(a, off + 0, v);
  Put16(a, off + 2, 1);
  Put16(a, off + 8, static_cast<uint16_t>(x1));
  Put16(a, off + 10, static_cast<uint16_t>(y1));
  Put16(a, off + 12, static_cast<uint16_t>(x2));
  Put16(a, off + 14, static_cast<uint16_t>(y2));
  PutFont(a, off + 94);
}

}  // namespace

// Clearing comes first because DecodeChartDesc passes the block that held the LZW dictionary, and
// the stores below skip many bytes. Stored images are XORs against these values, so changing one
// changes how existing charts decode: with the type word 1, a stored 4 means type 5.
void BuildChartDefaults(uint8_t* a) {
  std::memset(a, 0, kChartImageSize);
  Put16(a, ci::kFormatWord, 20);
  Put16(a, ci::kTypeWord, 1);

  PutAxis(a, ci::kAxis[0], 0, 1);
  PutAxis(a, ci::kAxis[1], 1, 0);
  PutAxis(a, ci::kAxis[2], 2, 1);

  Put16(a, ci::kBox + 2, 1);
  Put16(a, ci::kBox + 4, 10);
  Put16(a, ci::kBox + 6, 10);
  Put16(a, ci::kBox + 8, 100);
  Put16(a, ci::kBox + 10, 90);
  Put16(a, ci::kBox + 16, 1);
  PutFill(a, ci::kBox + 18, 0, 0x00FF0000u, kWhite);

  PutText(a, ci::kText[0], 0, 55, 12, 55, 12);
  PutText(a, ci::kText[1], 0, 55, 10, 55, 10);
  PutText(a, ci::kText[2], 1, 0, 0, 0, 0);
  PutText(a, ci::kText[3], 1, 0, 0, 0, 0);
  PutText(a, ci::kText[4], 0, 0, 0, 0, 0);

  Put16(a, ci::kPlot + 0, 1);
  Put16(a, ci::kPlot + 2, 1);
  // These five words become bits 0 to 4 of Plot.Flags2, so the default is 0x1F.
  for (uint32_t w = 12; w <= 20; w += 2) Put16(a, ci::kPlot + w, 1);
  PutFill(a, ci::kPlot + 22, 0, kWhite, 0x00FF0000u);

  Put16(a, ci::kLegend + 2, 1);
  Put16(a, ci::kLegend + 12, 1);
  PutFont(a, ci::kLegend + 14);
  PutFill(a, ci::kLegend + 64, 0, 0x00FF0000u, kWhite);
  Put16(a, ci::kLegend + 84, 15);
  Put16(a, ci::kLegend + 86, 12);
  Put16(a, ci::kLegend + 90, 6);

  // Entries start at block offset 2, so this sets the second byte of each four-byte entry.
  for (uint32_t e = 0; e < 20; ++e) a[ci::kPie + 4 * e + 3] = 255;
  Put16(a, ci::kPie + 82, 2);
  Put16(a, ci::kPie + 84, 1);

  Put16(a, ci::kView + 0, 141);
  Put16(a, ci::kView + 2, 2);
  Put16(a, ci::kView + 6, 0);
  Put16(a, ci::kView + 8, 5);

  PutFill(a, ci::kFrame + 0, 1, kWhite, kWhite);
  Put16(a, ci::kFrame + 20, 1);

  Put16(a, ci::kWalls + 0, 1);
  Put16(a, ci::kWalls + 2, 1);
  Put16(a, ci::kWalls + 4, 1);
  PutFill(a, ci::kWalls + 6, 1, 0x00C8FFFFu, kWhite);
  PutFill(a, ci::kWalls + 26, 1, 0x00C8FFFFu, kWhite);
  PutFill(a, ci::kWalls + 46, 1, 0x00008080u, kWhite);
  Put16(a, ci::kWalls + 66, 60);

  Put32(a, ci::kProjection + 0, kFloatOne);
  Put32(a, ci::kProjection + 4, kFloatOne);
  // Stored as 0xFC18, which the unsigned Word8 reads back as 64536.
  Put16(a, ci::kProjection + 8, static_cast<uint16_t>(-1000 & 0xFFFF));
  Put16(a, ci::kProjection + 10, 5000);
  Put16(a, ci::kProjection + 12, 1);
  Put64(a, ci::kProjection + 30, kDoubleOne);
  Put16(a, ci::kProjection + 74, 300);
  Put16(a, ci::kProjection + 76, 200);
  Put16(a, ci::kProjection + 92, 1660);
  Put16(a, ci::kProjection + 94, 1000);

  Put16(a, ci::kMisc + 0, 1);
  Put16(a, ci::kMisc + 2, 2);

  PutFont(a, ci::kMarkerFont + 2);
  Put32(a, ci::kMarkerFont + 50, 34);
  Put16(a, ci::kMarkerFont + 54, 5);

  for (uint32_t n = 0; n < 16; ++n) {
    a[ci::kSeriesMarker + 4 * n + 2] = 10;
    PutFill(a, ci::kSeriesFill + 20 * n, 1, kSeriesColour[n % 4], kWhite);
    Put16(a, ci::kSeriesLine + 8 * n + 2, 1);
    for (uint32_t k = 0; k < 5; ++k) PutFill(a, ci::kSeriesShades + 100 * n + 20 * k, 1, kSeriesShade[n % 4], kWhite);
    // CombineChartImage has skipped three words by this point, so each default here lands three
    // series later: an all-zero stored image decodes to Last 0 for series 0 to 2 and 3 for series
    // 3 to 15.
    Put16(a, ci::kSeriesLast + 2 * n, 3);
  }
}
