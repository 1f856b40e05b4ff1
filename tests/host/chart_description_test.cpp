// The chart description the host reads from the section block: its layout
// pinned to the module's own chart state, the family and flags of every
// chart family, the series' cells, names and styles, and the value axis.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "chart_block.h"
#include "chartdata/chart_state.h"
#include "filter/vwproc.h"
#include "graph_writer.h"
#include "qpwhost/host.h"

namespace {

using B = qpwhost::detail::ChartBlock;
using qpwhost::ChartKind;

// Offsets taken from `at` count from the start of the section block. Those without it count from
// the start of one slot or one title. A field that moves in the module's struct therefore fails
// here instead of making the host read its neighbour.
TEST(ChartBlockLayout, OffsetsAreThoseOfTheModulesChartState) {
  constexpr size_t at = offsetof(VwSectionData, Chart);
  EXPECT_EQ(B::kState, at);
  EXPECT_EQ(B::kSeriesCount, at + offsetof(ChartState, SeriesCount));
  EXPECT_EQ(B::kPointCount, at + offsetof(ChartState, PointCount));
  EXPECT_EQ(B::kChartSheet, at + offsetof(ChartState, ChartSheet));
  EXPECT_EQ(B::kScaleExp, at + offsetof(ChartState, ScaleExp));
  EXPECT_EQ(B::kScaledHigh, at + offsetof(ChartState, ScaledHigh));
  EXPECT_EQ(B::kScaledLow, at + offsetof(ChartState, ScaledLow));
  EXPECT_EQ(B::kDataMax, at + offsetof(ChartState, DataMax));
  EXPECT_EQ(B::kDataMin, at + offsetof(ChartState, DataMin));
  EXPECT_EQ(B::kScaledStep, at + offsetof(ChartState, ScaledStep));
  EXPECT_EQ(B::kPieLabels, at + offsetof(ChartState, PieLabels));
  EXPECT_EQ(B::kChartType, at + offsetof(ChartState, ChartType));
  EXPECT_EQ(B::kPlotRect, at + offsetof(ChartState, PlotRect));
  EXPECT_EQ(B::kLegendRect, at + offsetof(ChartState, LegendRect));
  EXPECT_EQ(B::kSeries, at + offsetof(ChartState, Series));
  // From here to kMarker the offsets are relative to a single slot, so a field of series i lies at
  // kSeries + i * kSlotSize + its offset.
  EXPECT_EQ(B::kSlotSize, sizeof(SeriesSlot));
  EXPECT_EQ(B::kRow1, offsetof(SeriesSlot, Row1));
  EXPECT_EQ(B::kCol1, offsetof(SeriesSlot, Col1));
  EXPECT_EQ(B::kSheet1, offsetof(SeriesSlot, Sheet1));
  EXPECT_EQ(B::kRow2, offsetof(SeriesSlot, Row2));
  EXPECT_EQ(B::kCol2, offsetof(SeriesSlot, Col2));
  EXPECT_EQ(B::kEdgeColour, offsetof(SeriesSlot, EdgeColour));
  EXPECT_EQ(B::kColour, offsetof(SeriesSlot, Colour));
  EXPECT_EQ(B::kPattern, offsetof(SeriesSlot, Pattern));
  EXPECT_EQ(B::kLineStyle, offsetof(SeriesSlot, LineStyle));
  EXPECT_EQ(B::kMarker, offsetof(SeriesSlot, Marker));
  EXPECT_EQ(B::kLegendText, at + offsetof(ChartState, LegendText));
  EXPECT_EQ(B::kLabelSize, size_t{kLabelSize});
  EXPECT_EQ(B::kCategoryLabel, at + offsetof(ChartState, CategoryLabel));
  EXPECT_EQ(B::kXTitle, at + offsetof(ChartState, XTitle));
  EXPECT_EQ(B::kYTitle, at + offsetof(ChartState, YTitle));
  EXPECT_EQ(B::kTitle, at + offsetof(ChartState, Title));
  EXPECT_EQ(B::kSubtitle, at + offsetof(ChartState, Subtitle));
  EXPECT_EQ(B::kTitleText, offsetof(TextStyle, Text));
  EXPECT_EQ(B::kTitleTextSize, sizeof(TextStyle::Text));
  // One past the state's last byte, padding included. A field appended to ChartState fails here
  // even when every earlier offset still holds.
  EXPECT_EQ(B::kEnd, at + sizeof(ChartState));
}

// Every chart's description, collected as a visitor sees it once drawn.
struct Described final : qpwhost::Visitor {
  // Filled by copying as the callbacks run, so the tests can read them after Describe has closed
  // its document. Entry i of both is meant to be the same chart.
  std::vector<qpwhost::ChartInfo> atStart, drawn;
  void BeginChart(const qpwhost::ChartInfo& c) override { atStart.push_back(c); }
  void ChartDescribed(const qpwhost::ChartInfo& c) override { drawn.push_back(c); }
};

// The checks are EXPECTs because gtest's ASSERT macros cannot be used in a function that returns a
// value. After a failed open the result is empty, and the callers' ASSERT on the chart count stops
// them before they index it.
Described Describe(const qpwtest::Bytes& bytes) {
  qpwhost::OpenOptions options;
  options.modulePath = QPW_MODULE_FILE;
  qpwhost::Error err;
  qpwhost::Document doc = qpwhost::Document::OpenMemory(bytes, "charts.wb2", options, err);
  EXPECT_TRUE(err.ok()) << err.message;
  Described d;
  if (err.ok()) {
    err = doc.Visit(d);
    EXPECT_TRUE(err.ok()) << err.message;
  }
  // The manual axis test checks only the size of `drawn` before it reads atStart[0], so it relies
  // on the two counts agreeing.
  EXPECT_EQ(d.atStart.size(), d.drawn.size());
  return d;
}

TEST(ChartDescription, EveryFamilyHasItsKindFlagsSeriesAndTexts) {
  const Described d = Describe(qpwtest::EveryChartFamily());
  struct Want {
    uint16_t type;
    ChartKind kind;
    bool threeD, legend;
  };
  // Matched to the drawn charts by position, so the rows must stay in the order in which
  // EveryChartFamily writes its charts. The pie kinds are the ones without a legend.
  const Want want[] = {{1, ChartKind::Bars, false, true},          {18, ChartKind::Bars, true, true},
                       {6, ChartKind::StackedBars, false, true},   {24, ChartKind::StackedBars, true, true},
                       {5, ChartKind::Lines, false, true},         {0, ChartKind::Markers, false, true},
                       {3, ChartKind::Areas, false, true},         {2, ChartKind::Pie, false, false},
                       {15, ChartKind::Pie, true, false},          {20, ChartKind::PiePerSeries, false, false},
                       {22, ChartKind::PiePerSeries, true, false}};
  // Must be an ASSERT, since the loop below runs to drawn.size() and would read past the table if
  // more charts were drawn than it lists.
  ASSERT_EQ(d.drawn.size(), std::size(want));
  for (size_t i = 0; i < d.drawn.size(); ++i) {
    const qpwhost::ChartDescription& c = d.drawn[i].description;
    SCOPED_TRACE("type " + std::to_string(want[i].type));
    ASSERT_TRUE(c.present);
    EXPECT_EQ(c.type, want[i].type);
    EXPECT_EQ(c.kind, want[i].kind);
    EXPECT_EQ(c.threeD, want[i].threeD);
    EXPECT_EQ(c.legend, want[i].legend);
    EXPECT_EQ(c.legendPlace, want[i].legend ? qpwhost::LegendPlace::Right : qpwhost::LegendPlace::None);
    EXPECT_EQ(c.sheet, 0);
    ASSERT_EQ(c.series.size(), 2u);
    EXPECT_EQ(c.series[0].name, "North");
    EXPECT_EQ(c.series[0].Range(), "B2:B5");
    EXPECT_EQ(c.series[1].name, "South");
    EXPECT_EQ(c.series[1].Range(), "C2:C5");
    EXPECT_EQ(c.series[0].sheet, 0);
    // The outer parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments.
    EXPECT_EQ(c.categories, (std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"}));
    // The title carries the type number, so a chart described with another chart's texts fails
    // here.
    EXPECT_EQ(c.titles.title, "Sales " + std::to_string(want[i].type));
    EXPECT_EQ(c.titles.x, "Quarter");
    EXPECT_EQ(c.titles.y, "Units");
    EXPECT_EQ(c.pieLabels, qpwhost::PieLabels::Percent);
    // Data from -30 to 40 (sums to 80 when stacked): an automatic axis.
    EXPECT_TRUE(c.axis.automatic);
    // The automatic limits are the data's own extremes, not rounded outwards. Stacking raises only
    // the high one, from 40 to 80.
    EXPECT_DOUBLE_EQ(c.axis.low, -30);
    EXPECT_DOUBLE_EQ(c.axis.high, c.kind == ChartKind::StackedBars ? 80 : 40);
  }
}

// A manual axis in tenths, a series named by the label above its range
// (the drawing takes it), hatched and dashed series styles, a row range.
TEST(ChartDescription, ManualAxisDrawnNamesStylesAndRowRanges) {
  using qpwtest::RangeRef;
  qpwtest::NotebookWriter w;
  w.Version();
  qpwtest::GraphSpec g;
  g.Name = "Manual";
  // ManualScale takes high, low, step, in that order, as the axis checks below show.
  g.Props.Type(qpwtest::chart::kLines).ManualScale(0.9, -0.2, 0.1).LegendBelow();
  // After the index and colour come the pattern, marker and line style, then an optional edge
  // colour. Pattern 3 reads back as hatch 3, while 154 reads back as -1, no hatch.
  g.Props.SeriesStyle(0, 0x000000FFu, 154, 2, 1).SeriesStyle(1, 0x00FF0000u, 3, 9, 2, 0x0000FF00u);
  // Indices count from zero: Column(1, 1, 3) is B2:B4, with its label in B1, and Row(1, 1, 2) is
  // B2:C2.
  g.Series = {{RangeRef::Column(1, 1, 3), ""}, {RangeRef::Row(1, 1, 2), "Across"}};
  WriteGraph(w, g);
  // The plotted cells run from 0.1 to 0.75, so limits taken from the data could not pass for the
  // manual -0.2 and 0.9.
  WriteDataSheet(w, 0, "Data", {{"", {1, 2, 3}}, {"Head", {0.25, 0.5, 0.75}}, {"", {0.1, 0.2, 0.3}}});
  w.EndOfSheets().EndOfFile();
  const Described d = Describe(w.data);
  ASSERT_EQ(d.drawn.size(), 1u);
  const qpwhost::ChartDescription& c = d.drawn[0].description;
  EXPECT_EQ(c.kind, ChartKind::Lines);
  EXPECT_EQ(c.legendPlace, qpwhost::LegendPlace::Below);
  EXPECT_FALSE(c.axis.automatic);
  // Tenths have no exact binary form, hence a tolerance here where the whole-number limits above
  // are compared as doubles.
  EXPECT_NEAR(c.axis.low, -0.2, 1e-9);
  EXPECT_NEAR(c.axis.high, 0.9, 1e-9);
  EXPECT_NEAR(c.axis.step, 0.1, 1e-9);
  EXPECT_EQ(c.axis.scaleExp, 1);
  ASSERT_EQ(c.series.size(), 2u);
  // Unnamed at the section start; the drawing takes the label above.
  EXPECT_EQ(d.atStart[0].description.series[0].name, "");
  EXPECT_EQ(c.series[0].name, "Head");
  EXPECT_EQ(c.series[1].name, "Across");
  EXPECT_EQ(c.series[1].Range(), "B2:C2");
  // Starting at zero, neither value can match unless CellOf sets it. In a row range the point
  // index moves the column: point 1 of B2:C2 is C2, row 1, column 2.
  uint32_t row = 0, col = 0;
  c.series[1].CellOf(1, row, col);
  EXPECT_EQ(row, 1u);
  EXPECT_EQ(col, 2u);
  EXPECT_EQ(c.series[0].colour, 0xFF0000u);  // the notebook's BGR reference as RGB
  EXPECT_EQ(c.series[0].hatch, -1);
  EXPECT_EQ(c.series[0].marker, 2);
  EXPECT_EQ(c.series[0].lineStyle, 1);
  EXPECT_EQ(c.series[1].hatch, 3);
  EXPECT_EQ(c.series[1].marker, 9);
  // Green is the middle byte and reads the same in either byte order, so only the colour check on
  // series 0 shows the swap.
  EXPECT_EQ(c.series[1].edgeColour, 0x00FF00u);
}

}  // namespace
