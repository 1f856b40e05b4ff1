// Category and legend labels collected from cell ranges: texts, numbers in
// their cell's format, formula results, the numbering of a block, surplus
// cells, sheets never delivered, labels of one chart never showing in the
// next, and what ends the scan (a stray record typed 0xFFFF does not, the
// end of the data does).
#include <gtest/gtest.h>

#include "chart_run.h"

namespace {

using namespace charttest;
using qpwtest::Body;
using qpwtest::RangeRef;
namespace chart = qpwtest::chart;

// The label sheet: column 0 texts, 1 numbers in formats, 2 formulas, 3 and
// 4 a block of integers, 5 twenty labels.
void LabelSheet(NotebookWriter& w) {
  w.SheetStart(0).SheetName("Labels").Extent({{5, 20}});
  w.Label(0, 0, "Jan").Label(0, 1, "Feb").Label(0, 2, "Mar").Label(0, 3, std::string(20, 'x'));
  w.Number(1, 0, 2.9).Number(1, 1, -2.9).Number(1, 2, 1, kStylePercent).Number(1, 3, 2);
  w.Integer(1, 4, 12, kStyleCurrency).Number(1, 5, 34700, kStyleDate).Number(1, 6, -5, kStyleDate);
  w.Number(1, 7, 1e12);
  w.Formula(2, 0, 42.0);
  w.FormulaRaw(2, 1, NotebookWriter::StringResultMarker()).FormulaString("North", '^');
  w.FormulaRaw(2, 2, {7, 0, 0, 0, 0, 0, 0xF0, 0x7F});  // no number, no text record
  w.Integer(2, 3, 9);
  w.Integer(3, 1, 0).Integer(3, 2, 1).Integer(4, 1, 2).Integer(4, 2, 3);
  for (int16_t r = 0; r < 20; ++r) w.Label(5, static_cast<uint16_t>(r), std::string("L").append(std::to_string(r)));
  w.CellAreaEnd();
}

GraphSpec LabelGraph(const RangeRef& categories, std::optional<RangeRef> legend = std::nullopt) {
  GraphSpec g;
  g.Props.Type(chart::kBars);
  g.Series = {{RangeRef::Column(1, 0, 3), ""}};
  g.Categories = categories;
  g.LegendLabels = legend;
  return g;
}

std::vector<std::string> Labels(const ChartState& c, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(Label(c.CategoryLabel[i]));
  return out;
}

using Texts = std::vector<std::string>;

TEST(RangeLabels, CellsOfARangeBecomeItsLabels) {
  const struct {
    const char* Name;
    RangeRef Range;
    Texts Expected;
  } cases[] = {
      {"texts, cut to 15", RangeRef::Column(0, 0, 3), {"Jan", "Feb", "Mar", std::string(15, 'x')}},
      {"numbers in their formats", RangeRef::Column(1, 0, 7),
       {"2", "-2", "100%", "2", "$12", "01/01/95", "", "-2147483648"}},
      {"formula results", RangeRef::Column(2, 0, 3), {"", "North", "7", "9"}},
      {"a block, down then across", RangeRef::Block(3, 1, 4, 2), {"0", "1", "2", "3"}},
  };
  std::vector<GraphSpec> graphs;
  for (const auto& c : cases) graphs.push_back(LabelGraph(c.Range));
  const ChartRun run = RunCharts(ChartNotebook(graphs, LabelSheet));
  ASSERT_TRUE(run.Completed);
  ASSERT_EQ(run.States.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Name);
    EXPECT_EQ(Labels(run.States[i], static_cast<int>(cases[i].Expected.size())), cases[i].Expected);
  }
}

TEST(RangeLabels, SurplusCellsLandInTheLastEntry) {
  const ChartRun run = RunCharts(ChartNotebook(
      {LabelGraph(RangeRef::Column(0, 0, 2), RangeRef::Column(5, 0, 19))}, LabelSheet));
  ASSERT_EQ(run.States.size(), 1u);
  const ChartState& c = run.States[0];
  EXPECT_EQ(Label(c.LegendText[0]), "L0");
  EXPECT_EQ(Label(c.LegendText[14]), "L14");
  EXPECT_EQ(Label(c.LegendText[15]), "L19");
}

TEST(RangeLabels, NoChartShowsTheLabelsOfTheChartBefore) {
  const ChartRun run = RunCharts(ChartNotebook(
      {LabelGraph(RangeRef::Column(0, 0, 2), RangeRef::Column(5, 0, 5)), LabelGraph(RangeRef::Column(2, 1, 1))},
      LabelSheet));
  ASSERT_EQ(run.States.size(), 2u);
  EXPECT_EQ(Labels(run.States[1], 3), (Texts{"North", "", ""}));
  for (const auto& legend : run.States[1].LegendText) EXPECT_EQ(Label(legend), "");
  for (const char c : run.States[1].CategoryLabel[2]) EXPECT_EQ(c, 0);
}

TEST(RangeLabels, ARangeOnASheetNeverDeliveredGivesNothing) {
  const ChartRun run = RunCharts(ChartNotebook({LabelGraph(RangeRef::Column(0, 0, 2, 7))}, LabelSheet));
  ASSERT_EQ(run.States.size(), 1u);
  EXPECT_EQ(Labels(run.States[0], 3), (Texts{"", "", ""}));
}

// Damage the scan must stand: a cell record too short for a value outside
// the range, a range so long that places wrap below 0, and a long record
// among the cells.
TEST(RangeLabels, ShortRecordsAndWrappingPlacesWriteNothingOutsideTheTable) {
  auto sheet = [](NotebookWriter& w) {
    w.SheetStart(0).SheetName("S").Extent({{1, 3}});
    w.RecordStated(qpwtest::rec::kInteger, 4, Body().U8(0).U8(0).U16(9));  // row 9, column 0, no value
    w.Record(300, Body().U8(9).U8(0).U16(9).Zeros(40000));
    w.Label(0, 1, "One").Label(0, 2, "Two");
    w.Label(1, 0, "Wraps");
    w.CellAreaEnd();
  };
  // Rows -32768 to 32767 are 65536 rows, 0 in 16 bits: every place is the
  // row's distance from the first, and row 0 lies 32768 down (below 0).
  const RangeRef wide{1, -32768, 1, 32767, 0};
  const ChartRun run = RunCharts(ChartNotebook({LabelGraph(RangeRef::Column(0, 1, 2)), LabelGraph(wide)}, sheet));
  ASSERT_TRUE(run.Completed);
  ASSERT_EQ(run.States.size(), 2u);
  EXPECT_EQ(Labels(run.States[0], 2), (Texts{"One", "Two"}));
  EXPECT_EQ(Labels(run.States[1], 1), (Texts{""}));
  EXPECT_EQ(Label(run.States[1].CategoryLabel[63]), "");
}

// A cell record that states a length of 0 has no place of its own: the
// bytes behind its header are the next record's (here a label's type and
// length, which read as column 15 and row 11 would name entry 53).  It
// fills no entry, and the label after it is found.
TEST(RangeLabels, ACellRecordOfLength0FillsNoEntry) {
  auto sheet = [](NotebookWriter& w) {
    w.SheetStart(0).SheetName("S").Extent({{2, 3}});
    w.Label(1, 0, "One");
    w.RecordStated(qpwtest::rec::kNumber, 0, Body());
    w.Label(1, 1, "Two");
    w.CellAreaEnd();
  };
  const ChartRun run = RunCharts(ChartNotebook({LabelGraph(RangeRef::Column(1, 0, 2))}, sheet));
  ASSERT_TRUE(run.Completed);
  ASSERT_EQ(run.States.size(), 1u);
  const ChartState& c = run.States[0];
  EXPECT_EQ(Labels(c, 2), (Texts{"One", "Two"}));
  for (int i = 2; i < kMaxPoints; ++i) EXPECT_EQ(Label(c.CategoryLabel[i]), "") << "entry " << i;
}

// The scan passes over a record outside the range whatever its type, also
// one typed 0xFFFF (the value a type reads as once the data have ended):
// while the record is there to read, the labels after it are found.
TEST(RangeLabels, ARecordTypedFFFFAmidTheCellsDoesNotEndTheScan) {
  auto sheet = [](NotebookWriter& w) {
    w.SheetStart(0).SheetName("S").Extent({{1, 3}});
    w.Label(0, 0, "Jan");
    w.Record(0xFFFF, Body().U8(0).U8(0).U16(9).Zeros(10));  // place A10, outside the range
    w.Record(0xFFFF, Body().U8(1).U8(0).U16(0).Zeros(10));  // place B1, outside the range
    w.Label(0, 1, "Feb").Number(0, 2, 3.5);
    w.CellAreaEnd();
  };
  const ChartRun run = RunCharts(ChartNotebook({LabelGraph(RangeRef::Column(0, 0, 2))}, sheet));
  ASSERT_TRUE(run.Completed);
  ASSERT_EQ(run.States.size(), 1u);
  EXPECT_EQ(Labels(run.States[0], 3), (Texts{"Jan", "Feb", "3"}));
}

// A sheet whose cells run to the end of the file, with no record after
// them: the scan stops where the bytes end and keeps what it found.
TEST(RangeLabels, TheEndOfTheDataEndsTheScan) {
  NotebookWriter w;
  w.Version();
  w.Style(0x00, 0, 0);
  qpwtest::WriteGraph(w, LabelGraph(RangeRef::Column(0, 0, 3)));
  w.SheetStart(0).SheetName("S").Extent({{1, 3}});
  w.Label(0, 0, "Jan").Label(0, 1, "Feb").Integer(1, 0, 5).Label(0, 2, "Mar");
  const ChartRun run = RunCharts(w.data);
  ASSERT_EQ(run.States.size(), 1u);
  EXPECT_EQ(Labels(run.States[0], 4), (Texts{"Jan", "Feb", "Mar", ""}));
}

}  // namespace
