// Partial property sub-records applied to a description: the view patch in
// its short and full forms, the series flags, the two tag lists, and the
// sub-records that must change nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "chartdecode/chart_desc.h"
#include "notebook_writer.h"

namespace {

using qpwtest::Body;
using qpwtest::Bytes;

// Feeds hand-built sub-records to ApplyChartPatch through Apply, which takes the length from the
// buffer, and checks the ChartDesc fields that result. Code 2 is the view patch, 0x2001 the series
// flags, 0x2005 and 0x2006 the tag lists for PatchA and PatchB. A result of 0 means the data was
// missing or too short; the other codes tried here give 1 and write nothing.
uint16_t Apply(ChartDesc& d, uint16_t code, const Bytes& data) {
  return ApplyChartPatch(&d, code, static_cast<uint16_t>(data.size()), data.data());
}

TEST(ApplyChartPatch, ShortViewPatchSetsTheTypeFlagsAndDefaultPatchBytes) {
  ChartDesc d{};
  d.Plot.Flags = 0x0B;  // bits 0, 1 and 3: bit 3 must be cleared
  // Fourteen bytes is the shortest view patch accepted. In 0x3330, bits 4..5, 6..7 and 8..9 give
  // the three axis attributes 3, 0 and 3, bit 12 sets 0x20 in Plot.Flags2 and bit 13 sets bit 0 of
  // Frame.Flags.
  const Bytes data = Body().U32(0x00010033).U32(0x3330).Zeros(6);
  ASSERT_EQ(data.size(), 14u);
  EXPECT_EQ(Apply(d, 2, data), 1);
  EXPECT_EQ(d.TypeCode, 0x00010033u);
  EXPECT_EQ(d.Axis[0].TitleAttr, 3);  // bits 4..5 of 0x3330
  EXPECT_EQ(d.Axis[1].TitleAttr, 0);
  EXPECT_EQ(d.Axis[2].TitleAttr, 3);
  EXPECT_EQ(d.Plot.Flags2 & 0x20, 0x20);
  EXPECT_EQ(d.Frame.Flags & 1, 1);
  // Bits 0 and 1 are kept, bit 2 is set and bit 3 cleared. The full form would give 0x0C in the
  // upper two bits here, since bits 2 and 3 of the flags word are both 0.
  EXPECT_EQ(d.Plot.Flags, 0x07);
  EXPECT_EQ(d.BackBox.Mode, 1);
  const uint8_t patchBytes[4] = {1, 4, 1, 4};
  EXPECT_EQ(std::memcmp(d.View.PatchBytes, patchBytes, 4), 0);
  EXPECT_EQ(d.View.PatchSize, 8);
}

TEST(ApplyChartPatch, FullViewPatchTakesItsOwnBytesAndLimitsThePatchSize) {
  struct Case {
    uint32_t F;
    uint8_t Size;
    uint16_t PlotFlags;  // from bits 3 and 2 of F, inverted
    uint8_t ExpectedSize;
  };
  // The bits cross over: bit 3 of F clears bit 2 of Plot.Flags and bit 2 of F clears bit 3, so
  // 0x0004 leaves 0x04. The sizes try both limits: 40 falls to 32, 3 rises to 8, 12 stays.
  for (const Case c : {Case{0x0004, 40, 0x04, 32}, Case{0x0008, 3, 0x08, 8}, Case{0x000C, 12, 0x00, 12},
                       Case{0x2000, 32, 0x0C, 32}}) {
    ChartDesc d{};
    d.Plot.Flags2 = 0x20;  // cleared: bit 12 of F is 0
    // Offsets in the full form: type 0, F 4, patch bytes 16, size 20, axis words 26 and 28, back
    // box mode 30.
    const Bytes data = Body().U32(5).U32(c.F).Zeros(8).U8(9).U8(8).U8(7).U8(6).U8(c.Size).Zeros(5)
                           .U16(0x1111).U16(0x2222).U8(3).U8(0);
    ASSERT_EQ(data.size(), 32u);
    EXPECT_EQ(Apply(d, 2, data), 1);
    EXPECT_EQ(d.Plot.Flags, c.PlotFlags) << c.F;
    EXPECT_EQ(d.Plot.Flags2, 0) << c.F;
    EXPECT_EQ(d.Frame.Flags, (c.F >> 13) & 1) << c.F;
    const uint8_t patchBytes[4] = {9, 8, 7, 6};
    EXPECT_EQ(std::memcmp(d.View.PatchBytes, patchBytes, 4), 0);
    EXPECT_EQ(d.View.PatchSize, c.ExpectedSize) << c.F;
    EXPECT_EQ(d.Axis[0].PatchWord, 0x1111);
    EXPECT_EQ(d.Axis[1].PatchWord, 0x2222);
    EXPECT_EQ(d.BackBox.Mode, 3);
  }
}

TEST(ApplyChartPatch, SeriesFlagsFollowTheFirstSixteenBytes) {
  ChartDesc d{};
  d.Series[1].SeriesFlags = 0x03;  // bit 0 cleared by a zero byte, bit 1 kept
  d.Series[15].SeriesFlags = 0x00;
  Bytes data(20, 0);
  // The bytes 1, 0x80 and 2 all end as plain bit 0, so what counts is non-zero, not the low bit.
  data[0] = 1;
  data[4] = 0x80;
  data[15] = 2;
  data[16] = 1;  // a seventeenth series does not exist
  EXPECT_EQ(Apply(d, 0x2001, data), 1);
  for (int i = 0; i < 16; ++i) {
    const uint8_t expected = (i == 0 || i == 4 || i == 15) ? 1 : (i == 1 ? 2 : 0);
    EXPECT_EQ(d.Series[i].SeriesFlags, expected) << i;
  }
}

TEST(ApplyChartPatch, TagListsFillTheirPatchBlock) {
  Bytes font(48);
  for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<uint8_t>(i + 1);
  // The trailing 0x86 would overwrite values 3 and 4 with 1 and 2, so finding -2 and 5 there shows
  // that 0xFF ended the list. Tag 0x82 must consume four bytes though it keeps two, or the next
  // tag would be read from the wrong place.
  const Bytes list = Body()
                         .U8(0x80).U8(0xFE).U8(0x05)        // values 3, 4: signed bytes
                         .U8(0x81).U8(0x01).U8(0x80)        // values 1, 2
                         .U8(0x82).U16(0x1234).U16(0x9999)  // value 5: the first 16 bits
                         .U8(0x83).U8(7).U8(50)             // the two bytes, the second limited to 32
                         .U8(0x84).U32(0xCAFEF00Du)
                         .U8(0x85).Raw(font)
                         .U8(0xFF)
                         .U8(0x86).U16(1).U16(2);  // after the end tag: not read
  for (const uint16_t code : {uint16_t{0x2005}, uint16_t{0x2006}}) {
    ChartDesc d{};
    EXPECT_EQ(Apply(d, code, list), 1);
    const PatchBlock& b = code == 0x2005 ? d.PatchA : d.PatchB;
    const PatchBlock& other = code == 0x2005 ? d.PatchB : d.PatchA;
    EXPECT_EQ(b.Values[0], 1);
    EXPECT_EQ(b.Values[1], -128);
    EXPECT_EQ(b.Values[2], -2);
    EXPECT_EQ(b.Values[3], 5);
    EXPECT_EQ(b.Value5, 0x1234);
    EXPECT_EQ(b.Bytes[0], 7);
    EXPECT_EQ(b.Bytes[1], 32);
    EXPECT_EQ(b.Long, 0xCAFEF00Du);
    // Each font byte is its offset plus 1, so a value shows where it was read: size at 0, style at
    // 2, face at 4, colour at 38, pattern at 46, low byte first.
    EXPECT_EQ(b.Font.Size, 0x0201);
    EXPECT_EQ(b.Font.Style, 0x0403);
    EXPECT_EQ(std::memcmp(b.Font.Face, font.data() + 4, 32), 0);
    EXPECT_EQ(b.Font.Colour, 0x2A292827u);
    EXPECT_EQ(b.Font.PatternId, 0x302F);
    EXPECT_EQ(other.Value5, 0);
  }
}

TEST(ApplyChartPatch, WordTagsAndWhereAListStops) {
  struct Case {
    const char* Name;
    Bytes List;
    int16_t Values[4];
  };
  // Tag 0x87 carries values 1 and 2 as words, 0x86 values 3 and 4. A list that stops early still
  // returns 1 and keeps what was applied before the stop.
  const Case cases[] = {
      {"16-bit values", Body().U8(0x87).I16(-300).I16(400).U8(0x86).I16(500).I16(-600), {-300, 400, 500, -600}},
      {"an unknown tag ends the list", Body().U8(0x87).I16(1).I16(2).U8(0x42).U8(0x86).I16(3).I16(4), {1, 2, 0, 0}},
      {"a tag cut off by the end is not applied", Body().U8(0x87).I16(1).I16(2).U8(0x86).I16(3), {1, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    ChartDesc d{};
    EXPECT_EQ(Apply(d, 0x2005, c.List), 1) << c.Name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.PatchA.Values[i], c.Values[i]) << c.Name << " value " << i + 1;
  }
}

TEST(ApplyChartPatch, MissingOrShortDataAndOtherCodesChangeNothing) {
  struct Case {
    const char* Name;
    uint16_t Code;
    Bytes Data;
    bool NullData;
    uint16_t Result;
  };
  const Case cases[] = {
      {"view patch of 13 bytes", 2, Bytes(13, 0xFF), false, 0},
      {"no data", 2, {}, true, 0},
      {"empty data", 0x2001, {}, false, 0},
      {"another code", 3, Bytes(32, 0xFF), false, 1},
      {"the property record's own code", 0, Bytes(32, 0xFF), false, 1},
  };
  for (const Case& c : cases) {
    ChartDesc d;
    // A non-zero fill makes stray clearing visible as well as stray setting.
    std::memset(&d, 0x33, sizeof d);
    const ChartDesc before = d;
    const uint8_t* data = c.NullData ? nullptr : c.Data.data();
    EXPECT_EQ(ApplyChartPatch(&d, c.Code, static_cast<uint16_t>(c.Data.size()), data), c.Result) << c.Name;
    EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0) << c.Name;
  }
}

}  // namespace
