// What a restore costs the host: inside the sheet whose column tables are
// loaded, VwStreamSeek makes one host seek and no read (no rescan of the
// cell area); into another sheet it rescans that sheet's cell area.  Either
// way the cells after the restore are those that followed the saved
// position.  Counted with the recording host's memory file.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recording_host.h"

namespace {

using qpwtest::Bytes;
using qpwtest::Call;
using qpwtest::NotebookWriter;
using qpwtest::RecordingHost;

// Columns long enough that each spans several stream windows; a second
// sheet to read in between.
Bytes Notebook() {
  NotebookWriter w;
  w.Version().Style(0x12, 3, 0);
  for (uint8_t sheet = 0; sheet < 2; ++sheet) {
    w.SheetStart(sheet).Extent({{3, 399}});
    for (uint8_t c = 0; c < 4; ++c)
      for (uint16_t r = 0; r < 400; ++r) w.Number(c, r, sheet * 1e6 + c * 1000 + r, r % 2, sheet);
    w.CellAreaEnd();
  }
  return w.EndOfSheets().EndOfFile().data;
}

std::vector<double> Values(const RecordingHost& host) {
  std::vector<double> out;
  for (const Call& c : host.CallsOf(SO_CELLDATA)) out.push_back(qpwtest::NumberOf(qpwtest::CellOf(c)));
  return out;
}

// Stops after every `n` cells.
void ChunksOf(RecordingHost& host, uint32_t n) {
  auto count = std::make_shared<uint32_t>(0);
  host.BreakAnswer = [count, n](uint16_t code) -> uint16_t { return code != BREAK_CELL || ++*count % n == 0; };
}

TEST(RestoreCost, InsideTheLoadedSheetOneSeekAndNoRead) {
  RecordingHost host;
  host.Load(Notebook());
  ASSERT_EQ(host.Open(), VW_OK);
  ASSERT_EQ(host.Section(), VW_OK);
  ChunksOf(host, 800);
  host.Read();  // rows 0..199
  const qpwtest::SavedPosition saved = host.SavePosition();
  host.ClearCalls();
  ChunksOf(host, 40);
  host.Read();  // rows 200..209
  const std::vector<double> expected = Values(host);
  ASSERT_EQ(expected.size(), 40u);
  EXPECT_EQ(expected.front(), 200.0);

  const uint32_t seeks = host.File.Seeks, reads = host.File.Reads, tells = host.File.Tells;
  EXPECT_EQ(host.RestorePosition(saved), 0);
  EXPECT_LE(host.File.Seeks - seeks, 1u);
  EXPECT_EQ(host.File.Reads - reads, 0u);
  EXPECT_EQ(host.File.Tells - tells, 0u);

  host.ClearCalls();
  host.Read();
  EXPECT_EQ(Values(host), expected);
}

TEST(RestoreCost, IntoAnotherSheetRescansItsCellArea) {
  RecordingHost host;
  host.Load(Notebook());
  ASSERT_EQ(host.Open(), VW_OK);
  ASSERT_EQ(host.Section(), VW_OK);
  ChunksOf(host, 400);
  host.Read();  // rows 0..99 of the first sheet
  const qpwtest::SavedPosition saved = host.SavePosition();
  host.ClearCalls();
  host.Read();
  const std::vector<double> expected = Values(host);
  ASSERT_EQ(expected.size(), 400u);

  // Read the rest of this sheet and the whole second one, which loads the
  // second sheet's column tables.
  host.BreakAnswer = nullptr;
  host.Read();
  ASSERT_EQ(host.Calls.back().Args[0], BREAK_SECTION);
  ASSERT_EQ(host.Section(), VW_OK);
  host.ClearCalls();
  host.Read();
  ASSERT_EQ(host.Count(SO_CELLDATA), 1600u);
  ASSERT_EQ(host.Calls.back().Args[0], BREAK_LAST_SECTION);

  const uint32_t reads = host.File.Reads;
  EXPECT_EQ(host.RestorePosition(saved), 0);
  EXPECT_GT(host.File.Reads - reads, 2u);  // the first sheet's cell area, read again
  host.ClearCalls();
  ChunksOf(host, 400);
  host.Read();
  EXPECT_EQ(Values(host), expected);
}

}  // namespace
