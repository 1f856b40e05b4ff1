// Chart section start through the recording host: one chart section per
// graph after the sheets with palette, header and name; the graph's record
// loop (series count and slots, range shortening, legend texts, records of
// fixed or long length, property patches, data that end early); and a
// position restored into a chart section.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chart_run.h"
#include "stream/memory.h"

namespace {

using namespace charttest;
using qpwtest::Body;
using qpwtest::ChartTypePatch;
using qpwtest::DataColumn;
using qpwtest::RangeRef;
using qpwtest::RecordingHost;
using qpwtest::SeriesSpec;
using qpwtest::WriteDataSheet;
namespace chart = qpwtest::chart;

void OneDataSheet(NotebookWriter& w) {
  WriteDataSheet(w, 0, "Data", {{"", {"Q1", "Q2", "Q3"}}, {"North", {10, 20, 30}}, {"South", {5, 15, 25}}});
}

GraphSpec Graph(const std::string& name, uint16_t type) {
  GraphSpec g;
  g.Name = name;
  g.Props.Type(type);
  g.Series = {{RangeRef::Column(1, 1, 3), ""}, {RangeRef::Column(2, 1, 3), ""}};
  g.Categories = RangeRef::Column(0, 1, 3);
  return g;
}

TEST(ChartSections, EveryFamilyComesAfterTheSheetsWithPaletteHeaderAndName) {
  const uint16_t types[] = {chart::kBars,    chart::kStacked,  chart::kLines,        chart::kMarkers,
                            chart::kAreas,   chart::kPie,      chart::kBars3D,       chart::kStacked3D,
                            chart::kPie3D,   chart::kPiePerSeries3D};
  std::vector<GraphSpec> graphs;
  for (uint16_t t : types) graphs.push_back(Graph("Chart" + std::to_string(t), t));
  graphs[1].Props.ManualScale(100, 0, 20);
  const Bytes notebook = ChartNotebook(graphs, [](NotebookWriter& w) {
    OneDataSheet(w);
    WriteDataSheet(w, 1, "More", {{"", {1, 2}}});
  });

  RecordingHost host;  // the built module, loaded as a viewer loads it
  host.Load(notebook);
  ASSERT_EQ(host.Open(), 0);
  ASSERT_TRUE(host.DriveAll());
  std::vector<uint32_t> kinds;
  for (const auto& c : host.CallsOf(SO_SECTIONTYPE)) kinds.push_back(c.Args[0]);
  std::vector<uint32_t> expected(2, SECTION_SHEET);
  expected.insert(expected.end(), std::size(types), SECTION_CHART);
  EXPECT_EQ(kinds, expected);

  // Each chart section: palette begin, 16 entries, end, the header, its name.
  std::vector<std::string> names;
  size_t charts = 0;
  for (size_t i = 0; i < host.Calls.size(); ++i) {
    const auto& c = host.Calls[i];
    if (c.Index == SO_SECTIONNAME && charts > 0) names.push_back(c.Text);
    if (c.Index != SO_PALETTEBEGIN) continue;
    ++charts;
    ASSERT_LT(i + 19, host.Calls.size());
    for (size_t e = 0; e < 16; ++e) ASSERT_EQ(host.Calls[i + 1 + e].Index, SO_PALETTEENTRY);
    EXPECT_EQ(host.Calls[i + 1].Args, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(host.Calls[i + 3].Args, (std::vector<uint32_t>{255, 0, 0}));
    EXPECT_EQ(host.Calls[i + 16].Args, (std::vector<uint32_t>{192, 192, 192}));
    EXPECT_EQ(host.Calls[i + 17].Index, SO_PALETTEEND);
    ASSERT_EQ(host.Calls[i + 18].Index, SO_VECTORHEADER);
    VectorHeader h{};
    ASSERT_EQ(host.Calls[i + 18].Data.size(), sizeof h);
    std::memcpy(&h, host.Calls[i + 18].Data.data(), sizeof h);
    EXPECT_EQ(h.Size, 20);
    EXPECT_EQ(h.UnitsX, 144);
    EXPECT_EQ(h.UnitsY, 144);
    EXPECT_EQ(h.Mode, 2);
    EXPECT_EQ(h.Background, 0x00FFFFFFu);
    EXPECT_LE(h.Left, -500);
    EXPECT_GE(h.Right, 3000);
    EXPECT_EQ(host.Calls[i + 19].Index, SO_SECTIONNAME);
  }
  EXPECT_EQ(charts, std::size(types));
  ASSERT_EQ(names.size(), std::size(types) + 0);
  for (size_t i = 0; i < std::size(types); ++i) EXPECT_EQ(names[i], "Chart" + std::to_string(types[i]));

  const ChartRun run = RunCharts(notebook);
  ASSERT_TRUE(run.Completed);
  ASSERT_EQ(run.States.size(), std::size(types));
  for (size_t i = 0; i < std::size(types); ++i) {
    const ChartState& c = run.States[i];
    EXPECT_EQ(c.ChartType, types[i]);
    EXPECT_EQ(c.SeriesCount, 2);
    EXPECT_EQ(c.PointCount, 3);
    EXPECT_EQ(c.ChartSheet, 0);
    EXPECT_EQ(Label(c.CategoryLabel[2]), "Q3");
    EXPECT_NE(c.ScaleSpan, 0);
  }
  EXPECT_EQ(run.States[0].AutoScale, 0u);  // chosen
  EXPECT_EQ(run.States[0].ScaledHigh, 30);
  EXPECT_EQ(run.States[1].ScaledHigh, 100);  // by hand
  EXPECT_EQ(run.States[1].ScaledStep, 20);
}

TEST(ChartSections, NamesAreCutAndAnEmptyNameIsNotSent) {
  GraphSpec empty = Graph("", chart::kBars);
  GraphSpec longName = Graph(std::string(40, 'n'), chart::kBars);
  RecordingHost host;
  host.Load(ChartNotebook({empty, longName}, OneDataSheet));
  ASSERT_EQ(host.Open(), 0);
  ASSERT_TRUE(host.DriveAll());
  const auto names = host.CallsOf(SO_SECTIONNAME);
  ASSERT_EQ(names.size(), 2u);  // the sheet's and the second chart's
  EXPECT_EQ(names[1].Text, std::string(31, 'n'));
}

TEST(ChartSections, FirstChartWithDefaultsKeepsTheDefaultBounds) {
  GraphSpec g = Graph("G", chart::kBars);
  g.Props.NoLegend();
  const ChartRun run = RunCharts(ChartNotebook({g}, OneDataSheet));
  ASSERT_EQ(run.States.size(), 1u);
  const VectorHeader& h = run.States[0].Header;
  EXPECT_EQ(h.Left, -500);
  EXPECT_EQ(h.Top, -500);
  EXPECT_EQ(h.Right, 3000);
  EXPECT_EQ(h.Bottom, 2000);
}

// A legend right of the plot is made as wide as its longest text, and the
// drawing bounds cover it moved right by one category's width; a legend
// below the plot keeps the plot's width.  The font starts afresh at every
// chart, whatever the drawing of the chart before did with it.
TEST(ChartSections, LegendBesideThePlotAndTheFont) {
  GraphSpec right = Graph("Right", chart::kBars);
  right.Props.LegendRight(9).YTitle("Y", 10);  // legend size 45, y-axis title size 50
  right.Series[0].LegendText = "Longer name";  // a body of 12 bytes
  right.LegendLabels = RangeRef::Row(0, 1, 2);  // North, South
  GraphSpec below = right;
  below.Props.LegendBelow(9);
  RecordingHost host(qpwtest::ModuleApi::Linked());
  host.Load(ChartNotebook({right, below}, OneDataSheet));
  ASSERT_EQ(host.Open(), 0);
  host.Section();
  while (host.Proc->Section.SectionKind != SECTION_CHART) {
    host.Read();
    host.Section();
  }
  auto expectFont = [&] {
    const FontDesc& f = host.Proc->Doc.Draw.Font;
    EXPECT_EQ(f.Height, 300);
    EXPECT_EQ(f.Width, 0);
    EXPECT_EQ(f.Weight, 400);
    EXPECT_EQ(f.Italic | f.Underline | f.StrikeOut | f.CharSet, 0);
    EXPECT_EQ(f.OutPrecision | f.ClipPrecision | f.Quality, 0);
    EXPECT_EQ(f.PitchAndFamily, 0x10);
    EXPECT_STREQ(f.FaceName, "Arial");
  };
  {
    SCOPED_TRACE("right of the plot");
    const ChartState& c = host.Proc->Section.Chart;
    EXPECT_EQ(c.LegendTextLen, 12);
    EXPECT_EQ(c.LegendRect.Left, 2400 + 50);
    EXPECT_EQ(c.LegendRect.Right, 2450 + 45 * 13 / 2);  // 292, truncated
    EXPECT_EQ(c.Header.Right, 2742 + 2300 / 3);
    EXPECT_EQ(c.Header.Bottom, 2000);
    expectFont();
  }
  host.Read();  // the drawing changes the font's height
  host.Read();
  host.Section();
  ASSERT_EQ(host.Proc->Section.SectionKind, SECTION_CHART);
  {
    SCOPED_TRACE("below the plot");
    const ChartState& c = host.Proc->Section.Chart;
    EXPECT_EQ(std::string(c.ChartName), "Right");  // the copy's name
    EXPECT_GE(c.LegendRect.Top, c.PlotRect.Bottom);
    EXPECT_EQ(c.LegendRect.Right, 2400);
    EXPECT_EQ(c.Header.Right, 3000);
    expectFont();
  }
}

// Series ranges of one graph and what they leave in the state.
struct RangeCase {
  const char* Name;
  std::vector<RangeRef> Ranges;
  int16_t PointCount;
  std::vector<int16_t> Row2;
};

TEST(ChartSections, SeriesRangesAreShortenedAndCountPoints) {
  const RangeCase cases[] = {
      {"100, 50, 100 cells of a column",
       {RangeRef::Column(1, 0, 99), RangeRef::Column(2, 0, 49), RangeRef::Column(3, 0, 99)},
       50,
       {16, 49, 16}},
      {"8 columns by 20 rows", {RangeRef::Block(1, 0, 8, 19)}, 24, {2}},
      {"64 cells stay whole", {RangeRef::Column(1, 5, 68)}, 64, {68}},
      {"a reversed range counts nothing", {RangeRef::Block(3, 0, 1, 5)}, 1, {5}},
  };
  for (const RangeCase& rc : cases) {
    SCOPED_TRACE(rc.Name);
    GraphSpec g = Graph("G", chart::kBars);
    g.Series.clear();
    for (const RangeRef& r : rc.Ranges) g.Series.push_back({r, ""});
    const ChartRun run = RunCharts(ChartNotebook({g}, OneDataSheet));
    ASSERT_EQ(run.States.size(), 1u);
    const ChartState& c = run.States[0];
    EXPECT_EQ(c.PointCount, rc.PointCount);
    for (size_t i = 0; i < rc.Row2.size(); ++i) EXPECT_EQ(c.Series[i].Row2, rc.Row2[i]) << i;
    EXPECT_EQ(c.RangeMinRow, rc.Ranges[0].Row1);
  }
}

TEST(ChartSections, SlotsCountsAndLegendTexts) {
  GraphSpec g = Graph("G", chart::kBars);
  g.Series.clear();
  for (int i = 0; i < 18; ++i)
    g.Series.push_back({RangeRef::Column(static_cast<uint8_t>(1 + i % 2), 1, 3), std::string("S").append(std::to_string(i))});
  g.Series[0].LegendText = std::string(20, 'L');
  g.SeriesCount = 40;
  const ChartRun run = RunCharts(ChartNotebook({g}, OneDataSheet));
  ASSERT_EQ(run.States.size(), 1u);
  const ChartState& c = run.States[0];
  EXPECT_EQ(c.SeriesCount, 16);
  EXPECT_EQ(Label(c.LegendText[0]), std::string(15, 'L'));
  EXPECT_EQ(c.LegendTextLen, 21);  // the body: 20 characters and the zero
  EXPECT_EQ(Label(c.LegendText[14]), "S14");
  EXPECT_EQ(Label(c.LegendText[15]), "S17");  // the 16th and later records all address slot 15
  EXPECT_EQ(c.Series[15].Col1, 2);

  g.SeriesCount = -3;
  const ChartRun negative = RunCharts(ChartNotebook({g}, OneDataSheet));
  ASSERT_EQ(negative.States.size(), 1u);
  EXPECT_EQ(negative.States[0].SeriesCount, -3);
}

// Records inside a graph that do not follow the usual framing.
TEST(ChartSections, FixedLongAndEmptyBodiedRecordsArePassedOverForwards) {
  NotebookWriter w;
  w.Version();
  w.GraphName("G");
  w.RecordStated(833, 3, Body().Zeros(75));  // always 75 bytes long
  w.Record(900, Body().Zeros(40000));        // longer than a signed 16-bit length
  w.Record(qpwtest::rec::kLegendText, Body().Cstr("After"));
  // No body, whatever the length word says: here it claims the record after it.
  w.RecordStated(qpwtest::rec::kNextSeries, 11, {});
  w.Record(qpwtest::rec::kLegendText, Body().Cstr("Second"));
  w.Record(qpwtest::rec::kCategoryRange, Body().Zeros(6));  // too short to be a range
  w.Record(qpwtest::rec::kChartProperties, qpwtest::ChartProps().Type(chart::kLines).PropertyRecord());
  w.Record(qpwtest::rec::kEndOfChart, {}).Record(qpwtest::rec::kAfterObjects, {});
  OneDataSheet(w);
  const ChartRun run = RunCharts(w.EndOfSheets().EndOfFile().data);
  ASSERT_TRUE(run.Completed);
  ASSERT_EQ(run.States.size(), 1u);
  EXPECT_EQ(Label(run.States[0].LegendText[0]), "After");
  EXPECT_EQ(Label(run.States[0].LegendText[1]), "Second");
  EXPECT_EQ(run.States[0].ChartType, chart::kLines);
}

TEST(ChartSections, PatternObjectsAfterTheEndOfChartAreSteppedOver) {
  GraphSpec g = Graph("G", chart::kBars);
  g.Props.PatternObject(0).PatternObject(3);
  g.EmbeddedDataSize = 300;
  const ChartRun run = RunCharts(ChartNotebook({g, Graph("Next", chart::kPie)}, OneDataSheet));
  ASSERT_TRUE(run.Completed);
  ASSERT_EQ(run.States.size(), 2u);
  EXPECT_EQ(run.States[0].PendingObjects, 2);
  EXPECT_EQ(run.States[1].PendingObjects, 0);
  EXPECT_EQ(run.States[1].ChartType, chart::kPie);
}

TEST(ChartSections, TheLaterOfPatchAndPropertiesDecidesTheType) {
  GraphSpec after = Graph("After", chart::kBars);
  after.Patch = ChartTypePatch(chart::kPie);
  GraphSpec before = after;
  before.PatchAfterProperties = false;
  GraphSpec zero = after;
  zero.Patch = ChartTypePatch(0x10000);  // no type in the low 16 bits
  // A sub-record whose count claims more than the record holds is cut to
  // the record: 8 of the 14 bytes a type patch needs.
  GraphSpec cut = after;
  cut.Patch = qpwtest::ChartPatchBody(732, Body().U32(chart::kPie).U32(0));
  cut.Patch[12] = 14;
  GraphSpec marked = after;  // a body whose first word is not 0 carries no patch
  marked.Patch[0] = 1;
  const ChartRun run = RunCharts(ChartNotebook({after, before, zero, cut, marked}, OneDataSheet));
  ASSERT_EQ(run.States.size(), 5u);
  EXPECT_EQ(run.States[0].ChartType, chart::kPie);
  EXPECT_EQ(run.States[1].ChartType, chart::kBars);
  EXPECT_EQ(run.States[2].ChartType, chart::kBars);
  EXPECT_EQ(run.States[3].ChartType, chart::kBars);
  EXPECT_EQ(run.States[4].ChartType, chart::kBars);
}

TEST(ChartSections, DataEndingBeforeTheEndOfChartStillGiveAChart) {
  NotebookWriter w;
  w.Version();
  w.GraphName("Cut");
  w.Record(qpwtest::rec::kSeriesCount, Body().I16(1));
  w.Record(qpwtest::rec::kSeriesRange, qpwtest::RangeBody(RangeRef::Column(1, 1, 3)));
  w.Record(qpwtest::rec::kChartProperties,
           qpwtest::ChartProps().Type(chart::kAreas).Title("Cut short").PropertyRecord());
  OneDataSheet(w);  // no end-of-chart: the chart section reads to the end of the data
  const ChartRun run = RunCharts(w.EndOfSheets().EndOfFile().data);
  ASSERT_TRUE(run.Completed);
  ASSERT_EQ(run.States.size(), 1u);
  const ChartState& c = run.States[0];
  EXPECT_EQ(c.ChartType, chart::kAreas);
  EXPECT_STREQ(c.Title.Text, "Cut short");
  EXPECT_EQ(c.ScaledHigh, 30);
  EXPECT_EQ(run.Host->Count(SO_VECTORHEADER), 1u);
  EXPECT_EQ(run.Host->Count(SO_PALETTEENTRY), 16u);
}

TEST(ChartSections, APositionRestoredIntoAChartSectionBringsItsStateBack) {
  GraphSpec first = Graph("First", chart::kBars);
  first.Props.Title("One");
  GraphSpec second = Graph("Second", chart::kPie);
  second.Series = {{RangeRef::Column(2, 1, 2), ""}};
  RecordingHost host(qpwtest::ModuleApi::Linked());
  host.Load(ChartNotebook({first, second}, OneDataSheet));
  ASSERT_EQ(host.Open(), 0);
  host.Section();
  while (host.Proc->Section.SectionKind != SECTION_CHART) {
    host.Read();
    host.Section();
  }
  const ChartState atStart = host.Proc->Section.Chart;
  const qpwtest::SavedPosition saved = host.SavePosition();
  host.Read();
  host.Section();  // the second chart
  ASSERT_EQ(host.Proc->Section.Chart.ChartType, chart::kPie);
  ASSERT_EQ(host.RestorePosition(saved), 0);
  EXPECT_EQ(std::memcmp(&host.Proc->Section.Chart, &atStart, sizeof atStart), 0);
  host.ClearCalls();
  host.Read();  // draws the first chart again
  host.Read();
  const auto breaks = host.CallsOf(SO_BREAK);
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_EQ(breaks[0].Args[0], BREAK_DRAWING);
  EXPECT_EQ(breaks[1].Args[0], BREAK_SECTION);  // the second graph comes again
}

TEST(ChartSections, WithoutMemoryForTheDescriptionTheChartStillComes) {
  GraphSpec g = Graph("G", chart::kPie);
  g.Props.Title("Lost");
  RecordingHost host(qpwtest::ModuleApi::Linked());
  host.Load(ChartNotebook({g}, OneDataSheet));
  ASSERT_EQ(host.Open(), 0);
  host.Section();
  host.Read();
  host.ClearCalls();
  gMemFailAfter = 0;
  host.Section();
  gMemFailAfter = -1;
  const ChartState& c = host.Proc->Section.Chart;
  ASSERT_EQ(host.Proc->Section.SectionKind, SECTION_CHART);
  EXPECT_EQ(host.Count(SO_PALETTEENTRY), 16u);
  EXPECT_EQ(host.Count(SO_VECTORHEADER), 1u);
  EXPECT_EQ(c.ChartType, 0);  // from an empty description
  EXPECT_STREQ(c.Title.Text, "");
  EXPECT_EQ(c.PointCount, 3);
  EXPECT_EQ(Label(c.CategoryLabel[0]), "Q1");
  EXPECT_EQ(c.ScaledHigh, 30);
}

}  // namespace
