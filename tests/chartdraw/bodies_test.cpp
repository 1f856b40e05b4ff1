// The bar, stacked-bar, line and area bodies over small data sheets, read
// back as geometry.
#include "chartdraw/bodies.h"

#include "draw_fixture.h"

namespace chartdrawtest {
namespace {

using qpwtest::NotebookWriter;
using BodiesTest = DrawTest;

// The rectangles after the plot frame (the first rectangle).
std::vector<Words> Bars(const std::vector<DrawOp>& ops) {
  std::vector<Words> out;
  bool frame = false;
  // The flag is tested before it is set, so the first rectangle is skipped and later ones are
  // kept. A drawing with only the frame and one with no rectangle both give an empty list.
  for (const DrawOp& op : ops)
    if (op.Is(VoRectangle)) {
      if (frame) out.push_back(op.Words);
      frame = true;
    }
  return out;
}

// Cells column by column: values[col][row].
NotebookWriter Columns(const std::vector<std::vector<int16_t>>& values) {
  // Storage order matters to the stacked body: {{10, -5}, {20, -7}} is written as column 0 rows 0
  // and 1, then column 1 rows 0 and 1. Columns may differ in length; a short one simply has no
  // cells at its end.
  NotebookWriter w;
  for (size_t col = 0; col < values.size(); ++col)
    for (size_t row = 0; row < values[col].size(); ++row)
      w.Integer(static_cast<uint8_t>(col), static_cast<uint16_t>(row), values[col][row]);
  return w;
}

TEST_F(BodiesTest, ClusteredBarsFollowTheCategoryGeometry) {
  // Three series in columns over rows 1 to 4: slot 575, bar width 128,
  // lead 95.
  NotebookWriter w;
  for (uint8_t col = 0; col < 3; ++col)
    for (uint16_t row = 1; row <= 4; ++row) w.Integer(col, row, static_cast<int16_t>(10 * (col + 1) + row));
  Load(w);
  c->SeriesCount = 3;
  c->PointCount = 4;
  // Each series takes one column, rows 1 to 4. Bars come out series by series, so position p of
  // series s is at index 4 × s + p.
  for (int i = 0; i < 3; ++i) SetRange(i, static_cast<uint8_t>(i), 1, static_cast<uint8_t>(i), 4);
  EXPECT_EQ(DrawBars(Parts()), 1);  // the host's answer to the closing break
  const auto bars = Bars(Ops());
  ASSERT_EQ(bars.size(), 12u);
  // Series 1 (cells 21..24) at position 2 holds 23: 1400 - 1300 × 23 / 100.
  EXPECT_EQ(bars[4 + 2], (Words{1473, 1400, 1601, 1101}));
  EXPECT_EQ(bars[0], (Words{195, 1400, 323, 1257}));  // series 0, position 0, value 11
  EXPECT_EQ(host->Calls.back().Index, SO_BREAK);
  EXPECT_EQ(host->Calls.back().Args[0], BREAK_DRAWING);
}

// Truncation comes after the subtraction here, giving 966. The line body truncates earlier and
// puts the same cell at 967, so the two roundings must not be merged.
TEST_F(BodiesTest, BarEndIsTheWholeExpressionTruncated) {
  Load(Columns({{1}}));
  c->ScaleSpan = 3;  // 1400 - 1300 × 1 / 3 = 966.67
  SetRange(0, 0, 0, 0, 0);
  DrawBars(Parts());
  EXPECT_EQ(Bars(Ops()).at(0)[3], 966);
}

TEST_F(BodiesTest, BarsWithoutRoomTakeWidthOneAndTheSeriesCountAsCategoryWidth) {
  NotebookWriter w;
  // The only cell is in column 5, row 2, so a single bar of series 5 at position 2 is expected.
  w.Integer(5, 2, 10);
  Load(w);
  c->SeriesCount = 16;
  c->PointCount = 4;
  c->PlotRect.Right = 140;  // slot 10: (10 - 3) / 16 = 0
  for (int i = 0; i < 16; ++i) SetRange(i, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i), 3);
  DrawBars(Parts());
  // Categories now step by 16, the series count, instead of by the slot of 10: 100 + 2 × 16 + 5 =
  // 137, and width 1 ends the bar at 138.
  EXPECT_EQ(Bars(Ops()), (std::vector<Words>{{2 * 16 + 100 + 5, 1400, 138, 1270}}));
}

TEST_F(BodiesTest, ThreeDBarsGetTopAndSideFacesAndNegativesTheirTopAtTheZeroLine) {
  Load(Columns({{100, -40}}));
  c->ThreeD = 1;
  c->PointCount = 2;
  c->ScaledLow = -50;
  c->ScaledHigh = 150;
  c->ScaleSpan = 200;
  SetRange(0, 0, 0, 0, 1);
  DrawBars(Parts());
  // slot 1150, depth 191, bar 767 - 383 = 384, plot top 100 + 191, H 1109,
  // zero line 1400 + (-50 × 1109) / 200 = 1123.
  EXPECT_EQ(c->PlotRect.Top, 291);
  EXPECT_EQ(c->BaselineY, 1123);
  // Heights use the reduced plot: 100 takes 100 × 1109 / 200 = 554.5 up from 1123, truncated to
  // 568, and -40 takes 221.8 down to 1344.
  EXPECT_EQ(Bars(Ops()), (std::vector<Words>{{483, 1123, 867, 568}, {1633, 1123, 2017, 1344}}));
  // Each bar gives its top face, then its right side, with the far edge shifted by the depth: 867
  // + 191 = 1058 and 568 - 191 = 377. The negative bar's top face lies at 1123, not at its end of
  // 1344.
  EXPECT_EQ(qpwtest::PolygonsOf(Ops()),
            (std::vector<Words>{{483, 568, 867, 568, 1058, 377, 674, 377},
                                {867, 1123, 867, 568, 1058, 377, 1058, 932},
                                {1633, 1123, 2017, 1123, 2208, 932, 1824, 932},
                                {2017, 1344, 2017, 1123, 2208, 932, 2208, 1153}}));
}

TEST_F(BodiesTest, HatchedBarIsFramedByHatchMode) {
  Load(Columns({{5}}));
  c->Series[0].Pattern = 3;
  SetRange(0, 0, 0, 0, 0);
  DrawBars(Parts());
  const auto ops = Ops();
  size_t at = 0;
  while (at < ops.size() && !ops[at].IsAttr(VaHatchMode)) ++at;
  // If no hatch mode was recorded, the search stops at the end of the list, and this assertion
  // keeps the indexing below in range.
  ASSERT_LT(at + 3, ops.size());
  EXPECT_TRUE(ops[at + 1].IsAttr(VaBrush));
  EXPECT_EQ(ops[at + 1].Brush.Style, 2);
  EXPECT_EQ(ops[at + 1].Brush.Hatch, 3);
  EXPECT_TRUE(ops[at + 2].Is(VoRectangle));
  EXPECT_TRUE(ops[at + 3].IsAttr(VaHatchMode));
}

// A count of zero returns before any host call, even the closing break. A negative count takes
// another path, tested further down.
TEST_F(BodiesTest, ZeroSeriesDrawNothing) {
  c->SeriesCount = 0;
  for (auto body : {&DrawBars, &DrawStackedBars, &DrawLines, &DrawAreas}) {
    Clear();
    EXPECT_EQ(body(Parts()), 0);
    EXPECT_TRUE(host->Calls.empty());
  }
}

TEST_F(BodiesTest, StackedBarsStackUpAndDownFromTheZeroLine) {
  Load(Columns({{10, -5}, {20, -7}}));
  c->SeriesCount = 2;
  c->PointCount = 2;
  c->ScaledLow = -50;
  c->ScaledHigh = 150;
  c->ScaleSpan = 200;
  SetRange(0, 0, 0, 0, 1);
  SetRange(1, 1, 0, 1, 1);
  DrawStackedBars(Parts());
  // The zero line is 1400 - 50 × 1300 / 200 = 1075. Each bar starts from the truncated end of the
  // one before: -5 ends at 1107.5, cut to 1107, and -7 then at 1152.5, cut to 1152. Summing -12
  // first would give 1153.
  EXPECT_EQ(Bars(Ops()), (std::vector<Words>{{291, 1075, 1058, 1010},
                                            {291, 1010, 1058, 880},
                                            {1441, 1075, 2208, 1107},
                                            {1441, 1107, 2208, 1152}}));
}

TEST_F(BodiesTest, StackedSeriesIsFoundOnlyAfterThePreviousSeriesCell) {
  NotebookWriter w;
  // The write order is the point of this test: in row 0 column 1 is stored before column 0, in row
  // 1 after it. Columns() could not produce this.
  w.Integer(1, 0, 20).Integer(0, 0, 10).Integer(0, 1, 5).Integer(1, 1, 7);
  Load(w);
  c->SeriesCount = 2;
  c->PointCount = 2;
  SetRange(0, 0, 0, 0, 1);
  SetRange(1, 1, 0, 1, 1);
  DrawStackedBars(Parts());
  // Category 0 misses series 1 (stored before series 0's cell).
  EXPECT_EQ(Bars(Ops()), (std::vector<Words>{{291, 1400, 1058, 1270}, {1441, 1400, 2208, 1335}, {1441, 1335, 2208, 1244}}));
}

TEST_F(BodiesTest, StackedThreeDTopFaceTakesTheLastUpwardSeries) {
  Load(Columns({{10, -5}, {20, -7}}));
  c->ThreeD = 1;
  c->SeriesCount = 2;
  c->PointCount = 2;
  c->ScaledLow = -50;
  c->ScaledHigh = 150;
  c->ScaleSpan = 200;
  c->Series[0].Colour = 0xAAu;
  c->Series[1].Colour = 0xBBu;
  SetRange(0, 0, 0, 0, 1);
  SetRange(1, 1, 0, 1, 1);
  DrawStackedBars(Parts());
  // slot 1150, depth 191, bar 767 - 191 = 576, plot top 100 - 191, H 1491,
  // zero line 1400 + (-50 × 1491) / 200 = 1028; lead 287.
  EXPECT_EQ(c->PlotRect.Top, -91);
  EXPECT_EQ(c->BaselineY, 1028);
  const auto ops = Ops();
  std::vector<std::pair<uint32_t, Words>> tops;
  uint32_t brush = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    if (ops[i].IsAttr(VaBrush)) brush = ops[i].Brush.Colour;
    // Top faces are told from side faces by their first edge, which is level; a side face starts
    // with a vertical edge. The brush colour in force at that moment names the series the face
    // belongs to.
    if (ops[i].Is(VoPolyPoints) && ops[i].Words[1] == ops[i].Words[3]) tops.push_back({brush, ops[i].Words});
  }
  // Category 0 ends with series 1 on top: 1028 to 953 to 803, each step truncated. Category 1 has
  // no upward bar, so its face lies on the zero line in the colour of series 0.
  EXPECT_EQ(tops, (std::vector<std::pair<uint32_t, Words>>{
                      {0xBBu, {387, 803, 963, 803, 1154, 612, 578, 612}},
                      {0xAAu, {1537, 1028, 2113, 1028, 2304, 837, 1728, 837}}}));
}

TEST_F(BodiesTest, NegativeSeriesCountStacksNothingButDrawsFrameLabelsAndBreak) {
  Load(Columns({{10, 20}}));
  c->SeriesCount = -3;
  c->PointCount = 2;
  SetText(c->Title, "Stacked", 100);
  SetRange(0, 0, 0, 0, 1);
  EXPECT_EQ(DrawStackedBars(Parts()), 1);
  // Bars() is also empty when nothing at all is drawn, so the frame is counted separately below.
  EXPECT_TRUE(Bars(Ops()).empty());
  EXPECT_EQ(Objects(VoRectangle).size(), 1u);  // the plot frame
  EXPECT_EQ(qpwtest::TextsOf(Ops()).front(), "Stacked");
  EXPECT_EQ(host->Calls.back().Args[0], BREAK_DRAWING);
}

TEST_F(BodiesTest, LinesJoinPointsOnTheCategoryEdgesWithAMarkerOnEach) {
  Load(Columns({{10, 20, 30}}));
  c->PointCount = 3;
  c->Series[0].Marker = 4;
  c->Series[0].LineStyle = 2;
  c->Series[0].Colour = 0x11u;
  c->Series[0].EdgeColour = 0x22u;
  SetRange(0, 0, 0, 0, 2);
  DrawLines(Parts());
  // Points (100, 1270), (1250, 1140), (2400, 1010); markers 25 wide.
  std::vector<Words> segments;
  // Connecting lines are drawn from the new point back to the previous one, so their first x is
  // the larger. This sets them apart from the other lines of the drawing.
  for (const Words& l : WordsOf(VoLine))
    if (l[0] > l[2]) segments.push_back(l);
  EXPECT_EQ(segments, (std::vector<Words>{{1250, 1140, 100, 1270}, {2400, 1010, 1250, 1140}}));
  // Three points leave two steps of 2300 / 2 = 1150. A marker starts 12 left of and above its
  // point and is 25 wide: 100 - 12 = 88, 88 + 25 = 113.
  EXPECT_EQ(WordsOf(VoEllipse),
            (std::vector<Words>{{88, 1258, 113, 1283}, {1238, 1128, 1263, 1153}, {2388, 998, 2413, 1023}}));
  const auto ops = Ops();
  size_t first = 0;
  while (!ops[first].Is(VoLine) || ops[first].Words[0] <= ops[first].Words[2]) ++first;
  // The segment's pen: the line style in the series colour; markers the
  // edge colour at width 2.
  ASSERT_TRUE(ops[first - 1].IsAttr(VaPen));
  EXPECT_EQ(ops[first - 1].Pen.Style, 2);
  EXPECT_EQ(ops[first - 1].Pen.Colour, 0x11u);
  EXPECT_EQ(ops[first - 1].Pen.WidthX, 2);
  EXPECT_EQ(ops[first + 1].Pen.Colour, 0x22u);
  EXPECT_EQ(ops[first + 1].Pen.WidthX, 2);
}

TEST_F(BodiesTest, LinePointTruncatesTheProductFirst) {
  Load(Columns({{1}}));
  c->ScaleSpan = 3;  // 1400 - trunc(1 × 1300) / 3 = 1400 - 433
  c->Series[0].Marker = 4;
  SetRange(0, 0, 0, 0, 0);
  DrawLines(Parts());
  // Points on the edges need one step fewer than there are points, so a count of 1 would leave no
  // step to divide the width by.
  EXPECT_EQ(c->PointCount, 2);  // raised for points on the edges
  EXPECT_EQ(WordsOf(VoEllipse), (std::vector<Words>{{88, 955, 113, 980}}));  // one point: one marker, no line
}

TEST_F(BodiesTest, MarkerOnlyTypesDrawNoConnectingLines) {
  Load(Columns({{10, 20, 30}}));
  c->PointCount = 3;
  c->NoLine = 1;
  c->Series[0].Marker = 4;
  SetRange(0, 0, 0, 0, 2);
  DrawLines(Parts());
  for (const Words& l : WordsOf(VoLine)) EXPECT_LE(l[0], l[2]);
  EXPECT_EQ(Objects(VoEllipse).size(), 3u);
}

TEST_F(BodiesTest, AreaBandsRunBetweenConsecutiveSeriesAndCloseOnTheZeroLine) {
  Load(Columns({{10, 20, 30}, {40, 50}}));
  c->SeriesCount = 2;
  c->PointCount = 3;
  SetRange(0, 0, 0, 0, 2);
  SetRange(1, 1, 0, 1, 2);  // lacks its last cell
  DrawAreas(Parts());
  // Each band runs left to right along its own points and back along the zero line or the previous
  // series. Values are not summed: 40 lies at 1400 - 520 = 880. The missing last cell of series 1
  // counts as zero, at (2400, 1400).
  EXPECT_EQ(qpwtest::PolygonsOf(Ops()),
            (std::vector<Words>{{100, 1270, 1250, 1140, 2400, 1010, 2400, 1400, 100, 1400},
                                {100, 880, 1250, 750, 2400, 1400, 2400, 1010, 1250, 1140, 100, 1270}}));
}

TEST_F(BodiesTest, AreaSeriesWithMoreCellsThanPointsKeepsItsFirstPoints) {
  NotebookWriter w;
  for (uint16_t row = 0; row < 140; ++row) w.Integer(0, row, static_cast<int16_t>(row + 10));
  Load(w);
  c->PointCount = 2;
  SetRange(0, 0, 0, 0, 139);
  DrawAreas(Parts());
  // Only rows 0 and 1 are used, with values 10 and 11, although the range covers 140 cells. The
  // surplus must not add points or stretch the band.
  EXPECT_EQ(qpwtest::PolygonsOf(Ops()), (std::vector<Words>{{100, 1270, 2400, 1257, 2400, 1400, 100, 1400}}));
}

TEST_F(BodiesTest, ABlankCellDrawsAsZeroAndASeriesWithoutCellsDrawsNothing) {
  NotebookWriter w;
  w.Integer(0, 0, 10).Blank(0, 1).Integer(0, 2, 30);
  // The bodies change the chart record as they draw, so each one gets a fresh load and its own
  // settings.
  const auto load = [&] {
    Load(w);
    c->PointCount = 3;
    SetRange(0, 0, 0, 0, 2);
  };

  load();
  DrawBars(Parts());
  // The blank cell keeps its place in the row as a bar of no height, from 1400 to 1400.
  EXPECT_EQ(Bars(Ops()), (std::vector<Words>{{227, 1400, 738, 1270}, {993, 1400, 1504, 1400}, {1759, 1400, 2270, 1010}}));

  load();
  c->SeriesCount = 2;
  SetRange(1, 3, 0, 3, 2);  // an empty column
  for (int i = 0; i < 2; ++i) c->Series[i].Marker = 4;
  DrawLines(Parts());
  // Only the three markers of series 0 appear. The empty column adds none, while the blank cell
  // has one centred on the zero line.
  EXPECT_EQ(WordsOf(VoEllipse),
            (std::vector<Words>{{88, 1258, 113, 1283}, {1238, 1388, 1263, 1413}, {2388, 998, 2413, 1023}}));

  load();
  c->Series[0].AbsSum = 40;
  DrawPies(Parts());
  std::vector<Words> angles;
  for (const Words& wedge : WordsOf(VoWedge)) angles.push_back({wedge[4], wedge[5]});
  // Start and end angles, with 3600 to the circle: 10 of 40 ends at 900, the blank cell spans
  // nothing, and 30 of 40 reaches 3600, which is written as 0.
  EXPECT_EQ(angles, (std::vector<Words>{{0, 900}, {900, 900}, {900, 0}}));
}

TEST_F(BodiesTest, ValueLabelsShowTheCellValueWhereTheSeriesAsksForThem) {
  Load(Columns({{5000}}));
  c->ScaleExp = -1;  // cells read as 500 at the axis scale
  c->ScaleSpan = 1000;
  c->Series[0].ShowValues = 1;
  SetRange(0, 0, 0, 0, 0);
  DrawBars(Parts());
  const auto texts = Objects(VoText);
  ASSERT_FALSE(texts.empty());
  // The label comes from the cell's own 5000, not from the 500 that sets the bar's height.
  EXPECT_EQ(texts[0].Text, "5.000e3");
  EXPECT_EQ(texts[0].Words[2], 14);
}

}  // namespace
}  // namespace chartdrawtest
