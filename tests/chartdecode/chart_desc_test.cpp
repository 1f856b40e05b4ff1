// From a property record to a chart description: the defaults an all-zero
// record decodes to, the three words kept out of the combination, the
// conversion of values set in the image, and what leaves the description
// untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chart_fixture.h"
#include "chart_image.h"
#include "chartdecode/chart_defaults.h"
#include "lzw_encoder.h"
#include "stream/memory.h"

namespace {

using qpwtest::Bytes;
using qpwtest::ChartImageBuilder;
using qpwtest::NotebookWriter;

struct DecodeFixture : ::testing::Test {
  chartdecodetest::ActiveDocument doc;
  ChartDesc desc{};

  // Decodes the first record of `notebook` into `desc`.
  void Decode(const Bytes& notebook) {
    doc.Load(notebook);
    // The return is 0 even when nothing was decoded, as the last test shows, so only the contents
    // of the description tell the outcome.
    EXPECT_EQ(DecodeChartDesc(&desc, &ReadChartRecord, &doc.source), 0);
  }
  static Bytes Record730(const Bytes& body) { return NotebookWriter().Record(730, body).data; }
};

// Makes the comparison go by characters; EXPECT_EQ on two char pointers would compare addresses.
std::string Str(const char* s) { return std::string(s); }

void ExpectDefaultDesc(const ChartDesc& d, const char* name) {
  SCOPED_TRACE(name);
  // The default image itself holds 20 in its format word.
  EXPECT_EQ(d.DescVersion, 21);
  EXPECT_EQ(d.TypeCode, 1u);
  EXPECT_EQ(d.Axis[0].Step, 1.0);
  EXPECT_EQ(d.Axis[0].Minor, 1.0);
  EXPECT_EQ(d.Axis[0].High, 0.0);
  EXPECT_EQ(d.Axis[0].Flags, 1u);  // shown
  EXPECT_EQ(d.Axis[1].Flags, 0u);
  EXPECT_EQ(d.Axis[0].AxisFlags, 0x3Fu);
  // The second axis has bits 0x100 and 0x200 on top of the common 0x3F, and it keeps them whatever
  // the image says.
  EXPECT_EQ(d.Axis[1].AxisFlags, 0x33Fu);
  EXPECT_EQ(d.Axis[2].AxisFlags, 0x3Fu);
  EXPECT_EQ(d.Axis[2].ByteC, 5);
  EXPECT_EQ(d.Axis[1].Dword1, 2u);
  EXPECT_EQ(d.Axis[0].Ticks[3][0], 5);
  EXPECT_EQ(d.Axis[2].Font.Size, 8);
  EXPECT_EQ(Str(d.Axis[2].Font.Face), "Helv");
  EXPECT_EQ(d.BackBox.Rect[2], 100);
  EXPECT_EQ(d.BackBox.Flags, 2);
  EXPECT_EQ(d.BackBox.Fill.Colour, 0x00FF0000u);
  const int16_t titleRect[4] = {55, 12, 55, 12};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.Text[0].Rect[i], titleRect[i]) << i;
  EXPECT_EQ(d.Text[0].Flags, 2);
  EXPECT_EQ(d.Text[1].Rect[1], 10);
  // Bit 0 says that the title is given. The x-axis title is given by default, hence 3, while the
  // main title has only bit 1.
  EXPECT_EQ(d.Text[2].Flags, 3);
  EXPECT_EQ(d.Text[4].Flags, 2);
  EXPECT_EQ(d.Text[3].Text[0], 0);
  EXPECT_EQ(d.Frame.Fill.Pattern, 1);
  EXPECT_EQ(d.Frame.Word20, 1);
  EXPECT_EQ(d.Pie.LabelMode, 2);
  EXPECT_EQ(d.Pie.Word84, 1);
  EXPECT_EQ(d.Pie.Entries[1], 255);
  EXPECT_EQ(d.Plot.Flags, 3);
  EXPECT_EQ(d.Plot.Flags2, 0x1F);
  EXPECT_EQ(d.Plot.Fill.Colour2, 0x00FF0000u);
  EXPECT_EQ(d.Legend.Flags, 2);
  EXPECT_EQ(d.Legend.Shown, 1);
  EXPECT_EQ(d.Legend.Word90, 6);
  EXPECT_EQ(d.Legend.Font.Size, 8);
  EXPECT_EQ(d.View.Byte0, 141);
  EXPECT_EQ(d.View.Byte8, 5);
  EXPECT_EQ(d.View.Five, 5);
  EXPECT_EQ(d.Walls.Flags, 7);
  EXPECT_EQ(d.Walls.Word66, 60);
  EXPECT_EQ(d.Walls.Fill[1].Colour, 0x00C8FFFFu);
  EXPECT_EQ(d.Projection.Float0, 1.0f);
  // The field is compared through a signed cast because its bits are 0xFC18, which would read as
  // 64536 unsigned.
  EXPECT_EQ(static_cast<int16_t>(d.Projection.Word8), -1000);
  EXPECT_EQ(d.Projection.Double30, 1.0);
  EXPECT_EQ(d.Projection.Word92, 1660);
  EXPECT_EQ(d.Projection.Flags, 1);
  EXPECT_EQ(d.Misc.Bytes[0], 1);
  EXPECT_EQ(d.Misc.Bytes[1], 2);
  EXPECT_EQ(d.MarkerFont.Present, 0);
  EXPECT_EQ(d.MarkerFont.Value50, 34u);
  EXPECT_EQ(d.MarkerFont.Byte54, 5);
  // The fill colours repeat every four series, so series 5 takes the second one, 0x0000FF00.
  constexpr uint32_t kColours[4] = {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0x0000FFFFu};
  for (int n = 0; n < 16; ++n) {
    const SeriesDesc& s = d.Series[n];
    EXPECT_EQ(s.Fill.Colour, kColours[n % 4]) << n;
    EXPECT_EQ(s.Fill.Colour2, 0x00FFFFFFu) << n;
    EXPECT_EQ(s.Line[1], 1) << n;
    EXPECT_EQ(s.MarkerAux, 10) << n;
    // Past the three kept words the default words come early: the last
    // three series take the zero words before the run of 3s.
    EXPECT_EQ(s.Last, n < 3 ? 0 : 3) << n;
  }
}

TEST_F(DecodeFixture, AnAllZeroRecordGivesTheDefaults) {
  struct Case {
    const char* Name;
    Bytes Body;
  };
  const Case cases[] = {
      {"a compressed all-zero image", qpwtest::LzwEncode(Bytes(kChartImageSize, 0))},
      {"zero bytes", Bytes(64, 0)},
      {"an empty body", {}},
  };
  ChartDesc first{};
  for (const Case& c : cases) {
    // Cleared before each case so that no value from the case before can pass for a decoded one.
    desc = ChartDesc{};
    Decode(Record730(c.Body));
    ExpectDefaultDesc(desc, c.Name);
    if (&c == &cases[0]) first = desc;
    // Comparing the whole structure also covers the fields that ExpectDefaultDesc does not list.
    // The first case serves as the reference for the other two.
    EXPECT_EQ(std::memcmp(&desc, &first, sizeof desc), 0) << c.Name;
  }
}

TEST(CombineChartImage, ThreeWordsKeepTheirValueAndShiftTheDefaultsAfterThem) {
  Bytes defaults(kChartImageSize);
  BuildChartDefaults(defaults.data());
  Bytes image(kChartImageSize, 0);
  // These three words get a value of their own so that keeping them can be told from filling them
  // with a default.
  for (uint32_t j : {2197u, 2205u, 2227u}) {
    image[2 * j] = 0x34;
    image[2 * j + 1] = 0x12;
  }
  CombineChartImage(image.data(), defaults.data());
  auto word = [](const Bytes& b, uint32_t j) { return static_cast<uint16_t>(b[2 * j] | (b[2 * j + 1] << 8)); };
  struct Case {
    uint32_t ImageWord;
    int DefaultWord;  // -1: the stored 0x1234 is kept
  };
  // Each kept word uses up no default, so the distance grows by one after it: 2198 takes 2197,
  // 2206 takes 2204 and 2228 takes 2225. The rows on both sides of each kept word pin the places
  // where the distance changes.
  const Case cases[] = {{0, 0},       {1098, 1098}, {2196, 2196}, {2197, -1},   {2198, 2197},
                        {2204, 2203}, {2205, -1},   {2206, 2204}, {2226, 2224}, {2227, -1},
                        {2228, 2225}, {2333, 2330}, {2336, 2333}, {2348, 2345}};
  for (const Case& c : cases) {
    const uint16_t expected = c.DefaultWord < 0 ? 0x1234 : word(defaults, static_cast<uint32_t>(c.DefaultWord));
    EXPECT_EQ(word(image, c.ImageWord), expected) << "image word " << c.ImageWord;
  }
  // The test builder pairs the words the same way.
  for (const Case& c : cases) EXPECT_EQ(ChartImageBuilder::DefaultWordFor(c.ImageWord), c.DefaultWord);
}

TEST_F(DecodeFixture, ValuesSetInTheImageReachTheirFields) {
  const std::string title40 = "Quarterly revenue by region and product";  // 39 characters
  // Guards the length that the title case relies on: with its NUL the text fills 40 bytes, and
  // with "!" in place of the NUL it fills them without a terminator.
  ASSERT_EQ(title40.size() + 1, 40u);
  ChartImageBuilder img;
  // The builder takes the values wanted after the defaults are combined, so writing 0 really turns
  // off a default of 1, as at 1338. Series offsets include the stride: series 3 has its marker at
  // 2458 + 3 × 4, its fill at 2522 + 3 × 20 and its line at 2842 + 3 × 8.
  img.U16(2, 6)                                             // chart type
      .U16(1914, 0x1111).U16(1918, 0x3333)                  // the three extra words
      .F64(8 + 6, 250.5).F64(8 + 14, -10.0).F64(8 + 22, 25.0)
      .U16(8 + 4, 0)                                        // axis 1: no automatic scale
      .U16(8 + 246, 1).U16(8 + 248, 1)                      // forced clear on the first axis
      .U16(260 + 246, 0).U16(260 + 248, 0)                  // forced set on the second
      .U16(512 + 246, 1)                                    // kept on the third
      .U16(8 + 194, 0xFFF6).U16(8 + 200, 300)               // axis rectangle
      .U8(8 + 46, 0x21).U16(8 + 48, 0x4321)
      .U16(1054, 1)                                         // title position flag: never given
      .Text(1054 + 16, title40 + "!")                       // 40 characters, no NUL
      .Text(1196 + 16, std::string("Sales\0", 6))
      .U16(1338, 0)
      .U16(1952 + 4, 40).U16(1952 + 18, 0)                  // plot rectangle, Flags2 bit 3
      .U8(1994 + 62, 3).U16(1994 + 12, 0)                   // legend placement, hidden
      .U16(2110 + 82, 7)                                    // pie label mode
      .U16(2230 + 2, 0x10)                                  // walls: only bit 0 counts
      .U16(2400, 0xBEEF)
      .U16(2402, 1)                                         // marker font present
      .U16(2458 + 12, 7)                                    // series 3 marker
      .U32(2522 + 60 + 2, 0x00123456u)                      // series 3 fill colour
      .U16(2842 + 24, 2)                                    // series 3 line style
      .U16(4570 + 12, 1).U16(4570 + 14, 2).U16(4570 + 16, 0x1FF)  // series 2 words
      .U16(4666 + 6, 9);                                    // series 3 last byte
  Decode(img.PropertyRecord());

  EXPECT_EQ(desc.TypeCode, 6u);
  EXPECT_EQ(desc.ExtraWords[0], 0x1111);
  EXPECT_EQ(desc.ExtraWords[2], 0x3333);
  const AxisDesc& y = desc.Axis[0];
  EXPECT_EQ(y.High, 250.5);
  EXPECT_EQ(y.Low, -10.0);
  EXPECT_EQ(y.Step, 25.0);
  // Clearing the automatic scale drops bit 0 from 0x3F. The words at 246 and 248 were set to 1 as
  // well, yet bits 0x100 and 0x200 stay off on this axis.
  EXPECT_EQ(y.AxisFlags, 0x3Eu);
  EXPECT_EQ(desc.Axis[1].AxisFlags, 0x33Fu);
  // Only the third axis follows the image here: the 1 at 246 adds 0x100 to 0x3F.
  EXPECT_EQ(desc.Axis[2].AxisFlags, 0x13Fu);
  // The rectangle words are signed: 0xFFF6 is -10.
  EXPECT_EQ(y.Rect[0], -10);
  EXPECT_EQ(y.Rect[3], 300);
  EXPECT_EQ(y.ByteA, 0x21);
  EXPECT_EQ(y.WordA, 0x4321);
  EXPECT_EQ(desc.Text[0].Flags, 2);
  // Only 38 characters of the unterminated 40 arrive, so the last letter of the title is lost
  // along with the "!".
  EXPECT_EQ(Str(desc.Text[0].Text), title40.substr(0, 38));
  EXPECT_EQ(Str(desc.Text[1].Text), "Sales");
  EXPECT_EQ(desc.Text[2].Flags, 2);
  EXPECT_EQ(desc.Plot.Rect[0], 40);
  // The default 0x1F without bit 3 (0x08).
  EXPECT_EQ(desc.Plot.Flags2, 0x17);
  // The placement is converted and not copied: the image holds 3.
  EXPECT_EQ(desc.Legend.Placement, 1);
  EXPECT_EQ(desc.Legend.Shown, 0);
  EXPECT_EQ(desc.Pie.LabelMode, 7);
  // The word 0x10 has bit 0 clear, so bit 1 of the default flags 7 drops out.
  EXPECT_EQ(desc.Walls.Flags, 5);
  EXPECT_EQ(desc.Misc.Word, 0xBEEF);
  EXPECT_EQ(desc.MarkerFont.Present, 1);
  EXPECT_EQ(desc.Series[3].Marker, 7);
  EXPECT_EQ(desc.Series[3].Fill.Colour, 0x00123456u);
  EXPECT_EQ(desc.Series[3].Line[0], 2);
  EXPECT_EQ(desc.Series[2].Bytes[0], 1);
  EXPECT_EQ(desc.Series[2].Bytes[1], 2);
  // Only the low byte of the stored 0x1FF is kept.
  EXPECT_EQ(desc.Series[2].Bytes[2], 0xFF);
  EXPECT_EQ(desc.Series[3].Last, 9);
  // The neighbour still has its default, which shows that the write at 4666 + 6 reached series 3
  // alone.
  EXPECT_EQ(desc.Series[4].Last, 3);
}

TEST_F(DecodeFixture, AStreamThatEndsEarlyLeavesTheRestAtItsDefaults) {
  ChartImageBuilder img;
  // One value near the start of the image and one near its end, so that the cut falls between
  // them: the type is the third byte and arrives, while the 9 for series 15 is lost and its
  // default 3 stands.
  img.U16(2, 6).U16(4666 + 30, 9);
  const Bytes stream = img.Stream();
  // The clear code and the first three codes: stored bytes 0, 0, 7.
  Decode(Record730(Bytes(stream.begin(), stream.begin() + 5)));
  EXPECT_EQ(desc.TypeCode, 6u);
  EXPECT_EQ(desc.Series[15].Last, 3);
  EXPECT_EQ(desc.View.Byte0, 141);
}

TEST_F(DecodeFixture, NothingChangesWithoutAPropertyRecordOrMemory) {
  const Bytes property = ChartImageBuilder().PropertyRecord();
  struct Case {
    const char* Name;
    Bytes Notebook;
    int32_t FailAfter;
    bool Active;
  };
  // FailAfter 0 makes the first allocation fail, and -1 lets them all succeed.
  const Case cases[] = {
      {"another record type", NotebookWriter().Record(731, Bytes(40, 0)).data, -1, true},
      {"no memory for the work block", property, 0, true},
      {"no record source", property, -1, false},
      {"the data have ended", {}, -1, true},
  };
  for (const Case& c : cases) {
    // The pattern is not zero, so clearing the description would be noticed as well as filling it.
    std::memset(&desc, 0x77, sizeof desc);
    ChartDesc before = desc;
    doc.Load(c.Notebook);
    // Set only after the notebook is loaded, so the failure hits the decoder and not the setup,
    // and lifted right after the call so that it cannot reach the next case.
    gMemFailAfter = c.FailAfter;
    EXPECT_EQ(DecodeChartDesc(&desc, &ReadChartRecord, c.Active ? &doc.source : nullptr), 0) << c.Name;
    gMemFailAfter = -1;
    EXPECT_EQ(std::memcmp(&desc, &before, sizeof desc), 0) << c.Name;
  }
}

}  // namespace
