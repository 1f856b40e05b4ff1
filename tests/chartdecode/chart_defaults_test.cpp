// The default chart image: its size in non-zero words, the unused areas,
// and one value from each block, read back little-endian.
#include "chartdecode/chart_defaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct DefaultsFixture : ::testing::Test {
  // The image starts as 0xAA and not as zeros, so a byte that BuildChartDefaults fails to write
  // shows up in the zero areas and in the word count.
  std::vector<uint8_t> img = std::vector<uint8_t>(kChartImageSize, 0xAA);
  void SetUp() override { BuildChartDefaults(img.data()); }
  // Puts the value together byte by byte, lowest first, so the result depends neither on the
  // host's byte order nor on the alignment of the offset. Size may be at most 8.
  uint64_t Le(uint32_t off, uint32_t size) const {
    uint64_t v = 0;
    for (uint32_t i = 0; i < size; ++i) v |= static_cast<uint64_t>(img[off + i]) << (8 * i);
    return v;
  }
};

TEST_F(DefaultsFixture, HoldsExactly748NonZeroWords) {
  int nonZero = 0;
  // A word counts once if either of its bytes is set. The total also catches a default added or
  // lost at an offset that the value table does not list.
  for (uint32_t j = 0; j < kChartImageWords; ++j) nonZero += (img[2 * j] | img[2 * j + 1]) != 0;
  EXPECT_EQ(nonZero, 748);
}

TEST_F(DefaultsFixture, UnusedAreasAreZero) {
  struct Range {
    uint32_t From, To;  // inclusive
  };
  // The areas lie between blocks: the three axis blocks start at 8, 260 and 512, each 252 bytes
  // long, so the second area begins at 764 and runs up to the box at 1016.
  for (const Range r : {Range{4, 7}, Range{764, 1015}, Range{1480, 1621}, Range{1906, 1951},
                        Range{2086, 2109}, Range{4570, 4665}}) {
    for (uint32_t i = r.From; i <= r.To; ++i) ASSERT_EQ(img[i], 0) << "byte " << i;
  }
}

TEST_F(DefaultsFixture, OneValueOfEachBlock) {
  struct Value {
    const char* What;
    uint32_t Off, Size;
    uint64_t Expected;
  };
  // Offsets are written as block start plus offset in the block, and for series also plus the
  // stride: fills are 20 bytes apart, so series 7 is at 2522 + 140. Eight-byte rectangles are four
  // words with the first one lowest, so 0x005A0064000A000A reads 10, 10, 100, 90.
  const Value values[] = {
      {"format word", 0, 2, 20},
      {"chart type", 2, 2, 1},
      {"axis 1 number", 8, 2, 0},
      {"axis 2 number", 260, 2, 1},
      {"axis 3 number", 512, 2, 2},
      {"axis 2 not shown", 262, 2, 0},
      {"axis 1 step", 8 + 22, 8, 0x3FF0000000000000ull},
      {"axis 1 lowest", 210, 8, 0xFFEFFFFFD7B9609Aull},
      {"axis 1 highest", 218, 8, 0x7FEFFFFFD7B9609Aull},
      {"axis 1 tick group 4", 8 + 88, 4, 0x00010005u},
      {"axis 3 value at 160", 512 + 160, 4, 2},
      {"axis 1 font size", 8 + 112, 2, 8},
      {"box rectangle", 1016 + 4, 8, 0x005A0064000A000Aull},
      {"box fill colour", 1016 + 20, 4, 0x00FF0000u},
      {"title rectangle", 1054 + 8, 8, 0x000C0037000C0037ull},
      {"subtitle rectangle", 1196 + 8, 8, 0x000A0037000A0037ull},
      {"x-axis title given", 1338, 2, 1},
      {"y-axis title given", 1622, 2, 1},
      {"fifth text font", 1764 + 94, 2, 8},
      {"plot fill second colour", 1952 + 28, 4, 0x00FF0000u},
      {"plot word at 20", 1952 + 20, 2, 1},
      {"legend shown", 1994 + 12, 2, 1},
      {"legend word at 90", 1994 + 90, 2, 6},
      {"pie last entry", 2110 + 76, 4, 0xFF000000u},
      {"pie label mode", 2110 + 82, 2, 2},
      {"view", 2196, 2, 141},
      {"view word at 8", 2196 + 8, 2, 5},
      {"frame fill pattern", 2206, 2, 1},
      {"walls second fill colour", 2230 + 28, 4, 0x00C8FFFFu},
      {"walls third fill colour", 2230 + 48, 4, 0x00008080u},
      {"walls word at 66", 2230 + 66, 2, 60},
      {"projection float", 2298 + 4, 4, 0x3F800000u},
      {"projection -1000", 2298 + 8, 2, 0xFC18u},
      {"projection double at 30", 2298 + 30, 8, 0x3FF0000000000000ull},
      {"projection word at 94", 2298 + 94, 2, 1000},
      {"misc words", 2394, 8, 0x0000000000020001ull},
      {"marker font value at 50", 2402 + 50, 4, 34},
      {"marker font word at 54", 2402 + 54, 2, 5},
      {"series 0 marker", 2458, 4, 0x000A0000u},
      {"series 5 fill pattern", 2622, 2, 1},
      {"series 5 fill colour", 2624, 4, 0x0000FF00u},
      {"series 5 fill second colour", 2628, 4, 0x00FFFFFFu},
      {"series 5 fill word at 12", 2634, 2, 1},
      {"series 7 fill colour", 2522 + 140 + 2, 4, 0x0000FFFFu},
      {"series 2 line", 2842 + 16, 8, 0x0000000000010000ull},
      {"series 3 fifth shade colour", 2970 + 300 + 80 + 2, 4, 0x00008080u},
      {"series 15 last word", 4666 + 30, 2, 3},
  };
  for (const Value& v : values) EXPECT_EQ(Le(v.Off, v.Size), v.Expected) << v.What;
  // The name is read up to its NUL, so this also needs the terminator to be in the image.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&img[2402 + 2 + 4])), "Helv");
}

}  // namespace
