// Saving a reading position and resuming it: within the sheet whose column
// tables are loaded, from another sheet (the tables are rebuilt), into a
// freshly opened working record, and when the host's seek fails.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../sheet/cell_trace.h"
#include "filter/vwproc.h"
#include "notebook_writer.h"
#include "recording_host.h"

namespace {

using qpwtest::Body;
using qpwtest::Bytes;
using qpwtest::ModuleApi;
using qpwtest::NotebookWriter;
using qpwtest::RecordingHost;
using qpwtest::SavedPosition;
using sheettest::Lines;

// Three sheets of styled cells of every kind; sheet 1 has a column past
// its last one and a gap.
Bytes ThreeSheets(uint32_t filler = 0) {
  NotebookWriter w;
  w.Version().Font(0x01).Style(0x32, 0, 1).Style(0x0A, 2, 0);
  w.SheetStart(0).Extent({{2, 2}});
  for (uint8_t col = 0; col < 3; ++col)
    for (uint16_t row = 0; row < 3; ++row) w.Integer(col, row, static_cast<int16_t>(100 + 10 * row + col), 1);
  w.CellAreaEnd();
  w.SheetStart(1).SheetName("Middle").Extent({{2, 3}});
  w.Label(0, 0, "a").Label(0, 1, std::string(150, 'b')).Label(0, 3, "d", '^');
  w.Number(1, 0, 1.25, 2).Number(1, 2, 2.5).Formula(1, 3, 7.0, 1);
  w.FormulaRaw(2, 1, NotebookWriter::StringResultMarker()).FormulaString("s").Integer(2, 3, -9);
  w.Integer(4, 0, 44);  // past the last column
  w.CellAreaEnd();
  w.SheetStart(2).Extent({{1, 1}}).Integer(0, 0, 1).Integer(1, 1, 2).CellAreaEnd();
  if (filler != 0) w.Record(999, Body().Zeros(filler));
  w.EndOfFile();
  return w.data;
}

// A host that stops after every cell, and reads one step at a time: a
// section start when the last step ended a section, else a read.
struct StepHost {
  RecordingHost host;
  bool needSection = true;
  bool done = false;

  explicit StepHost(const Bytes& data, const ModuleApi& api = ModuleApi::Default()) : host(api) {
    host.Load(data);
    host.BreakAnswer = [](uint16_t) { return uint16_t{1}; };
    EXPECT_EQ(host.Open(), 0);
  }
  void Step() {
    if (needSection) {
      host.Section();
      needSection = false;
      return;
    }
    const size_t before = host.Calls.size();
    host.Read();
    for (size_t i = before; i < host.Calls.size(); ++i) {
      const auto& c = host.Calls[i];
      if (c.Index == SO_BREAK && c.Args[0] == BREAK_SECTION) needSection = true;
      if (c.Index == SO_BREAK && c.Args[0] == BREAK_LAST_SECTION) done = true;
    }
  }
  // Steps until `cells` more cells were delivered.
  void Cells(size_t cells) {
    const size_t target = sheettest::Cells(host.Calls).size() + cells;
    while (!done && sheettest::Cells(host.Calls).size() < target) Step();
  }
  void ToEnd() {
    for (int i = 0; i < 1000 && !done; ++i) Step();
    EXPECT_TRUE(done);
  }
  void Restore(const SavedPosition& pos) {
    EXPECT_EQ(host.RestorePosition(pos), 0);
    needSection = false;
    done = false;
  }
};

TEST(Resume, SaveInOneSheetReadAnotherRestoreAndReadOn) {
  StepHost straight(ThreeSheets());
  straight.ToEnd();
  // Save points: start of sheet 1, within its rows and its long label, and
  // in sheet 2; reading on to the end loads sheet 2's tables before each
  // restore.
  for (size_t saveAfter : {9u, 10u, 12u, 13u, 17u, 21u, 22u, 24u}) {
    StepHost h(ThreeSheets(), ModuleApi::Linked());
    h.Cells(saveAfter);
    const size_t mark = h.host.Calls.size();
    const SavedPosition pos = h.host.SavePosition();
    h.ToEnd();
    EXPECT_EQ(h.host.Proc->Doc.Sheet.LoadedSheet, 2);
    h.host.ClearCalls();
    h.Restore(pos);
    EXPECT_EQ(h.host.Proc->Doc.Sheet.LoadedSheet, h.host.Proc->Save.SheetNum);
    h.ToEnd();
    EXPECT_EQ(sheettest::Trace(h.host.Calls), sheettest::Trace(straight.host.Calls, mark))
        << "saved after " << saveAfter << " cells";
  }
}

TEST(Resume, WithinTheLoadedSheetTheTablesAreKept) {
  StepHost straight(ThreeSheets());
  straight.ToEnd();
  for (size_t readOn : {1u, 5u}) {  // back to an earlier row: hints lie past it
    StepHost h(ThreeSheets(), ModuleApi::Linked());
    h.Cells(11);
    const size_t mark = h.host.Calls.size();
    const SavedPosition pos = h.host.SavePosition();
    h.Cells(readOn);
    h.host.Proc->Doc.Sheet.ColFirstCell[200] = 0xC0FFEE;  // a rebuild would clear it
    h.host.ClearCalls();
    h.Restore(pos);
    EXPECT_EQ(h.host.Proc->Doc.Sheet.ColFirstCell[200], 0xC0FFEEu);
    h.ToEnd();
    EXPECT_EQ(sheettest::Trace(h.host.Calls), sheettest::Trace(straight.host.Calls, mark)) << readOn;
  }
}

TEST(Resume, RebuiltTablesEqualThoseOfTheSectionStart) {
  struct Case {
    const char* what;
    std::function<void(NotebookWriter&)> cells;  // of sheet 0, last column 1
  };
  const std::vector<Case> cases = {
      {"cells past the last column",
       [](NotebookWriter& w) { w.Integer(0, 0, 1).Integer(1, 0, 2).Integer(3, 0, 3).Integer(4, 0, 4); }},
      {"no cell records", [](NotebookWriter&) {}},
      {"column records interleaved with others",
       [](NotebookWriter& w) { w.Integer(0, 0, 1).Record(999, Body().Zeros(2)).Integer(1, 1, 2); }},
  };
  for (const Case& c : cases) {
    NotebookWriter w;
    w.Version().SheetStart(0).Extent({{1, 1}});
    c.cells(w);
    w.CellAreaEnd().SheetStart(1).Extent({{0, 0}}).Integer(0, 0, 5).CellAreaEnd().EndOfFile();
    StepHost h(w.data, ModuleApi::Linked());
    h.Step();  // sheet 0's section start
    const SheetState& d = h.host.Proc->Doc.Sheet;
    const std::vector<uint32_t> first(std::begin(d.ColFirstCell), std::end(d.ColFirstCell));
    const uint32_t areaEnd = h.host.Proc->Save.CellAreaEnd;
    const SavedPosition pos = h.host.SavePosition();
    h.ToEnd();
    ASSERT_EQ(d.LoadedSheet, 1) << c.what;
    h.Restore(pos);
    EXPECT_EQ(d.LoadedSheet, 0) << c.what;
    EXPECT_EQ(std::vector<uint32_t>(std::begin(d.ColFirstCell), std::end(d.ColFirstCell)), first) << c.what;
    EXPECT_EQ(h.host.Proc->Save.CellAreaEnd, areaEnd) << c.what;
  }
}

TEST(Resume, FirstSheetPositionIntoAFreshlyOpenedRecord) {
  StepHost straight(ThreeSheets());
  straight.ToEnd();
  StepHost first(ThreeSheets());
  first.Cells(4);
  const size_t mark = first.host.Calls.size();
  const SavedPosition pos = first.host.SavePosition();

  StepHost fresh(ThreeSheets());  // opened, but no section ever started in it
  fresh.Restore(pos);
  fresh.ToEnd();
  EXPECT_EQ(sheettest::Trace(fresh.host.Calls), sheettest::Trace(straight.host.Calls, mark));
}

TEST(Resume, RestoreAfterAFailedSectionStartReadsTheSavedSheet) {
  NotebookWriter w;
  w.Version().SheetStart(0).Extent({{0, 0}}).Integer(0, 0, 3).CellAreaEnd();
  w.SheetStart(1).SheetName("Cut");
  StepHost h(w.data);
  h.Step();
  const SavedPosition pos = h.host.SavePosition();
  h.Cells(1);
  h.Step();  // closing break 3
  ASSERT_TRUE(h.needSection);
  EXPECT_EQ(h.host.Section(), VW_ERR_READ);
  h.host.ClearCalls();
  h.Restore(pos);
  h.Step();
  h.Step();
  EXPECT_EQ(sheettest::Trace(h.host.Calls), (Lines{"I3", "B4", "B3"}));
}

TEST(Tell, RightAfterOpenGivesTheFirstSheetsStart) {
  NotebookWriter w;
  w.Version().Style(0, 0, 0).Font(1);
  const uint32_t sheetAt = w.Offset();
  w.SheetStart(0).Extent({}).CellAreaEnd().EndOfFile();
  RecordingHost host(ModuleApi::Linked());
  host.Load(w.data);
  ASSERT_EQ(host.Open(), 0);
  EXPECT_EQ(host.Tell(), 0);
  EXPECT_EQ(host.Proc->Save.ResumePos, sheetAt);
}

TEST(Seek, HostSeekFailureIsReported) {
  StepHost h(ThreeSheets(6000), ModuleApi::Linked());
  h.Step();
  const SavedPosition pos = h.host.SavePosition();
  h.ToEnd();  // the window is now far from the saved offset
  h.host.File.FailSeeks = true;
  EXPECT_EQ(h.host.RestorePosition(pos), VW_ERR_READ);
  h.host.File.FailSeeks = false;
  EXPECT_EQ(h.host.RestorePosition(pos), 0);
}

}  // namespace
