// DrawChart through VwStreamRead: every chart type code draws its body and
// ends with its breaks; and whole notebooks with graphs of every family,
// read from end to end through the recording host.
#include "chartdraw/draw_chart.h"

#include <set>

#include "draw_fixture.h"
#include "graph_writer.h"

namespace chartdrawtest {
namespace {

using qpwtest::NotebookWriter;

// What the dispatch table gives a type: body, 3-D, legend kept.
std::string Expected(int type) {
  // Each code stands in at most one row, so the order of the rows does not matter. A code found in
  // none of them, such as 1 or 127, comes out as flat bars with a legend.
  const auto in = [type](std::initializer_list<int> l) { return std::set<int>(l).count(type) != 0; };
  if (in({0, 19, 37, 44})) return "markers flat legend";
  if (in({63})) return "markers flat none";
  if (in({5, 27, 33, 61})) return "lines flat legend";
  if (in({12})) return "lines flat none";
  if (in({6, 50, 51, 52, 55, 56, 57, 58})) return "stacked flat legend";
  if (in({24, 25, 53, 54})) return "stacked 3-D legend";
  if (in({13})) return "stacked 3-D none";
  if (in({2, 40, 59})) return "pie flat none";
  if (in({20})) return "pies flat none";
  if (in({15, 42, 60})) return "pie 3-D none";
  if (in({22})) return "pies 3-D none";
  if (in({3, 4, 14, 34})) return "areas flat legend";
  if (in({17, 29, 38, 39})) return "areas flat none";
  if (in({18, 26, 43})) return "bars 3-D legend";
  if (in({11, 16, 23})) return "bars 3-D none";
  if (in({7, 21, 36})) return "bars flat none";
  if (type == 10) return "nothing";
  return "bars flat legend";
}

// Which body the drawing shows.
std::string Observed(const std::vector<DrawOp>& ops, const ChartState& c) {
  // Wedges that agree in their first four words count as one pie, so a pie of three slices leaves
  // one entry here.
  std::set<Words> pies;
  std::vector<Words> bars;
  size_t polygons = 0, ellipses = 0, segments = 0;
  for (const DrawOp& op : ops) {
    if (op.Is(VoWedge)) pies.insert(Words(op.Words.begin(), op.Words.begin() + 4));
    // Bars: not the plot frame or back wall, not the legend box on the right.
    if (op.Is(VoRectangle) && op.Words[2] - op.Words[0] < 2000 && op.Words[0] < 2450) bars.push_back(op.Words);
    if (op.Is(VoPolyBegin)) ++polygons;
    if (op.Is(VoEllipse)) ++ellipses;
    if (op.Is(VoLine) && op.Words[0] > op.Words[2]) ++segments;  // drawn back to the previous point
  }
  std::string body;
  // The order of the tests matters: polygons and ellipses decide just where no bar was found, and
  // leftward lines just where there are also more than two ellipses.
  if (pies.size() == 1) body = "pie";
  else if (pies.size() > 1) body = "pies";
  else if (bars.empty() && polygons > 0) body = "areas";
  else if (bars.empty() && ellipses > 2) body = segments > 0 ? "lines" : "markers";
  else {
    // Stacked segments of one category share their left edge. Six segments over three categories
    // give three edges, fewer than the rectangles; six bars side by side give six.
    std::set<int> lefts;
    for (const Words& b : bars) lefts.insert(b[0]);
    body = lefts.size() < bars.size() ? "stacked" : "bars";
  }
  // Both suffixes come from the chart state, not from the calls, so this must run after the read.
  // TwoSeries sets the text length to 5; "none" therefore means that the read cleared it.
  return body + (c.ThreeD ? " 3-D" : " flat") + (c.LegendTextLen != 0 ? " legend" : " none");
}

class DrawChartTest : public DrawTest {
 protected:
  // Two series in columns 0 and 1 over rows 0 to 2.
  void TwoSeries(int16_t type) {
    NotebookWriter w;
    for (uint8_t col = 0; col < 2; ++col)
      for (uint16_t row = 0; row < 3; ++row) w.Integer(col, row, static_cast<int16_t>(10 + 10 * row + col));
    // Load makes a new host and points p and c into it, so it has to come before the fields are
    // set. It also drops the calls of the type tested before.
    Load(w);
    c->ChartType = type;
    c->SeriesCount = 2;
    c->PointCount = 3;
    for (int i = 0; i < 2; ++i) {
      SetRange(i, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i), 2);
      c->Series[i].Marker = 4;
      c->Series[i].AbsSum = 63 + 3 * i;
    }
    c->LegendTextLen = 5;
    c->LegendSize = 50;
    // The left edge at 2500 lies beyond the limit of 2450 in Observed, which keeps the legend's
    // rectangles from being counted as bars.
    SetRect(c->LegendRect, 2500, 100, 2900, 1400);
    std::strcpy(c->LegendText[0], "North");
    std::strcpy(c->LegendText[1], "South");
    // The chart section is entered by hand here. ChartDrawn 0 leaves the drawing still to be done;
    // the read that draws sets it to 1.
    p->Section.SectionKind = SECTION_CHART;
    p->Save.ChartDrawn = 0;
  }
};

TEST_F(DrawChartTest, EveryTypeCodeDrawsItsBodyAndEndsWithItsBreaks) {
  // The range runs past 63, the highest code listed in Expected, so that unlisted codes are held
  // to the default as well.
  for (int type = 0; type < 128; ++type) {
    SCOPED_TRACE(type);
    TwoSeries(static_cast<int16_t>(type));
    host->Read();
    const auto ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_TRUE(ops[0].IsAttr(VaFont));
    // Load left the document font at 300 and LegendSize at 50; the very first call must already
    // carry the 50.
    EXPECT_EQ(ops[0].Font.Height, 50);
    EXPECT_EQ(p->Save.ChartDrawn, 1u);
    const auto breaks = host->CallsOf(SO_BREAK);
    if (type == 10) {
      EXPECT_EQ(ops.size(), 1u);
      ASSERT_EQ(breaks.size(), 1u);  // the drawing gave 0: the section ends in the same read
      EXPECT_EQ(breaks[0].Args[0], BREAK_LAST_SECTION);
      continue;
    }
    EXPECT_EQ(Observed(ops, *c), Expected(type)) << qpwtest::Describe(ops);
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].Args[0], BREAK_DRAWING);
    EXPECT_EQ(host->Calls.back().Index, SO_BREAK);
    // The next read only ends the section.
    Clear();
    // Since the calls were cleared, the single call counted below belongs to this second read:
    // nothing is drawn twice.
    host->Read();
    ASSERT_EQ(host->Calls.size(), 1u);
    EXPECT_EQ(host->Calls[0].Args[0], BREAK_LAST_SECTION);
  }
}

TEST_F(DrawChartTest, ATypeOutsideTheTableDrawsBars) {
  TwoSeries(1);
  host->Read();
  EXPECT_EQ(Observed(Ops(), *c), "bars flat legend");
}

TEST(DrawNotebook, EveryFamilyIsReadFromEndToEnd) {
  qpwtest::RecordingHost host(qpwtest::ModuleApi::Default());
  host.Load(qpwtest::EveryChartFamily());
  ASSERT_EQ(host.Open(), 0);
  ASSERT_TRUE(host.DriveAll(1000));
  // After the sheet, one section per graph: named, drawn, closed.
  std::vector<std::string> names;
  std::vector<uint32_t> breaks;
  size_t wedgeTexts = 0, categoryTexts = 0;
  for (const qpwtest::Call& c : host.Calls) {
    if (c.Index == SO_SECTIONNAME) names.push_back(c.Text);
    // Cell breaks come from the sheet and are left out, so that the list holds just the ends of
    // sections and drawings.
    if (c.Index == SO_BREAK && c.Args[0] != BREAK_CELL) breaks.push_back(c.Args[0]);
  }
  for (const DrawOp& op : qpwtest::DrawingOf(host.Calls)) {
    wedgeTexts += op.Is(VoWedgeText);
    categoryTexts += op.Is(VoText) && op.Text == "Q3";
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Data", "Type1", "Type18", "Type6", "Type24", "Type5", "Type0",
                                             "Type3", "Type2", "Type15", "Type20", "Type22"}));
  // One break closes the sheet, then each of the 11 graphs adds two, one for its drawing and one
  // for its section: 23 in all.
  std::vector<uint32_t> expected = {BREAK_SECTION};
  for (int i = 0; i < 11; ++i) {
    expected.push_back(BREAK_DRAWING);
    expected.push_back(i == 10 ? BREAK_LAST_SECTION : BREAK_SECTION);
  }
  EXPECT_EQ(breaks, expected);
  EXPECT_EQ(categoryTexts, 7u);               // the axis charts label their categories
  // In the order of the sum, types 2 and 15 draw one pie each, types 20 and 22 several, which
  // makes 24 labels.
  EXPECT_EQ(wedgeTexts, 4u + 4u + 8u + 8u);  // percentage labels of every slice
  EXPECT_EQ(host.UserWordErrors, 0);
}

TEST(DrawNotebook, RestoringTheSectionBlockUndoesWhatTheDrawingWroteBack) {
  using namespace qpwtest;
  NotebookWriter w;
  w.Version();
  GraphSpec g;
  g.Props.Type(chart::kBars3D).LegendRight();
  g.Series = {{RangeRef::Column(1, 1, 1), "North"}};
  WriteGraph(w, g);
  WriteDataSheet(w, 0, "Data", {{"", std::vector<std::string>{"Q1"}}, {"North", std::vector<double>{5}}});
  w.EndOfSheets().EndOfFile();
  RecordingHost host(ModuleApi::Linked());
  host.Load(w.data);
  ASSERT_EQ(host.Open(), 0);
  host.Section();
  while (host.Proc->Section.SectionKind != SECTION_CHART) host.Read();
  host.Section();
  // The position is saved after the section start and before the read that draws, so it holds the
  // chart state the drawing starts from.
  const SavedPosition atStart = host.SavePosition();
  const ChartState before = host.Proc->Section.Chart;
  host.Read();
  // This is a reference into the live state, while before is a copy. The checks on it must stand
  // ahead of the restore, which changes what it shows.
  const ChartState& after = host.Proc->Section.Chart;
  EXPECT_NE(after.PlotRect.Top, before.PlotRect.Top);  // 3-D bars move the plot top down
  EXPECT_NE(after.LegendRect.Left, before.LegendRect.Left);
  EXPECT_EQ(after.ThreeD, 1u);
  host.RestorePosition(atStart);
  // The whole block is compared byte by byte, so a field that the drawing changed and the restore
  // missed would show even if it is not named above.
  EXPECT_EQ(std::memcmp(&host.Proc->Section.Chart, &before, sizeof before), 0);
}

}  // namespace
}  // namespace chartdrawtest
