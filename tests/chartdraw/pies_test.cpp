// The pie body: slice angles, percentages that sum to 100.0, rims of tilted
// pies, label placement, the grid of one pie per series.
#include "chartdraw/bodies.h"

#include <cmath>

#include "draw_fixture.h"

namespace chartdrawtest {
namespace {

using qpwtest::NotebookWriter;
class PieTest : public DrawTest {
 protected:
  void Pie(const std::vector<int16_t>& cells, int16_t points, uint8_t labels = 0) {
    NotebookWriter w;
    double sum = 0;
    for (size_t row = 0; row < cells.size(); ++row) {
      w.Integer(0, static_cast<uint16_t>(row), cells[row]);
      sum += std::abs(cells[row]);
    }
    Load(w);
    c->ChartType = 2;
    c->PointCount = points;
    c->PieLabels = labels;
    c->Series[0].AbsSum = sum;
    SetRange(0, 0, 0, 0, static_cast<int16_t>(points - 1));
  }
  std::vector<Words> Angles() const {
    std::vector<Words> out;
    for (const Words& w : WordsOf(VoWedge)) out.push_back({w[4], w[5]});
    return out;
  }
  std::vector<std::string> Labels() const {
    std::vector<std::string> out;
    for (const DrawOp& op : Objects(VoWedgeText)) out.push_back(op.Text);
    return out;
  }
};

TEST_F(PieTest, SlicesShareTheTurnAndPercentagesSumToOneHundred) {
  struct Case {
    std::vector<int16_t> Cells;
    int16_t Points;
    std::vector<Words> Angles;
    std::vector<std::string> Labels;
  };
  const Case cases[] = {
      {{1, 1, 1}, 3, {{0, 1200}, {1200, 2400}, {2400, 0}}, {"(33.3%)", "(33.4%)", "(33.3%)"}},
      {{1, 3}, 2, {{0, 900}, {900, 0}}, {"(25.0%)", "(75.0%)"}},
      {{-1, 1}, 2, {{0, 1800}, {1800, 0}}, {"(50.0%)", "(50.0%)"}},
      // Shorter than PointCount: no slice closes the pie to exactly 0.
      {{1, 1, 1}, 4, {{0, 1200}, {1200, 2400}, {2400, 3600}}, {"(33.3%)", "(33.4%)", "(33.3%)"}},
      // A sum of 0: slices of no sweep, 0 before the last position.
      {{0, 0}, 2, {{0, 0}, {0, 0}}, {"(.0%)", "(100.0%)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Labels.front());
    Pie(k.Cells, k.Points, 2);
    EXPECT_EQ(DrawPies(Parts()), 1);
    EXPECT_EQ(Angles(), k.Angles);
    EXPECT_EQ(Labels(), k.Labels);
  }
}

TEST_F(PieTest, FlatPieIsACircleInsideThePlot) {
  Pie({1, 3}, 2);
  DrawPies(Parts());
  // Cell size H = 1300, q = 325: (100 + 54, 100 + 54) to 650 further.
  EXPECT_EQ(WordsOf(VoWedge).at(0), (Words{154, 154, 804, 804, 0, 900}));
  const auto ops = Ops();
  EXPECT_EQ(ops.at(0).Pen.WidthX, 5);
  EXPECT_TRUE(Objects(VoWedgeText).empty());
  // Closing: hollow brush, thin pen, then the break.
  const auto& last = ops.back();
  EXPECT_TRUE(last.IsAttr(VaPen));
  EXPECT_EQ(last.Pen.WidthX, 1);
  EXPECT_EQ(ops[ops.size() - 2].Brush.Style, 1);
  EXPECT_EQ(host->Calls.back().Args[0], BREAK_DRAWING);
}

TEST_F(PieTest, TiltedPieDrawsRimsOnItsFrontHalfAndLowersFrontLabels) {
  Pie({3, 5, 4}, 3, 2);  // slices (0, 900), (900, 2400), (2400, 0)
  c->ThreeD = 1;
  DrawPies(Parts());
  // q 325, depth 65: ellipse (154, 208)-(804, 533).
  EXPECT_EQ(WordsOf(VoWedge), (std::vector<Words>{{154, 208, 804, 533, 0, 900},
                                                 {154, 208, 804, 533, 900, 2400},
                                                 {154, 208, 804, 533, 2400, 0}}));
  EXPECT_EQ(WordsOf(VoFigureBegin), (std::vector<Words>(2, Words{12, 154, 208, 804, 599, 0})));
  EXPECT_EQ(WordsOf(VoFigureArc),
            (std::vector<Words>{{154, 208, 804, 533, 1800, 2400}, {154, 208, 804, 533, 2400, 3600}}));
  EXPECT_EQ(WordsOf(VoFigureArcTo),
            (std::vector<Words>{{154, 273, 804, 598, 2400, 1800}, {154, 273, 804, 598, 3600, 2400}}));
  EXPECT_EQ(WordsOf(VoFigureDraw), (std::vector<Words>(2, Words{3})));
  EXPECT_EQ(Objects(VoFigureEnd).size(), 2u);
  // Middle angles 450, 1650, 3000: left baseline, right baseline, centre
  // top; the last lies in front and is moved down by the depth.
  const auto texts = Objects(VoWedgeText);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].Words, (Words{89, 176, 869, 565, 450, 0, 24, 7}));
  EXPECT_EQ(texts[1].Words, (Words{89, 176, 869, 565, 1650, 0, 26, 7}));
  EXPECT_EQ(texts[2].Words, (Words{89, 241, 869, 630, 3000, 0, 6, 7}));
}

TEST_F(PieTest, ValueLabelsShowTheCellValueAndItsCategory) {
  Pie({1234}, 1, 1);
  std::strcpy(c->CategoryLabel[0], "Q1");
  DrawPies(Parts());
  EXPECT_EQ(Labels(), (std::vector<std::string>{"1234Q1"}));

  // Under a scale exponent the label still shows the cell's value.
  Pie({5000}, 1, 1);
  c->ScaleExp = -1;
  DrawPies(Parts());
  EXPECT_EQ(Labels(), (std::vector<std::string>{"5.000e3"}));
}

TEST_F(PieTest, CellsThatAreNoNumberStillGetTheirSlicesAndLabels) {
  // The section start leaves such cells out of AbsSum; here each one's share
  // is no number, and a dozen of them would run the sum of the percentages
  // shown past 32 bits.
  NotebookWriter w;
  w.Integer(0, 0, 1);
  for (uint16_t row = 1; row <= 12; ++row) w.Number(0, row, std::nan(""));
  Load(w);
  c->ChartType = 2;
  c->PointCount = 14;
  c->PieLabels = 2;
  c->Series[0].AbsSum = 1;
  SetRange(0, 0, 0, 0, 13);
  EXPECT_EQ(DrawPies(Parts()), 1);
  std::vector<Words> angles(13, Words{3600, 3600});  // no sweep for a share that is no number
  angles[0] = {0, 3600};
  EXPECT_EQ(Angles(), angles);
  const auto labels = Labels();
  ASSERT_EQ(labels.size(), 13u);
  EXPECT_EQ(labels[0], "(100.0%)");
}

TEST_F(PieTest, SlicesPastTheSixteenthTakeTheSlotStylesAgain) {
  Pie(std::vector<int16_t>(20, 1), 20);
  c->Series[1].Colour = 0x00ABCDEFu;
  c->Series[1].Pattern = 7;
  DrawPies(Parts());
  const auto ops = Ops();
  std::vector<size_t> wedges;
  for (size_t i = 0; i < ops.size(); ++i)
    if (ops[i].Is(VoWedge)) wedges.push_back(i);
  ASSERT_EQ(wedges.size(), 20u);
  for (size_t k : {size_t{1}, size_t{17}}) {
    const size_t at = wedges[k];
    EXPECT_TRUE(ops[at - 1].IsAttr(VaBrush));
    EXPECT_EQ(ops[at - 1].Brush.Colour, 0x00ABCDEFu) << k;
    EXPECT_EQ(ops[at - 1].Brush.Hatch, 1) << k;
    EXPECT_TRUE(ops[at - 2].IsAttr(VaHatchMode)) << k;
  }
}

TEST_F(PieTest, ALabelPastTheSixtyFourthPointHasNoCategoryText) {
  NotebookWriter w;
  w.Integer(70, 0, 7);
  Load(w);
  c->ChartType = 2;
  c->PointCount = 64;
  c->PieLabels = 1;
  c->Series[0].AbsSum = 7;
  SetRange(0, 0, 0, 99, 0);  // one row of 100 columns: the cell at position 70
  for (auto& label : c->CategoryLabel) std::strcpy(label, "C");
  SetText(c->Title, std::string(39, 'Z').c_str(), 100);
  DrawPies(Parts());
  EXPECT_EQ(Labels(), (std::vector<std::string>{"7"}));
}

TEST_F(PieTest, PiePerSeriesIsLaidOutInAGrid) {
  NotebookWriter w;
  for (uint8_t col = 0; col < 5; ++col) w.Integer(col, 0, 1);
  Load(w);
  c->ChartType = 20;
  c->SeriesCount = 5;
  for (int i = 0; i < 5; ++i) {
    SetRange(i, static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i), 0);
    c->Series[i].AbsSum = 1;
  }
  DrawPies(Parts());
  // 3 columns of W / 3 = 766: q = 191, diameter 382.
  EXPECT_EQ(WordsOf(VoWedge), (std::vector<Words>{{131, 131, 513, 513, 0, 0},
                                                 {897, 131, 1279, 513, 0, 0},
                                                 {1663, 131, 2045, 513, 0, 0},
                                                 {131, 897, 513, 1279, 0, 0},
                                                 {897, 897, 1279, 1279, 0, 0}}));

  Clear();
  c->SeriesCount = 0;
  EXPECT_EQ(DrawPies(Parts()), 0);
  EXPECT_TRUE(host->Calls.empty());

  // A negative count, and a single pie without series: no pie, but the
  // pen, the closing steps and the break.
  for (int16_t type : {20, 2}) {
    Clear();
    c->ChartType = type;
    c->SeriesCount = type == 20 ? -2 : 0;
    EXPECT_EQ(DrawPies(Parts()), 1);
    EXPECT_TRUE(Objects(VoWedge).empty());
    EXPECT_EQ(host->Calls.back().Args[0], BREAK_DRAWING);
  }
}

}  // namespace
}  // namespace chartdrawtest
