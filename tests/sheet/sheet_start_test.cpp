// Sheet section start: the header records (name, widths, extent, long
// records), the columns announced, where the cell area and each column's
// first cell are found, and a header that the data ends in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cell_trace.h"
#include "filter/vwproc.h"
#include "notebook_writer.h"
#include "recording_host.h"
#include "sheet/sheet_start.h"

namespace {

using qpwtest::Body;
using qpwtest::Bytes;
using qpwtest::ModuleApi;
using qpwtest::NotebookWriter;
using qpwtest::RecordingHost;
using sheettest::Lines;
namespace rec = qpwtest::rec;

using SheetWriter = std::function<void(NotebookWriter&)>;

// Puts a version record before the sheets and an end-of-file record after them. The tests that
// need the data to stop inside a header fill a NotebookWriter themselves, since a book made here
// is closed.
Bytes Book(const SheetWriter& sheets) {
  NotebookWriter w;
  w.Version();
  sheets(w);
  w.EndOfFile();
  return w.data;
}

// What one section start sends, from the section type to the date base.
Lines SectionLines(RecordingHost& host, uint16_t* status = nullptr) {
  // What Open sends is cleared before Section runs, so the returned lines begin with the section's
  // own calls.
  EXPECT_EQ(host.Open(), 0);
  host.ClearCalls();
  const uint16_t s = host.Section();
  if (status != nullptr) *status = s;
  EXPECT_EQ(host.UserWordErrors, 0);
  return sheettest::Trace(host.Calls);
}

// Letters count as digits 1 to 26 with no zero digit, so the text gets longer at 26 (AA) and at
// 702 (AAA). For 32767, AVLH gives 1*17576 + 22*676 + 12*26 + 8 = 32768, one more than the number
// because column 0 is A. A negative number gives an empty text and length 0.
TEST(ColumnLetters, LettersOfColumnNumbers) {
  struct Case {
    int16_t n;
    const char* letters;
  };
  for (const Case c : {Case{0, "A"}, Case{25, "Z"}, Case{26, "AA"}, Case{27, "AB"}, Case{52, "BA"},
                       Case{255, "IV"}, Case{701, "ZZ"}, Case{702, "AAA"}, Case{32767, "AVLH"},
                       Case{-1, ""}, Case{-32768, ""}}) {
    char out[8];
    // With the buffer full of x, a terminator that was not written shows as extra letters. For the
    // negative numbers the NUL is the one thing expected in it.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(ColumnLetters(c.n, out), static_cast<int>(std::strlen(c.letters))) << c.n;
    EXPECT_STREQ(out, c.letters) << c.n;
  }
}

// A start record sets a default name from its sheet number, and a name record that is not empty
// replaces it. Whichever comes later in the header holds, so a second start record throws away a
// name already read.
TEST(SheetHeader, NameComesFromTheLaterOfStartAndNameRecords) {
  struct Case {
    const char* what;
    SheetWriter header;
    std::string name;
  };
  // Longer than a name may be: the first 19 characters, A to S, are kept and the rest is dropped.
  const std::string long25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  const std::vector<Case> cases = {
      {"sheet 0", [](NotebookWriter& w) { w.SheetStart(0); }, "Sheet A"},
      {"sheet 26", [](NotebookWriter& w) { w.SheetStart(26); }, "Sheet AA"},
      {"sheet 27", [](NotebookWriter& w) { w.SheetStart(27); }, "Sheet AB"},
      {"named", [](NotebookWriter& w) { w.SheetStart(3).SheetName("Budget"); }, "Budget"},
      {"25 characters", [&](NotebookWriter& w) { w.SheetStart(0).SheetName(long25); }, long25.substr(0, 19)},
      {"no NUL in the body",
       [](NotebookWriter& w) { w.SheetStart(0).Record(rec::kSheetName, Body().Text("Q1")); }, "Q1"},
      {"empty name record keeps the default",
       [](NotebookWriter& w) { w.SheetStart(1).Record(rec::kSheetName, {}); }, "Sheet B"},
      {"start after name",
       [](NotebookWriter& w) { w.SheetStart(0).SheetName("Old").Record(rec::kSheetStart, Body().U8(2)); },
       "Sheet C"},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    // Each header is closed the same way, with one column and an empty cell area, so the expected
    // trace differs between cases in the name alone.
    host.Load(Book([&](NotebookWriter& w) {
      c.header(w);
      w.Extent({{0, 0}}).CellAreaEnd();
    }));
    // Starts at a value other than 0, so the 0 checked below has to come from the section call.
    uint16_t status = 1;
    const Lines lines = SectionLines(host, &status);
    EXPECT_EQ(status, 0) << c.what;
    EXPECT_EQ(lines, (Lines{"S1", "name " + c.name, "cols", "C:A=9", "/cols", "date 2415019"})) << c.what;
  }
}

// A width is sent in units of 144, rounded to the nearest: 1440 + 71 = 1511 is 10.49 units and
// gives 10, while 1512 is exactly 10.5 and gives 11. A column without a usable record takes the
// default width, which is 9 when no record sets it.
TEST(SheetHeader, ColumnWidthsFollowTheChainOfWidthRecords) {
  struct Case {
    const char* what;
    SheetWriter widths;
    uint16_t lastCol;
    std::vector<uint32_t> expected;
  };
  // Column records count as long as they follow one another with rising columns. In "columns 3
  // then 1" the record for column 1 comes too late and that column stays at 9. In the broken chain
  // the default record between the two ends it, so column 1 gets 1440 / 144 = 10 and not 30.
  const std::vector<Case> cases = {
      {"no width records", [](NotebookWriter&) {}, 2, {9, 9, 9}},
      {"default 1440", [](NotebookWriter& w) { w.DefaultWidth(1440); }, 0, {10}},
      {"default 1440 + 71", [](NotebookWriter& w) { w.DefaultWidth(1440 + 71); }, 0, {10}},
      {"default 1440 + 72", [](NotebookWriter& w) { w.DefaultWidth(1440 + 72); }, 0, {11}},
      {"columns 1 and 3",
       [](NotebookWriter& w) { w.DefaultWidth(1440).ColumnWidth(1, 2880).ColumnWidth(3, 4320); }, 3,
       {10, 20, 10, 30}},
      {"columns 3 then 1", [](NotebookWriter& w) { w.ColumnWidth(3, 2880).ColumnWidth(1, 4320); }, 3,
       {9, 9, 9, 20}},
      {"top bits ignored", [](NotebookWriter& w) { w.ColumnWidth(0, 0x4000 + 1440); }, 1, {10, 9}},
      {"chain broken by another record",
       [](NotebookWriter& w) { w.ColumnWidth(0, 2880).DefaultWidth(1440).ColumnWidth(1, 4320); }, 1, {20, 10}},
      {"width for a column past the last", [](NotebookWriter& w) { w.ColumnWidth(5, 2880); }, 1, {9, 9}},
  };
  for (const Case& c : cases) {
    RecordingHost host;
    host.Load(Book([&](NotebookWriter& w) {
      w.SheetStart(0);
      c.widths(w);
      w.Extent({{c.lastCol, 0}}).CellAreaEnd();
    }));
    SectionLines(host);
    std::vector<uint32_t> widths;
    for (const auto& col : host.CallsOf(SO_COLUMN)) {
      EXPECT_EQ(col.Args[0], 48u);
      widths.push_back(col.Args[1]);
    }
    EXPECT_EQ(widths, c.expected) << c.what;
  }
}

// The last column and the last row are each the highest over all entries and may come from
// different ones: {3, 10}, {1, 20}, {2, 5} give column 3 and 20 + 1 = 21 rows. A column beyond the
// tables is held at 255. With no entries the row count is 0, yet column 0 is still announced.
TEST(SheetHeader, ExtentGivesLastColumnAndRowCount) {
  struct Case {
    const char* what;
    Bytes extentBody;
    uint16_t lastCol, rowCount;
  };
  const auto entries = [](std::vector<std::pair<uint16_t, uint16_t>> e, size_t extra = 0) {
    Body b;
    // An entry is three words, of which the middle one is not used. Its 0xEEEE would show up as a
    // huge column or row if the reader took the wrong word.
    for (auto [col, row] : e) b.U16(col).U16(0xEEEE).U16(row);
    b.Zeros(extra);
    return b.bytes();
  };
  const std::vector<Case> cases = {
      {"no entries", {}, 0, 0},
      {"highest of each", entries({{3, 10}, {1, 20}, {2, 5}}), 3, 21},
      {"leftover bytes skipped", entries({{4, 1}}, 5), 4, 2},
      {"column past the tables", entries({{300, 0}}), 255, 1},
  };
  for (const Case& c : cases) {
    // The checks below look into the Proc state as well as the calls, which is why this host is
    // made with ModuleApi::Linked().
    RecordingHost host(ModuleApi::Linked());
    host.Load(Book([&](NotebookWriter& w) {
      w.SheetStart(0).Record(rec::kExtent, c.extentBody).CellAreaEnd();
    }));
    SectionLines(host);
    EXPECT_EQ(host.Proc->Save.LastCol, c.lastCol) << c.what;
    EXPECT_EQ(host.Proc->Save.RowCount, c.rowCount) << c.what;
    const auto cols = host.CallsOf(SO_COLUMN);
    ASSERT_EQ(cols.size(), c.lastCol + 1u) << c.what;
    char letters[8];
    ColumnLetters(static_cast<int16_t>(c.lastCol), letters);
    EXPECT_EQ(cols.back().Text, letters);
  }
}

TEST(SheetHeader, LongRecordIsPassedByProbingForTheRecordAfterIt) {
  // A record 907 whose body runs 65536 bytes past its stated length; the
  // header goes on after the record 802 that follows it.
  for (uint32_t probes : {0u, 1u, 2u}) {
    NotebookWriter w;
    w.Version().SheetStart(0);
    // The stated length stays 10 while the body holds 10, 65546 or 131082 bytes. The extra bytes
    // are zeros, so no probe meets a record 802 before the real one.
    w.RecordStated(rec::kLongRecord, 10, Body().Zeros(10 + probes * 65536).bytes());
    w.Record(rec::kLongRecordEnd, Body().U16(7));
    // The width of 20 (2880 / 144) and the second column in the trace show that the header was
    // read on after the long record.
    w.DefaultWidth(2880).Extent({{1, 0}}).CellAreaEnd().EndOfFile();
    RecordingHost host;
    host.Load(w.data);
    uint16_t status = 1;
    const Lines lines = SectionLines(host, &status);
    EXPECT_EQ(status, 0) << probes;
    EXPECT_EQ(lines, (Lines{"S1", "name Sheet A", "cols", "C:A=20", "C:B=20", "/cols", "date 2415019"}))
        << probes;
  }
}

TEST(SheetHeader, DataEndingBeforeTheExtentFailsTheSectionAndEndsTheDocument) {
  struct Case {
    const char* what;
    bool failReads;  // the host's reads fail instead of the data ending
  };
  for (const Case c : {Case{"data ends", false}, Case{"reads fail", true}}) {
    NotebookWriter w;
    w.Version().SheetStart(0).SheetName("Cut").DefaultWidth(1440);
    // Here the document is complete, so the section can fail only because of the reads.
    if (c.failReads) w.Extent({{0, 0}}).CellAreaEnd().EndOfFile();
    RecordingHost host;
    host.Load(w.data);
    host.File.MaxChunk = 8;  // the window holds little, so the header needs the host
    ASSERT_EQ(host.Open(), 0);
    // Set to the number of reads made so far, so Open has succeeded and the next read is the first
    // to fail.
    if (c.failReads) host.File.FailReadsFrom = static_cast<int32_t>(host.File.Reads);
    host.ClearCalls();
    EXPECT_EQ(host.Section(), VW_ERR_READ) << c.what;
    // The name and width records were written before the cut, but neither a name nor a column is
    // sent: the section type goes straight to the date base.
    EXPECT_EQ(sheettest::Trace(host.Calls), (Lines{"S1", "date 2415019"})) << c.what;
    host.ClearCalls();
    host.BreakAnswer = [](uint16_t) { return uint16_t{0}; };  // even a host that answers 0
    host.Read();
    EXPECT_EQ(sheettest::Trace(host.Calls), (Lines{"B2"})) << c.what;
  }
}

TEST(SheetHeader, LaterSheetCutShortEndsTheDocumentInsteadOfGoingBack) {
  NotebookWriter w;
  w.Version().SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 5).CellAreaEnd();
  w.SheetStart(1).SheetName("Cut");  // the data ends in its header
  RecordingHost host;
  host.Load(w.data);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_TRUE(host.DriveAll(50));
  // The first sheet runs through to its B3. The second start then sends no name or columns, and B2
  // follows at once. Going back to the first sheet would show a second I5.
  EXPECT_EQ(sheettest::Trace(host.Calls),
            (Lines{"S1", "name Sheet A", "cols", "C:A=9", "/cols", "date 2415019", "I5", "B4", "B3", "S1",
                   "date 2415019", "B2"}));
}

TEST(SheetHeader, CutShortSheetEndsTheDocumentEvenWithGraphsOrAfterARestore) {
  // With graphs recorded the document still ends at the failed sheet; a
  // position saved after the failure and restored ends it the same way,
  // neither leading back into the earlier sheet nor on to the graph.
  for (bool restore : {false, true}) {
    NotebookWriter w;
    w.Version().GraphName("Sales");
    w.SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 5).CellAreaEnd();
    w.SheetStart(1).SheetName("Cut");
    RecordingHost host(ModuleApi::Linked());
    host.Load(w.data);
    ASSERT_EQ(host.Open(), 0);
    host.Section();
    host.Read();
    // The first sheet has been read to its end, so the next Section call starts the one that is
    // cut short.
    ASSERT_EQ(sheettest::Trace(host.Calls).back(), "B3");
    EXPECT_EQ(host.Section(), VW_ERR_READ);
    if (restore) host.RestorePosition(host.SavePosition());
    host.ClearCalls();
    // Read twice, because the end has to hold: a further call must give B2 again and not move on.
    host.Read();
    host.Read();
    const Lines lines = sheettest::Trace(host.Calls);
    EXPECT_EQ(lines, (Lines{"B2", "B2"})) << restore;
    EXPECT_EQ(host.Proc->Section.SectionKind, SECTION_SHEET) << restore;
  }
}

// The column tables and the cell area a section start leaves behind.
struct AreaCase {
  const char* what;
  std::function<void(NotebookWriter&, std::vector<uint32_t>&)> sheet;  // notes offsets
  size_t areaStart;                 // index into the noted offsets
  // Also an index into the noted offsets. It names the place where the scan stops and equals
  // areaStart for an empty sheet.
  size_t areaEnd;
  // Columns not listed are expected to hold 0.
  std::vector<std::pair<int, size_t>> firstCells;  // column, noted offset index
};

// Each sheet function notes the writer's offset just before the records that matter, and the
// expected values are picked from those notes. The sheet under test has number 4 throughout, which
// is the SheetCellStart entry checked below.
TEST(CellArea, StartEndAndFirstCellOfEachColumn) {
  const std::vector<AreaCase> cases = {
      {"cells after other records",
       [](NotebookWriter& w, std::vector<uint32_t>& at) {
         // Record 999 lies between the extent and the first cell, so the area starts after it.
         // Column 0 has two cells and its first one counts; column 1 has none.
         w.SheetStart(4).Extent({{2, 3}});
         w.Record(999, Body().Zeros(3));
         at.push_back(w.Offset());
         w.Integer(0, 0, 1).Integer(0, 2, 2);
         at.push_back(w.Offset());
         w.Number(2, 1, 1.5);
         at.push_back(w.Offset());
         w.CellAreaEnd();
       },
       0, 2, {{0, 0}, {2, 1}}},
      {"no cells before the end of the file",
       [](NotebookWriter& w, std::vector<uint32_t>& at) {
         // With no cell to find, the area starts right after the extent, before record 999, and
         // runs to the end of the data.
         w.SheetStart(4).Extent({{1, 1}});
         at.push_back(w.Offset());
         w.Record(999, Body().Zeros(3));
         at.push_back(w.Offset() + 4);  // the end of the data, past the end-of-file record
       },
       0, 1, {}},
      {"cells past the last column stop the scan after the first",
       [](NotebookWriter& w, std::vector<uint32_t>& at) {
         // The last column is 1. The cell in column 3 is still noted and the area ends behind it,
         // so the one in column 4 is never reached.
         w.SheetStart(4).Extent({{1, 1}});
         at.push_back(w.Offset());
         w.Integer(0, 0, 1);
         at.push_back(w.Offset());
         w.Integer(3, 0, 2);
         at.push_back(w.Offset());
         w.Integer(4, 0, 3).CellAreaEnd();
       },
       0, 2, {{0, 0}, {3, 1}}},
      {"empty sheet before another keeps its own area",
       [](NotebookWriter& w, std::vector<uint32_t>& at) {
         // The end record comes at once, so start and end are the same offset. The cell of sheet 5
         // must not show up as a first cell of column 0.
         w.SheetStart(4).Extent({});
         at.push_back(w.Offset());
         w.CellAreaEnd();
         w.SheetStart(5).Extent({{0, 0}}).Integer(0, 0, 9).CellAreaEnd();
       },
       0, 0, {}},
      {"cell area without its end record stops at the next sheet",
       [](NotebookWriter& w, std::vector<uint32_t>& at) {
         // The start record of sheet 5 ends the area. Column 1 stays 0 although that sheet has a
         // cell in it.
         w.SheetStart(4).Extent({{1, 0}});
         at.push_back(w.Offset());
         w.Integer(0, 0, 1);
         at.push_back(w.Offset());
         w.SheetStart(5).Extent({{1, 0}}).Integer(1, 0, 9).CellAreaEnd();
       },
       0, 1, {{0, 0}}},
  };
  for (const AreaCase& c : cases) {
    std::vector<uint32_t> at;
    NotebookWriter w;
    w.Version();
    c.sheet(w, at);
    w.EndOfFile();
    RecordingHost host(ModuleApi::Linked());
    host.Load(w.data);
    ASSERT_EQ(host.Open(), 0);
    // Tables left by an earlier sheet must not survive into this one.
    for (uint32_t& e : host.Proc->Doc.Sheet.ColFirstCell) e = 0xDEAD;
    ASSERT_EQ(host.Section(), 0) << c.what;
    const VwProc& p = *host.Proc;
    EXPECT_EQ(p.Save.CellAreaStart, at[c.areaStart]) << c.what;
    EXPECT_EQ(p.Doc.Sheet.SheetCellStart[4], at[c.areaStart]) << c.what;
    EXPECT_EQ(p.Save.CellAreaEnd, at[c.areaEnd]) << c.what;
    EXPECT_EQ(p.Doc.Sheet.LoadedSheet, 4) << c.what;
    // 0 can mean "no cell" because the version record stands at the start of the data, so no cell
    // has that offset.
    std::vector<uint32_t> expected(kMaxColumns, 0);
    for (auto [col, idx] : c.firstCells) expected[static_cast<size_t>(col)] = at[idx];
    EXPECT_EQ(std::vector<uint32_t>(std::begin(p.Doc.Sheet.ColFirstCell), std::end(p.Doc.Sheet.ColFirstCell)), expected)
        << c.what;
    // The stream is left at the start of the cell area.
    EXPECT_EQ(StreamTell(host.Stream), at[c.areaStart]) << c.what;
  }
}

}  // namespace
