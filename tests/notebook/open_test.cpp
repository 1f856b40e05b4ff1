// Opening a notebook: status words, the front-record scan and what it
// leaves in the working record for the sheets and charts that follow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filter/vwproc.h"
#include "recording_host.h"
#include "stream/memory.h"

namespace {

using qpwtest::Body;
using qpwtest::Bytes;
using qpwtest::ModuleApi;
using qpwtest::NotebookWriter;
using qpwtest::RecordingHost;
namespace rec = qpwtest::rec;

// A minimal sheet, so that an open can succeed.
NotebookWriter& Sheet(NotebookWriter& w) {
  // Appends to the caller's own writer and returns that same writer, so the sheet's header lies
  // exactly where the writer's offset stood before the call.
  return w.SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 1).CellAreaEnd().EndOfFile();
}

// Takes the writer by value, so a caller that passes a named writer keeps it without the sheet.
Bytes WithSheet(NotebookWriter w) { return Sheet(w).data; }

TEST(OpenStatus, EachStatusWhereItArises) {
  struct Case {
    const char* what;
    Bytes file;
    uint16_t type;
    uint16_t status;
  };
  // The empty file shows the order of the checks: type 1429 is refused at the version, while 1420
  // takes any version and goes on until no sheet is found. In the last four cases the data runs
  // out in a different place each time, and the open must still return, with the same status.
  const Case cases[] = {
      {"empty file of type 1429", {}, VW_FILETYPE_QPW6, VW_ERR_VERSION},
      {"empty file of type 1420", {}, VW_FILETYPE_QPW, VW_ERR_NOSHEET},
      {"1429 with version 0x1001", WithSheet(NotebookWriter().Version(0x1001)), VW_FILETYPE_QPW6, VW_ERR_VERSION},
      {"1420 takes any version", WithSheet(NotebookWriter().Version(0x0777)), VW_FILETYPE_QPW, VW_OK},
      {"1429 with 0x1002", WithSheet(NotebookWriter().Version(0x1002)), VW_FILETYPE_QPW6, VW_OK},
      {"protected after graphs",
       WithSheet(NotebookWriter().Version().GraphName("g1").GraphName("g2").Protected()), VW_FILETYPE_QPW6,
       VW_ERR_PROTECTED},
      {"data ends before a sheet", NotebookWriter().Version().Font(1).data, VW_FILETYPE_QPW6, VW_ERR_NOSHEET},
      {"record length past the end",
       NotebookWriter().Version().RecordStated(300, 60000, {1, 2, 3}).data, VW_FILETYPE_QPW6, VW_ERR_NOSHEET},
      {"format text without NUL at the end",
       NotebookWriter().Version().RecordStated(rec::kCustomFormat, 40, Body().U16(1).Text("Tmm/dd/yy")).data,
       VW_FILETYPE_QPW6, VW_ERR_NOSHEET},
      {"799 whose pair never comes",
       NotebookWriter().Version().Record(rec::kEndOfChart, Body().Zeros(30)).RawBytes({0x24, 0x24, 0x05}).data,
       VW_FILETYPE_QPW6, VW_ERR_NOSHEET},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    host.Load(c.file);
    EXPECT_EQ(host.Open(c.type), c.status) << c.what;
    EXPECT_EQ(host.UserWordErrors, 0);
  }
}

TEST(OpenStatus, EveryEndOfSheetsRecordBeforeASheetGivesNoSheet) {
  for (uint16_t type : {401, 403, 404, 405, 406, 407, 409, 412, 414}) {
    RecordingHost host;
    // A complete sheet follows the record, so no-sheet can only come from the scan stopping at the
    // record itself.
    host.Load(WithSheet(NotebookWriter().Version().EndOfSheets(type)));
    EXPECT_EQ(host.Open(), VW_ERR_NOSHEET) << type;
  }
  for (uint16_t type : {402, 408, 410, 411, 413, 415}) {  // neighbours are ordinary records
    RecordingHost host;
    host.Load(WithSheet(NotebookWriter().Version().EndOfSheets(type)));
    EXPECT_EQ(host.Open(), VW_OK) << type;
  }
}

TEST(OpenStatus, FileInfoIsFilledEvenWhenRefused) {
  struct Case {
    uint16_t type;
    const char* name;
  };
  for (const Case c : {Case{VW_FILETYPE_QPW, "Quattro Pro for Windows"},
                       Case{VW_FILETYPE_QPW6, "Quattro Pro 6.0 for Windows"}}) {
    RecordingHost host;
    // Both types are refused, but not at the same point: 1429 already fails on version 0x0001,
    // while 1420 accepts it and fails on what comes after. The file info must be filled in by then
    // in either case.
    host.Load(NotebookWriter().Version(0x0001).Protected().data);
    EXPECT_NE(host.Open(c.type), VW_OK);
    EXPECT_EQ(host.Info.Size, 121);
    EXPECT_EQ(host.Info.Version, 3);
    EXPECT_STREQ(host.Info.TypeName, c.name);
  }
}

// The offset of the first sheet's header in a file built by `w` then Sheet().
uint32_t OpenAndTell(RecordingHost& host, NotebookWriter w, uint32_t* sheetOffset) {
  *sheetOffset = w.Offset();
  // The offset had to be taken before this line, because w is moved from here.
  host.Load(WithSheet(std::move(w)));
  const uint16_t status = host.Open();
  EXPECT_EQ(status, VW_OK);
  host.Tell();
  VwSaveData save{};
  host.Api.Get<VwGetDataFn>(VW_RTN_GETDATA)(&save, host.Proc);
  return save.ResumePos;
}

TEST(OpenScan, StopsOnTheFirstSheetHeader) {
  RecordingHost host(ModuleApi::Linked());
  uint32_t sheet = 0;
  EXPECT_EQ(OpenAndTell(host, NotebookWriter().Version().Font(1).Style(0, 0, 1), &sheet), sheet);
  // Reads the type word from the stream itself, which shows that the stream, and not just the
  // saved position, stands on the header. It moves the stream two bytes on, so it has to come
  // after the position check.
  EXPECT_EQ(StreamGetWord(host.Stream), rec::kSheetStart);
  EXPECT_EQ(host.Proc->Section.SectionKind, SECTION_SHEET);
  EXPECT_EQ(host.Proc->Doc.Sheet.LoadedSheet, kNoSheetLoaded);
}

TEST(OpenScan, Record833AlwaysPassesOverSeventyFiveBytes) {
  NotebookWriter w;
  // The stated length is 10 but 75 bytes follow. With the header at 6, going by the length would
  // land at 20, among the zeros; the fixed 75 bytes lead to 85, where the sheet starts.
  w.Version().RecordStated(rec::kFixed75, 10, Body().Zeros(75));
  RecordingHost host;
  uint32_t sheet = 0;
  EXPECT_EQ(OpenAndTell(host, w, &sheet), sheet);
}

TEST(OpenScan, EndOfChartSearchForTheFollowingRecord) {
  // 0x24 0x24 0x03 does not end the search at the second 0x24, nor does a
  // pair whose length is 48; a pair with length 16 does.
  NotebookWriter w;
  // Type 804 is 0x0324, stored low byte first, so the search looks for the bytes 0x24 0x03
  // followed by a length it accepts.
  w.Version().Record(rec::kEndOfChart, Body().Zeros(6));
  // These bytes lie at 16 to 27. Ending at the pair at 18 would take 0x10 as the length and land
  // at 38, inside the 0x24 filler, instead of on the sheet at 48.
  w.RawBytes({0x11, 0x24, 0x24, 0x03, 0x10, 0x00, 0x77, 0x24, 0x03, 0x30, 0x00, 0x55});
  w.RawBytes({0x24, 0x03, 0x10, 0x00});
  w.RawBytes(Bytes(16, 0x24));  // the 804 body, passed over by its length
  RecordingHost host;
  uint32_t sheet = 0;
  EXPECT_EQ(OpenAndTell(host, w, &sheet), sheet);

  // Lengths 0 and 32 end it too.
  for (uint16_t len : {0, 32}) {
    NotebookWriter v;
    v.Version().Record(rec::kEndOfChart, {}).RawBytes({0x24, 0x03, static_cast<uint8_t>(len), 0});
    v.RawBytes(Bytes(len, 0));
    RecordingHost h;
    EXPECT_EQ(OpenAndTell(h, v, &sheet), sheet) << len;
  }
}

TEST(OpenScan, StyleAndFontRecords) {
  NotebookWriter w;
  w.Version();
  const uint32_t firstStyle = w.Offset();
  w.Style(0x21, 1, 1).Style(0x31, 3, 2);
  // The expected values follow from the bits: the low three are kept as they are and 0x20 becomes
  // 8. So 0x27 gives 7 + 8 = 15, 0x20 alone gives 8, and 0xD8 has none of these bits and gives 0.
  for (uint8_t attr : {0x27, 0x07, 0x20, 0xD8}) w.Font(attr);
  // Brings the fonts to 130, two more than the table keeps; the extra ones must be passed over
  // without hiding the sheet.
  for (int i = 4; i < 130; ++i) w.Font(0x01);
  RecordingHost host(ModuleApi::Linked());
  uint32_t sheet = 0;
  OpenAndTell(host, w, &sheet);
  const NotebookState& d = host.Proc->Doc.Notebook;
  EXPECT_EQ(d.StyleRecStart, firstStyle);
  EXPECT_EQ(d.FontCount, 128);
  EXPECT_EQ(d.FontTable[0], 15);
  EXPECT_EQ(d.FontTable[1], 7);
  EXPECT_EQ(d.FontTable[2], 8);
  EXPECT_EQ(d.FontTable[3], 0);
  EXPECT_EQ(d.FontTable[127], 1);
}

TEST(OpenScan, FontRecordIsLeftAtTheEndOfItsBodyWhateverItHolds) {
  NotebookWriter w;
  // The attribute is the third byte of the body. The first record has 40 bytes after it, the
  // second ends before it, and both still count as fonts. Only the stated length leads to the next
  // header in both cases.
  w.Version().Record(rec::kFont, Body().U16(200).U8(0x02).Zeros(40)).Record(rec::kFont, Body().U16(1));
  RecordingHost host(ModuleApi::Linked());
  uint32_t sheet = 0;
  EXPECT_EQ(OpenAndTell(host, w, &sheet), sheet);
  EXPECT_EQ(host.Proc->Doc.Notebook.FontCount, 2);
  EXPECT_EQ(host.Proc->Doc.Notebook.FontTable[0], 2);
}

TEST(OpenGraphs, ActiveGraphPlaceholderAndTableGrowth) {
  NotebookWriter w;
  w.Version();
  w.GraphName("<Active Graph>", true);   // the placeholder: not recorded
  std::vector<uint32_t> offsets;
  offsets.push_back(w.Offset());
  w.GraphName("<Active Graph>", false);  // 14 bytes: a graph
  for (int i = 1; i < 129; ++i) {
    offsets.push_back(w.Offset());
    w.GraphName("Graph" + std::to_string(i));
  }
  RecordingHost host(ModuleApi::Linked());
  uint32_t sheet = 0;
  OpenAndTell(host, w, &sheet);
  // One graph from the unterminated name and 128 from the loop, which is past the first capacity
  // of 128. Comparing all the offsets shows that the entries made before the growth were carried
  // over.
  ASSERT_EQ(host.Proc->Save.GraphCount, 129);
  EXPECT_EQ(host.Proc->Doc.Notebook.GraphTableCapacity, 256);
  for (size_t i = 0; i < offsets.size(); ++i) EXPECT_EQ(host.Proc->Doc.Notebook.GraphTable[i], offsets[i]) << i;
  host.Close();
  EXPECT_EQ(host.Proc->Doc.Notebook.GraphTable, nullptr);
  host.Close();  // a second close does nothing
}

TEST(OpenGraphs, GrowthHappensWhenTheCountReachesTheCapacity) {
  NotebookWriter w;
  w.Version();
  for (int i = 0; i < 127; ++i) w.GraphName("g");
  RecordingHost host(ModuleApi::Linked());
  uint32_t sheet = 0;
  OpenAndTell(host, w, &sheet);
  // With 127 graphs one slot is still free. The 128th fits as well, but it makes the count equal
  // to the capacity, and the table doubles at once rather than when a 129th arrives.
  EXPECT_EQ(host.Proc->Doc.Notebook.GraphTableCapacity, 128);
  NotebookWriter v;
  v.Version();
  for (int i = 0; i < 128; ++i) v.GraphName("g");
  RecordingHost h(ModuleApi::Linked());
  OpenAndTell(h, v, &sheet);
  EXPECT_EQ(h.Proc->Doc.Notebook.GraphTableCapacity, 256);
}

TEST(OpenGraphs, NoMemoryForTheTableLeavesNoTable) {
  for (int32_t failAfter : {0, 1}) {  // the first allocation, or the growth at 128
    NotebookWriter w;
    w.Version();
    for (int i = 0; i < 130; ++i) w.GraphName("g");
    RecordingHost host(ModuleApi::Linked());
    host.Load(WithSheet(w));
    // The value is the number of allocations that still succeed: 0 fails the first table, 1 lets
    // it through and fails the growth. It is global, so it is set after Load() and put back to -1
    // right after Open(), before anything else allocates.
    gMemFailAfter = failAfter;
    const uint16_t status = host.Open();
    gMemFailAfter = -1;
    EXPECT_EQ(status, VW_ERR_NOMEM) << failAfter;
    // In the second round a table of 128 entries already existed; it must not stay behind half
    // filled.
    EXPECT_EQ(host.Proc->Doc.Notebook.GraphTable, nullptr);
  }
}

TEST(OpenGraphs, CountStopsAtItsLargestValue) {
  NotebookWriter w;
  w.Version();
  // 33 more than the count can reach. The surplus must neither wrap the count nor stop the scan,
  // since OpenAndTell() still expects a successful open.
  for (int i = 0; i < 32800; ++i) w.Record(rec::kGraphName, {});  // empty names are graphs too
  RecordingHost host(ModuleApi::Linked());
  uint32_t sheet = 0;
  OpenAndTell(host, w, &sheet);
  EXPECT_EQ(host.Proc->Save.GraphCount, 32767);
  // The version record takes 6 bytes and each empty graph record is a 4-byte header, so entry i
  // lies at 6 + 4 * i; the last one kept, 32766, is at 131070.
  EXPECT_EQ(host.Proc->Doc.Notebook.GraphTable[32766], 6u + 4u * 32766u);
}

TEST(OpenScan, ReopeningTheSameRecordStartsAfresh) {
  NotebookWriter w;
  w.Version().GraphName("g").Font(0x01).CustomFormat(1, "N0.00");
  const Bytes file = WithSheet(w);
  RecordingHost host(ModuleApi::Linked());
  host.Load(file);
  ASSERT_EQ(host.Open(), VW_OK);
  // The first open left the stream on the sheet header, so it has to go back to the start before
  // the second can see the front records.
  ASSERT_EQ(StreamSeek(host.Stream, 0, kSeekSet), 0);
  ASSERT_EQ(host.Open(), VW_OK);
  // The file holds one record of each kind; a count of 2 would mean that the second open added to
  // what the first had left.
  EXPECT_EQ(host.Proc->Save.GraphCount, 1);
  EXPECT_EQ(host.Proc->Doc.Notebook.FontCount, 1);
  EXPECT_EQ(host.Proc->Doc.Notebook.NumFormatCount, 1);
}

}  // namespace
