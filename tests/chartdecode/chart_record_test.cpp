// The chart record input: what ReadChartRecord keeps of a record, what it
// reports, and where it leaves the stream.
#include <gtest/gtest.h>

#include <cstring>

#include "chart_fixture.h"

namespace {

using qpwtest::Bytes;
using qpwtest::NotebookWriter;

// Builds small notebooks in memory, reads them with ReadChartRecord and checks the reported code,
// length and body, and the position the next read starts from. Load must come before Read(),
// because it sets up the host and the source over its stream. The returned body points into the
// document's ChartRecBuf, so Body() copies it out before another read can replace it.
Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
  return b;
}

struct RecordFixture : ::testing::Test {
  chartdecodetest::ActiveDocument doc;
  uint16_t code = 0, length = 0;
  const uint8_t* body = nullptr;

  void Load(const Bytes& notebook) { doc.Load(notebook); }
  qpwtest::RecordingHost& host() { return *doc.host; }
  void Read(ChartRecordSource* source) { body = ReadChartRecord(source, &code, &length); }
  void Read() { Read(&doc.source); }
  Bytes Body() const { return Bytes(body, body + length); }
};

TEST_F(RecordFixture, ReportsTypeMinus730AndTheBody) {
  struct Case {
    uint16_t Type;
    uint16_t Code;
  };
  // The subtraction wraps in 16 bits: 715 - 730 = -15, reported as 0xFFF1. 8927 gives 8197, which
  // is 0x2005, a tag-list patch code.
  for (const Case c : {Case{730, 0}, Case{732, 2}, Case{715, 0xFFF1}, Case{8927, 8197}}) {
    const Bytes b = Pattern(5, static_cast<uint8_t>(c.Type));
    Load(NotebookWriter().Record(c.Type, b).Record(1, {}).data);
    Read();
    EXPECT_EQ(code, c.Code) << c.Type;
    EXPECT_EQ(body, host().Proc->Doc.ChartRecBuf);
    EXPECT_EQ(Body(), b);
    // Four header bytes and five body bytes: the stream stands at the next record.
    EXPECT_EQ(StreamTell(host().Proc->Doc.Stream), 9u);
  }
}

TEST_F(RecordFixture, Record833IsAlways75BytesLong) {
  const Bytes b = Pattern(75, 1);
  // The header states 3 bytes but 75 follow. Trusting it would make the second read start inside
  // the body instead of at record 730.
  Load(NotebookWriter().RecordStated(833, 3, b).Record(730, {7}).data);
  Read();
  EXPECT_EQ(length, 75);
  EXPECT_EQ(Body(), b);
  Read();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Body(), Bytes{7});
}

TEST_F(RecordFixture, ALongBodyKeepsItsFirst2048BytesAndIsPassedOver) {
  const Bytes b = Pattern(5000, 3);
  Load(NotebookWriter().Record(730, b).Record(731, {9, 8}).data);
  uint8_t after[sizeof(FontDesc)];
  std::memset(&host().Proc->Doc.Draw.Font, 0x5C, sizeof after);
  std::memcpy(after, &host().Proc->Doc.Draw.Font, sizeof after);
  Read();
  EXPECT_EQ(length, kChartRecBufSize);
  EXPECT_EQ(Body(), Bytes(b.begin(), b.begin() + kChartRecBufSize));
  EXPECT_EQ(std::memcmp(after, &host().Proc->Doc.Draw.Font, sizeof after), 0) << "wrote past ChartRecBuf";
  // This read succeeds only if the 2952 bytes that were not kept have been skipped.
  Read();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(Body(), (Bytes{9, 8}));
}

TEST_F(RecordFixture, ABodyCutShortByTheEndOfTheDataReportsWhatWasThere) {
  Bytes notebook = NotebookWriter().RecordStated(730, 100, Pattern(10, 4)).data;
  Load(notebook);
  Read();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Body(), Pattern(10, 4));
  Read();  // past the end: the type reads 0xFFFF
  EXPECT_EQ(code, static_cast<uint16_t>(0xFFFF - 730));
  EXPECT_EQ(length, 0);
}

TEST_F(RecordFixture, WithoutASourceNothingIsRead) {
  // Both start at values the call must replace, so leaving them untouched fails the test.
  code = 0;
  length = 7;
  Read(nullptr);
  EXPECT_EQ(body, nullptr);
  EXPECT_NE(code, 0);
  EXPECT_EQ(length, 0);
}

}  // namespace
