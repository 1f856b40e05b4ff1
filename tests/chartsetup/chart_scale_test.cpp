// The value-axis scale and the chart geometry: the decimal exponent, the
// automatic and manual scales with their edge cases, values that are no
// finite numbers or far out of range, the data scan (stacked sums, sums at
// the chosen exponent), and the placements of plot, titles and legend.
#include "chartsetup/chart_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "chart_run.h"
#include "chartdecode/chart_desc.h"
#include "chartsetup/chart_geometry.h"

namespace {

using namespace charttest;
using qpwtest::DataColumn;
using qpwtest::RangeRef;
using qpwtest::WriteDataSheet;
namespace chart = qpwtest::chart;

// The sign is ignored, so -250 gives 2 as 250 would. Exact powers of ten depend on their side of
// 1: 10 and 100 give 1 and 2, their logarithms, but 1 and 0.1 give -1 and -2, one less than
// theirs.
TEST(DecimalExponent, Table) {
  const struct {
    double X;
    int32_t E;
  } cases[] = {{0, 0},   {0.5, -1}, {1, -1},    {0.1, -2}, {5, 0},      {10, 1},
               {99.9, 1}, {100, 2}, {-250, 2}, {0.3, -1}, {-0.05, -2}, {1e300, 300}};
  for (const auto& c : cases) EXPECT_EQ(DecimalExponent(c.X), c.E) << c.X;
  // Infinities and NaN have no usable exponent and give 0, the same answer as for 0 itself.
  EXPECT_EQ(DecimalExponent(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(DecimalExponent(-std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(DecimalExponent(std::nan("")), 0);
  // The smallest positive double is about 4.9e-324, so the search has to reach down to -324
  // without its power of ten breaking down.
  EXPECT_EQ(DecimalExponent(std::numeric_limits<double>::denorm_min()), -324);
}

// High, Low and Step are integers that hold the axis value times 10 to the power Exp: 0.35 at Exp
// 1 reads 3.5, and an axis top of 4 there stands for 0.4.
struct Scale {
  int32_t Exp, High, Low, Step, Span;
};

// Takes the high bound first, as the expected scales list it. AutoScale goes in as 1 and has to
// come back as 0, which marks the scale as chosen.
Scale Auto(double high, double low) {
  ChartState c{};
  c.DataMax = high;
  c.DataMin = low;
  c.AutoScale = 1;
  ChooseAutoScale(c);
  EXPECT_EQ(c.AutoScale, 0u);
  return {c.ScaleExp, c.ScaledHigh, c.ScaledLow, c.ScaledStep, c.ScaleSpan};
}

// A wanted Span of 0 means that the span is not compared. Manual() relies on this, since it
// reports 0 in that field.
void ExpectScale(const Scale& got, const Scale& want, const char* name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(got.Exp, want.Exp);
  EXPECT_EQ(got.High, want.High);
  EXPECT_EQ(got.Low, want.Low);
  EXPECT_EQ(got.Step, want.Step);
  if (want.Span != 0) {
    EXPECT_EQ(got.Span, want.Span);
  }
}

// Span is High minus Low, as in 2000 - -1000 = 3000. The step need not divide it: -50 to 0 has a
// step of 6. Data that are all zero still get an axis, 0 to 100 by 25, so that the span is not 0.
TEST(AutomaticScale, Table) {
  ExpectScale(Auto(87, 0), {0, 90, 0, 10, 90}, "0 to 87");
  ExpectScale(Auto(0.35, 0), {1, 4, 0, 1, 4}, "0 to 0.35");
  ExpectScale(Auto(0, 0), {0, 100, 0, 25, 100}, "all zero");
  ExpectScale(Auto(0, -50), {0, 0, -50, 6, 50}, "-50 to 0, N 9");
  ExpectScale(Auto(1234, -567), {0, 2000, -1000, 500, 3000}, "-567 to 1234");
  ExpectScale(Auto(3, 0), {1, 30, 0, 5, 30}, "0 to 3, N doubled");
  ExpectScale(Auto(50000000, 0), {-2, 500000, 0, 100000, 500000}, "0 to 50,000,000");
  ExpectScale(Auto(15, -15), {0, 20, -20, 10, 40}, "-15 to 15");
}

Scale Manual(double h, double l, double s) {
  ChartState c{};
  ChooseManualScale(c, h, l, s);
  return {c.ScaleExp, c.ScaledHigh, c.ScaledLow, c.ScaledStep, 0};
}

TEST(ManualScale, Table) {
  // At exponent 1 the step 0.25 reads 2.5 and loses its fraction, which leaves 2.
  ExpectScale(Manual(1, 0, 0.25), {1, 10, 0, 2, 0}, "0 to 1 by 0.25: truncated");
  ExpectScale(Manual(100, 0, 0), {0, 100, 0, 20, 0}, "0 to 100, no step: a fifth");
  ExpectScale(Manual(0.5, 0, 0), {1, 5, 0, 1, 0}, "0 to 0.5, no step");
  // The default step keeps the sign of High minus Low: (0 - 5) / 5 = -1.
  ExpectScale(Manual(0, 0.5, 0), {1, 0, 5, -1, 0}, "low above high: the absolute range");
  ExpectScale(Manual(5e7, 0, 1e7), {-2, 500000, 0, 100000, 0}, "large");
  // A range too small for a fifth: one unit, so that the axis has a step.
  ExpectScale(Manual(2, 0, 0), {0, 2, 0, 1, 0}, "0 to 2, no step");
  // Equal bounds stay equal, and only the step is replaced by 1.
  ExpectScale(Manual(3, 3, 0), {0, 3, 3, 1, 0}, "no range, no step");
}

// Values the searches cannot bring between the bounds: they end at once at
// the last exponent that could change anything.
TEST(ScaleSearches, EndForRangesAndStepsNoExponentHelps) {
  const double inf = std::numeric_limits<double>::infinity();
  const double big = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  // The main point is that these calls return at all. Decimal exponents of doubles run from about
  // -324 to 308, so a result outside -400 to 400 would mean that a search ran on past any useful
  // exponent. The range from -big to big is itself too large for a double and overflows to
  // infinity.
  for (const Scale& s : {Auto(big, -big), Auto(tiny, 0), Auto(big, 0), Manual(inf, 0, 1), Manual(1, 0, tiny),
                         Manual(big, -big, 0), Manual(std::nan(""), 0, 1)}) {
    EXPECT_GE(s.Exp, -400);
    EXPECT_LE(s.Exp, 400);
  }
  // The largest double would round up past the double range: it stays
  // the axis top.
  ExpectScale(Auto(big, 0), {-303, 179769, 0, 44942, 179769}, "the largest double");
}

// The column titles take row 0, so the values lie in rows 1 to 3. Row 1 holds 10 and 20, row 2
// holds -5 and -7; the tests below depend on these pairs.
void DataSheet(NotebookWriter& w) {
  WriteDataSheet(w, 0, "Data", {{"A", {10, -5, 1}}, {"B", {20, -7, 1}}, {"C", {1, 1, 1}}});
}

// Both series are a single cell of the same row, so a stacked chart has exactly one sum to form.
GraphSpec TwoSeries(uint16_t type, int16_t row) {
  GraphSpec g;
  g.Props.Type(type).ManualScale(100, -100, 10);
  g.Series = {{RangeRef::Column(0, row, row), ""}, {RangeRef::Column(1, row, row), ""}};
  return g;
}

TEST(ChartScan, StackedChartsCoverTheSumsOfTheSeries) {
  const ChartRun run = RunCharts(ChartNotebook(
      {TwoSeries(chart::kStacked, 1), TwoSeries(chart::kStacked3D, 2), TwoSeries(chart::kBars, 1)}, DataSheet));
  ASSERT_EQ(run.States.size(), 3u);
  // Stacking gives 10 + 20 = 30 and -5 + -7 = -12, while plain bars stop at the larger cell, 20.
  // The Min and Max of a series remain those of its own cells even when the chart is stacked.
  EXPECT_EQ(run.States[0].DataMax, 30.0);
  EXPECT_EQ(run.States[1].DataMin, -12.0);
  EXPECT_EQ(run.States[2].DataMax, 20.0);
  EXPECT_EQ(run.States[0].Series[1].Max, 20.0);
  EXPECT_EQ(run.States[1].Series[0].Min, -5.0);
}

TEST(ChartScan, SumsAreBroughtToTheChosenExponent) {
  GraphSpec pie;
  pie.Props.Type(chart::kPie);
  pie.Series = {{RangeRef::Column(2, 1, 3), ""}};
  GraphSpec manual = pie;
  manual.Props.ManualScale(10, 0, 1);
  // The two graphs differ only in how the scale is set. The automatic one settles on exponent 1,
  // where each cell of 1 counts as 10 and AbsSum is 30; the axis 0 to 10 set by hand stays at
  // exponent 0. AbsSumInt is 3 in the first graph, so it does not follow the exponent.
  const ChartRun run = RunCharts(ChartNotebook({pie, manual}, DataSheet));
  ASSERT_EQ(run.States.size(), 2u);
  EXPECT_EQ(run.States[0].ScaleExp, 1);
  EXPECT_EQ(run.States[0].Series[0].AbsSum, 30.0) << "cells 1, 1, 1 read at exponent 1";
  EXPECT_EQ(run.States[0].Series[0].AbsSumInt, 3);
  EXPECT_EQ(run.States[1].ScaleExp, 0);
  EXPECT_EQ(run.States[1].Series[0].AbsSum, 3.0);
}

TEST(ChartScan, ValuesThatAreNoFiniteNumbersAreLeftOut) {
  auto sheet = [](NotebookWriter& w) {
    w.SheetStart(0).SheetName("S").Extent({{0, 3}});
    // Only the 5 in row 1 is finite. If the infinity or the NaN entered the maximum or the sums,
    // none of the values checked below could come out as 5.
    w.Number(0, 1, 5).Number(0, 2, std::numeric_limits<double>::infinity()).Number(0, 3, std::nan(""));
    w.CellAreaEnd();
  };
  GraphSpec g;
  g.Series = {{RangeRef::Column(0, 1, 3), ""}};
  const ChartRun run = RunCharts(ChartNotebook({g}, sheet));
  ASSERT_EQ(run.States.size(), 1u);
  const ChartState& c = run.States[0];
  EXPECT_EQ(c.ScaledHigh, 5);
  EXPECT_EQ(c.ScaledStep, 1);
  EXPECT_EQ(c.Series[0].Max, 5.0);
  EXPECT_EQ(c.Series[0].AbsSumInt, 5);
}

// Cells beyond 32 bits have the integer view -2147483648; that must not
// pull the axis of data that are all positive down below 0.
TEST(ChartScan, ValuesBeyond32BitsKeepTheAxisOnTheirSide) {
  auto sheet = [](NotebookWriter& w) {
    WriteDataSheet(w, 0, "Big", {{"Up", {3e9, 4e9}}, {"Down", {-3e9, 1}}});
  };
  GraphSpec up;
  up.Series = {{RangeRef::Column(0, 1, 2), ""}};
  GraphSpec down;
  down.Series = {{RangeRef::Column(1, 1, 2), ""}};
  const ChartRun run = RunCharts(ChartNotebook({up, down}, sheet));
  ASSERT_EQ(run.States.size(), 2u);
  ExpectScale({run.States[0].ScaleExp, run.States[0].ScaledHigh, run.States[0].ScaledLow, run.States[0].ScaledStep,
               run.States[0].ScaleSpan},
              {-4, 400000, 0, 100000, 400000}, "3e9 and 4e9: 0 to 4e9");
  // The minimum is 0 although the smallest cell is 3e9, because the axis of positive data starts
  // at 0.
  EXPECT_EQ(run.States[0].DataMin, 0.0);
  // A value below -2147483648 lies below its integer view anyway.
  EXPECT_EQ(run.States[1].DataMin, -3e9);
  EXPECT_EQ(run.States[1].ScaledLow, -300000);
}

TEST(ChartScan, AHandSetAxisThatIsNoNumberIsScaledFromTheData) {
  GraphSpec g;
  g.Series = {{RangeRef::Column(0, 1, 1), ""}};
  g.Props.ManualScale(std::numeric_limits<double>::infinity(), 0, 1);
  const ChartRun run = RunCharts(ChartNotebook({g}, DataSheet));
  ASSERT_EQ(run.States.size(), 1u);
  // The infinite top is dropped and the axis follows the one cell of the range, 10, giving 0 to
  // 10.
  EXPECT_EQ(run.States[0].ScaledHigh, 10);
  EXPECT_EQ(run.States[0].ScaleSpan, 10);
}

// Geometry from the description, with the drawing bounds as a chart
// section start leaves them.
struct GeometryFixture : ::testing::Test {
  // Must be declared before c, which refers into it: members are initialised in the order of their
  // declaration.
  std::unique_ptr<VwProc> proc = std::make_unique<VwProc>();
  ChartDesc desc{};
  ChartState& c = proc->Section.Chart;

  // The bounds have to be set before DeriveChartState runs, because it widens them for a legend
  // that reaches past the right edge.
  void SetUp() override { c.Header = VectorHeader{20, -500, -500, 3000, 2000, 144, 144, 2, 0x00FFFFFFu}; }
};

TEST_F(GeometryFixture, DefaultPlacement) {
  desc.Plot.Flags = 3;
  DeriveChartState(&desc, proc->Section.Chart);
  EXPECT_EQ((std::vector<int16_t>{c.PlotRect.Left, c.PlotRect.Top, c.PlotRect.Right, c.PlotRect.Bottom}),
            (std::vector<int16_t>{100, 100, 2400, 1400}));
  // The titles are centred on the plot: (100 + 2400) / 2 = 1250 across and (100 + 1400) / 2 = 750
  // down.
  EXPECT_EQ(c.TitlePos.X, 1250);
  EXPECT_EQ(c.TitlePos.Y, 20);
  EXPECT_EQ(c.YTitlePos.X, 0);
  EXPECT_EQ(c.YTitlePos.Y, 750);
  EXPECT_EQ(c.LegendRect.Left, 0);  // no legend
  EXPECT_EQ(c.MarkerSize, 50);
  EXPECT_EQ(c.AutoScale, 1u);
}

TEST_F(GeometryFixture, GivenRectanglesAndTitles) {
  desc.Plot = PlotDesc{{200, 300, 1800, 1200}, 1, {}, 0};
  desc.Text[0].Flags = 2;
  std::strcpy(desc.Text[0].Text, "Title");
  desc.Text[0].Font.Size = 24;
  std::strcpy(desc.Text[1].Text, "Sub");
  desc.Text[1].Font.Size = 12;
  desc.Text[3] = TextDesc{{10, 400, 60, 900}, 1, 0, "Y", "", {}};
  desc.Text[3].Font.Size = 10;
  desc.Legend.Flags = 1;
  for (int i = 0; i < 4; ++i) desc.Legend.Rect[i] = static_cast<int16_t>(100 * (i + 1));
  desc.Legend.Rect[3] = 50;  // reversed: no legend
  DeriveChartState(&desc, proc->Section.Chart);
  EXPECT_EQ(c.PlotRect.Left, 200);
  EXPECT_EQ(c.PlotRect.Bottom, 1200);
  EXPECT_STREQ(c.Title.Text, "Title");
  // Sizes in the state are five times the font size: 24 gives 120, and 10 gives 50 for the y-axis
  // title.
  EXPECT_EQ(c.Title.Size, 120);
  // This comes to -20. A title may lie above 0, since the drawing bounds begin at -500.
  EXPECT_EQ(c.TitlePos.Y, 300 - 160 - 80 - 80);
  // A given title rectangle yields its right edge, 60, and its vertical middle, (400 + 900) / 2 =
  // 650.
  EXPECT_EQ(c.YTitlePos.X, 60);
  EXPECT_EQ(c.YTitlePos.Y, 650);
  EXPECT_EQ(c.YTitle.Size, 50);
  EXPECT_EQ(c.LegendRect.Left, 0);

  desc.TypeCode = 9;  // axisless: the y-axis title's position is computed
  desc.Legend = LegendDesc{};
  desc.Legend.Flags = 1;
  const int16_t given[4] = {2500, 100, 2900, 500};
  for (int i = 0; i < 4; ++i) desc.Legend.Rect[i] = given[i];
  DeriveChartState(&desc, proc->Section.Chart);
  EXPECT_EQ(c.YTitlePos.X, 0);
  EXPECT_EQ(c.LegendTextLen, -1);
  // A legend ending at 2900 fits within the bounds and leaves them alone; one ending at 3200 moves
  // the right bound out to 3200.
  EXPECT_EQ(c.Header.Right, 3000);
  desc.Legend.Rect[2] = 3200;
  DeriveChartState(&desc, proc->Section.Chart);
  EXPECT_EQ(c.Header.Right, 3200);
}

TEST_F(GeometryFixture, LegendPlacedByRule) {
  desc.Plot.Flags = 3;
  desc.Axis[2].Font.Size = 12;  // x-axis title size 60
  desc.Legend.Flags = 2;
  desc.Legend.Font.Size = 10;  // legend size 50
  DeriveChartState(&desc, proc->Section.Chart);
  // The gap of 90 is one and a half times the x-axis title size, and the height of 175 is three
  // and a half times the legend size. Left and right are those of the plot.
  EXPECT_EQ(c.LegendRect.Top, 1400 + 90);
  EXPECT_EQ(c.LegendRect.Bottom - c.LegendRect.Top, 175);
  EXPECT_EQ(c.LegendRect.Left, 100);
  EXPECT_EQ(c.LegendRect.Right, 2400);

  desc.Legend.Placement = 1;
  desc.Text[3].Font.Size = 8;  // y-axis title size 40
  DeriveChartState(&desc, proc->Section.Chart);
  // Beside the plot the gap is the y-axis title size, 2400 + 40, and the width of 150 is three
  // times the legend size.
  EXPECT_EQ(c.LegendRect.Left, 2440);
  EXPECT_EQ(c.LegendRect.Right, 2590);
  EXPECT_EQ(c.LegendRect.Top, 100);
  EXPECT_EQ(c.LegendSize, 50);
}

TEST_F(GeometryFixture, SeriesStylesAndPatternObjects) {
  desc.Series[0].Fill.Pattern = 0;
  desc.Series[1].Fill.Pattern = 0x1203;
  desc.Series[1].Fill.Colour = 0x00123456u;
  desc.Series[1].Line[0] = 0x0102;
  desc.Series[1].Line[2] = 0x5678;
  desc.Series[1].Line[3] = 0x0012;
  desc.Series[1].Marker = 0xFFFF;
  desc.Series[2].Fill.PatternId = 4097;
  desc.Legend.Fill.PatternId = 0x8000;  // negative as 16 bits: not an object
  desc.MarkerFont.Present = 1;
  desc.MarkerFont.Font.Size = 7;
  desc.Legend.Font.Size = 60;  // 300 keeps its low 8 bits
  DeriveChartState(&desc, proc->Section.Chart);
  // Pattern 0 becomes the solid pattern. Otherwise the low byte counts: 0x1203 gives 3, as the
  // line word 0x0102 gives style 2.
  EXPECT_EQ(c.Series[0].Pattern, kSolidPattern);
  EXPECT_EQ(c.Series[1].Pattern, 3);
  EXPECT_EQ(c.Series[1].Colour, 0x00123456u);
  EXPECT_EQ(c.Series[1].LineStyle, 2);
  // The edge colour is put together from two words, Line[3] above Line[2]: 0x0012 and 0x5678 make
  // 0x00125678.
  EXPECT_EQ(c.Series[1].EdgeColour, 0x00125678u);
  EXPECT_EQ(c.Series[1].Marker, -1);
  // Only the id 4097 counts as an object to step over; the legend's 0x8000 does not.
  EXPECT_EQ(c.PendingObjects, 1);
  EXPECT_EQ(c.MarkerSize, 35);
  EXPECT_EQ(c.LegendSize, 300 & 0xFF);
}

TEST(ChartGeometry, RectanglesAndTextStyles) {
  EXPECT_TRUE(IsNonEmptyRect(ChartRect{0, 0, 1, 1}));
  EXPECT_FALSE(IsNonEmptyRect(ChartRect{0, 0, 0, 5}));
  EXPECT_FALSE(IsNonEmptyRect(ChartRect{5, 5, 1, 9}));
  TextDesc text{};
  TextStyle style{77, "old"};
  LoadTextStyle(text, style);
  EXPECT_EQ(style.Size, 77);  // an empty text keeps the size
  EXPECT_STREQ(style.Text, "");
  // The last byte stays 0 from the initialisation, so the source text is terminated. The style
  // keeps only its first 38 characters.
  std::memset(text.Text, 'a', sizeof text.Text - 1);
  text.Font.Size = 20000;  // 100000 as a 16-bit product
  LoadTextStyle(text, style);
  EXPECT_EQ(std::strlen(style.Text), 38u);
  // 20000 * 5 = 100000 wraps to 100000 - 131072 = -31072, so a very large font size can turn
  // negative.
  EXPECT_EQ(style.Size, static_cast<int16_t>(100000 - 65536 * 2));
}

}  // namespace
