// The frame and label passes, the legend and the titles, read back from the
// drawing calls.
#include "chartdraw/frame.h"

#include "draw_fixture.h"

namespace chartdrawtest {
namespace {

using FrameTest = DrawTest;

// The value-axis ticks of a frame pass: lines from the plot's left edge.
std::vector<Words> Ticks(const std::vector<DrawOp>& ops, int left) {
  // A tick is a level line that starts at the left edge and runs right for less than 100 units.
  // The length limit keeps out the zero line and the bottom line, which start at the same edge but
  // cross the whole plot.
  std::vector<Words> out;
  for (const DrawOp& op : ops)
    if (op.Is(VoLine) && op.Words[0] == left && op.Words[1] == op.Words[3] && op.Words[2] > left &&
        op.Words[2] < left + 100)
      out.push_back(op.Words);
  return out;
}

TEST_F(FrameTest, FlatFramePassDrawsZeroLineFrameAndTicks) {
  // The range from -50 to 150 in steps of 50 makes four steps of 1300 / 4 = 325 units, so there
  // are five ticks and zero lies one step above the bottom.
  c->ScaledLow = -50;
  c->ScaledHigh = 150;
  c->ScaleSpan = 200;
  c->ScaledStep = 50;
  // The second argument is a set of bits: 1 draws the frame and the ticks, 2 the labels, and 1 | 2
  // both in one call.
  DrawFrame(Parts(), 1);
  EXPECT_EQ(c->BaselineY, 1075);  // 1400 + (-50 × 1300) / 200
  const auto ops = Ops();
  ASSERT_GE(ops.size(), 5u);
  EXPECT_TRUE(ops[0].IsAttr(VaPen));
  EXPECT_EQ(ops[0].Pen.WidthX, 1);
  EXPECT_EQ(ops[0].Pen.WidthY, 1);
  EXPECT_EQ(ops[0].Pen.Colour, 0x02000000u);
  EXPECT_EQ(ops[1].Brush.Style, 1);
  EXPECT_EQ(qpwtest::Describe(ops[2]), "VoLine 100 1075 2400 1075");
  EXPECT_EQ(qpwtest::Describe(ops[3]), "VoLine 100 1400 2400 1400");
  EXPECT_EQ(qpwtest::Describe(ops[4]), "VoRectangle 100 100 2400 1400");
  // Five ticks of length 1300 / 30 = 43, from the bottom up.
  EXPECT_EQ(Ticks(ops, 100), (std::vector<Words>{{100, 1400, 143, 1400},
                                                 {100, 1075, 143, 1075},
                                                 {100, 750, 143, 750},
                                                 {100, 425, 143, 425},
                                                 {100, 100, 143, 100}}));
  EXPECT_TRUE(Objects(VoText).empty());
}

TEST_F(FrameTest, BaselineSpanFallsBackToHighThenOne) {
  // High minus low is 0 and so is the high, which leaves 1 as the divisor: 1400 + (0 × 1300) / 1
  // stays at the plot's bottom.
  c->ScaledHigh = c->ScaledLow = 0;
  DrawFrame(Parts(), 1);
  EXPECT_EQ(c->BaselineY, 1400);
  // ScaleSpan still holds the fixture's 100, which would give 2050. The expected 2700 shows that
  // the baseline takes its span from the high and the low, and that it is not held inside the
  // plot.
  c->ScaledHigh = c->ScaledLow = 50;  // span 50: 1400 + 50 × 1300 / 50
  DrawFrame(Parts(), 1);
  EXPECT_EQ(c->BaselineY, 2700);
}

TEST_F(FrameTest, LabelPassWritesValueLabelsFromTheBottom) {
  c->ScaledLow = -50;
  c->ScaledHigh = 150;
  c->ScaleSpan = 200;
  c->ScaledStep = 50;
  c->YTitle.Size = 60;
  DrawFrame(Parts(), 2);
  const auto texts = Objects(VoText);
  ASSERT_EQ(texts.size(), 5u);
  const char* expected[] = {"-50", "0", "50", "100", "150"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(texts[i].Text, expected[i]);
    // Labels step up with the ticks, 325 units each, and sit a third of the tick length lower: 43
    // / 3 = 14, so the first is at 1414 and the last at 114. Their x of 57 is the left edge less
    // one tick length, 100 - 43.
    const int y = 1400 - 325 * static_cast<int>(i) + 43 / 3;
    EXPECT_EQ(texts[i].Words, (Words{57, y, 26, static_cast<int>(texts[i].Text.size())}));
  }
  EXPECT_TRUE(Ticks(Ops(), 100).empty());  // no tick lines in the label pass
  int fonts45 = 0;
  for (const DrawOp& op : Ops()) fonts45 += op.IsAttr(VaFont) && op.Font.Height == 45;
  EXPECT_EQ(fonts45, 5);  // (3 × 60) / 4, sent for every tick
}

TEST_F(FrameTest, ThreeDFrameDrawsWallsAndMovesTheLegendThreeDepths) {
  c->ThreeD = 1;
  c->PointCount = 4;  // category width 575, depth 95
  c->ScaledLow = -50;
  c->ScaledHigh = 150;
  c->ScaleSpan = 200;
  c->LegendTextLen = 5;
  SetRect(c->LegendRect, 2600, 100, 2900, 400);
  DrawFrame(Parts(), 1);
  std::vector<std::string> shapes;
  // Tick lines are filtered out by handing Ticks one call at a time; attribute calls are skipped
  // too, so the list holds the walls, edges and legend box in drawing order.
  for (const DrawOp& op : Ops())
    if (!op.Attr && Ticks({op}, 100).empty()) shapes.push_back(qpwtest::Describe(op));
  // Points on the back wall are the front ones moved by the depth, 95 right and 95 up: the plot
  // corner 100, 100 becomes 195, 5 and the zero line at 1075 becomes 980.
  EXPECT_EQ(shapes, (std::vector<std::string>{
                        "VoLine 100 1075 2400 1075", "VoLine 100 1400 2400 1400",
                        "VoRectangle 195 5 2495 1305", "VoLine 195 5 100 100", "VoLine 100 1400 100 100",
                        "VoLine 100 1400 195 1305", "VoLine 100 1400 2400 1400", "VoLine 2495 1305 2400 1400",
                        "VoLine 195 980 2495 980", "VoLine 2400 1075 2495 980", "VoLine 100 1075 195 980",
                        "VoRectangle 2885 100 3185 400"}));
  // The shift of 3 × 95 = 285 is written back to the chart state, so a later pass finds the legend
  // already moved. Both edges move alike and the width stays 300.
  EXPECT_EQ(c->LegendRect.Left, 2885);
  EXPECT_EQ(c->LegendRect.Right, 3185);

  // The label pass of a 3-D chart draws the front edge again over the data.
  Clear();
  DrawFrame(Parts(), 2);
  EXPECT_EQ(WordsOf(VoLine), (std::vector<Words>{{100, 1400, 2400, 1400}}));
}

TEST_F(FrameTest, CategoryLabelsTakeRowsOrStridesByTheirWidth) {
  struct Case {
    // The plot starts at 100, so the right edge sets the category width: (1300 - 100) / 12 = 100,
    // (580 - 100) / 12 = 40, and (110 - 100) / 12 = 0 in whole numbers.
    int16_t Right;
    int16_t Points;
    std::vector<Words> Anchors;  // x, y of each label drawn
  };
  const Case cases[] = {
      // 12 categories of 100 units, labels of 10 characters at height 40:
      // ratio 2, two rows 40 apart, anchors at the category middles.
      {1300, 12, {{150, 1400}, {250, 1440}, {350, 1400}, {450, 1440}, {550, 1400}, {650, 1440},
                  {750, 1400}, {850, 1440}, {950, 1400}, {1050, 1440}, {1150, 1400}, {1250, 1440}}},
      // Categories of 40 units: ratio 5, every fifth label in one row.
      {580, 12, {{120, 1400}, {320, 1400}, {520, 1400}}},
      // No width at all: the labels cannot be told apart; the first is drawn.
      {110, 12, {{100, 1400}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Right);
    // Calls pile up in the host from case to case, so they are cleared before each drawing.
    Clear();
    c->PlotRect.Right = k.Right;
    c->PointCount = k.Points;
    c->XTitle.Size = 54;  // label height (3 × 54) / 4 = 40
    // Two digits give every label the same 10 characters, which with the end mark fit the 16
    // bytes. Taken as half as wide as high, they need 10 × 40 / 2 = 200 units, hence the ratios
    // 200 / 100 = 2 and 200 / 40 = 5.
    for (int j = 0; j < k.Points; ++j) std::snprintf(c->CategoryLabel[j], 16, "Category%02d", j % 100);
    c->ScaledStep = 0;
    DrawFrame(Parts(), 2);
    std::vector<Words> anchors;
    // The label pass writes value labels as well, so the category labels are picked out by their
    // first word.
    for (const DrawOp& op : Objects(VoText))
      if (op.Text.rfind("Category", 0) == 0) {
        anchors.push_back({op.Words[0], op.Words[1]});
        EXPECT_EQ(op.Words[2], 6);
      }
    EXPECT_EQ(anchors, k.Anchors);
  }
}

TEST_F(FrameTest, TickCountsThatWouldDivideByZeroOrRunAwayStayBounded) {
  struct Case {
    const char* What;
    int32_t Low, High, Span, Step;
    size_t Ticks;
    int FirstY, LastY;
    std::string FirstLabel, LastLabel;
  };
  // The third row divides INT32_MIN by -1, which does not fit in 32 bits. The ticks are then
  // spread over 1000 steps of -2147484: the last of the 1000 ticks is 999 steps up, at 1400 - 1298
  // = 102, with the label -2147484 × 999 = -2145336516. One step more would be -2147484000, below
  // INT32_MIN. The last row is cut to 1000 steps of 2000000, which end exactly on the high, so it
  // has 1001 ticks.
  const Case cases[] = {
      {"step 0: the two ends", 0, 100, 100, 0, 2, 1400, 100, "0", "100"},
      {"high below low: from the low at the bottom to the high at the top", 100, 0, -100, 10, 11, 1400, 100,
       "100", "0"},
      {"-2147483648 / -1", 0, 0, INT32_MIN, -1, 1000, 1400, 102, "0", "-2145336516"},
      {"two thousand million steps", 0, 2000000000, 2000000000, 1, 1001, 1400, 100, "0", "2000000000"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.What);
    Clear();
    c->ScaledLow = k.Low;
    c->ScaledHigh = k.High;
    c->ScaleSpan = k.Span;
    c->ScaledStep = k.Step;
    DrawFrame(Parts(), 1 | 2);
    const auto ticks = Ticks(Ops(), 100);
    // The count is asserted, not just expected, because front and back below need a list that is
    // not empty.
    ASSERT_EQ(ticks.size(), k.Ticks);
    EXPECT_EQ(ticks.front()[1], k.FirstY);
    EXPECT_EQ(ticks.back()[1], k.LastY);
    const auto texts = qpwtest::TextsOf(Ops());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), k.FirstLabel);
    EXPECT_EQ(texts.back(), k.LastLabel);
  }
}

TEST_F(FrameTest, TitlesTooWideForTheDrawingAreDrawnSmaller) {
  c->Header.Left = -500;
  c->Header.Right = 1000;  // 1500 wide
  c->TitlePos.X = 1250;
  c->TitlePos.Y = 20;
  // At half its height for each character the title would be 30 × 120 / 2 = 1800 wide, more than
  // the 1500 of the drawing, so its font must shrink. The subtitle needs 3 × 60 / 2 = 90 and keeps
  // its size.
  SetText(c->Title, std::string(30, 'T').c_str(), 120);
  SetText(c->Subtitle, "Sub", 60);
  DrawTitles(Parts());
  auto ops = Ops();
  // Each title is a font call followed by its text call, so two titles make four calls.
  ASSERT_EQ(ops.size(), 4u) << qpwtest::Describe(ops);
  EXPECT_EQ(ops[0].Font.Height, 100);  // (1500 / 30) × 2
  EXPECT_EQ(ops[1].Words, (Words{1250, 20, 6, 30}));
  EXPECT_EQ(ops[2].Font.Height, 60);
  EXPECT_EQ(ops[3].Words, (Words{1250, 120, 6, 3}));  // below the title by its reduced height

  Clear();
  c->Title.Size = 90;  // 30 × 90 / 2 = 1350 fits
  DrawTitles(Parts());
  EXPECT_EQ(Ops()[0].Font.Height, 90);

  Clear();
  c->Title.Text[0] = 0;  // the subtitle takes the title's place
  DrawTitles(Parts());
  ops = Ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[1].Words, (Words{1250, 20, 6, 3}));

  Clear();
  // The title is still empty from the step before. With both texts empty not even a font call is
  // sent.
  c->Subtitle.Text[0] = 0;
  DrawTitles(Parts());
  EXPECT_TRUE(Ops().empty());
}

TEST_F(FrameTest, AxisTitlesAreCentredUnderThePlotAndTurnedUp) {
  SetText(c->XTitle, "Month", 60);
  SetText(c->YTitle, "Sales", 70);
  c->YTitlePos.X = 0;
  c->YTitlePos.Y = 750;
  c->ScaledStep = 0;
  DrawFrame(Parts(), 2);
  const auto ops = Ops();
  std::vector<std::string> seen;
  // The loop starts at 1 because each title is checked together with the call before it, which
  // must be its font.
  for (size_t i = 1; i < ops.size(); ++i)
    if (ops[i].Is(VoText) && (ops[i].Text == "Month" || ops[i].Text == "Sales")) {
      ASSERT_TRUE(ops[i - 1].IsAttr(VaFont));
      // The substr drops the 7 characters of "VoText " and leaves the words and the text.
      seen.push_back(ops[i].Text + " " + std::to_string(ops[i - 1].Font.Height) + " " +
                     std::to_string(ops[i - 1].Font.Escapement) + " " + qpwtest::Describe(ops[i]).substr(7));
    }
  // The x title is centred at (100 + 2400) / 2 = 1250 and stands its own height of 60 below the
  // plot's bottom at 1400. The y title keeps its given position and is turned by 900 tenths of a
  // degree.
  EXPECT_EQ(seen, (std::vector<std::string>{"Month 60 0 1250 1460 6 5 \"Month\"", "Sales 70 900 0 750 6 5 \"Sales\""}));
  // The turn must be taken back in the document's font, or text drawn later with it would stand
  // upright too.
  EXPECT_EQ(p->Doc.Draw.Font.Escapement, 0);
}

TEST_F(FrameTest, TallLegendListsOneEntryPerLine) {
  c->SeriesCount = 3;
  c->LegendTextLen = 5;
  SetRect(c->LegendRect, 2500, 100, 2700, 1400);
  std::strcpy(c->LegendText[0], "East");
  std::strcpy(c->LegendText[1], "West");
  std::strcpy(c->LegendText[2], "North");
  // The result is the number of entries drawn; a legend that is switched off gives 0.
  EXPECT_EQ(DrawLegend(Parts()), 3);
  // Keys 25 square at x 2508; lines (1300 / 3) apart from 100 + 16.
  EXPECT_EQ(WordsOf(VoRectangle),
            (std::vector<Words>{{2508, 116, 2533, 141}, {2508, 549, 2533, 574}, {2508, 982, 2533, 1007}}));
  // In the tall legend a text starts at the x of its key and 50 units below the key's top: 116 +
  // 50 = 166.
  EXPECT_EQ(WordsOf(VoText), (std::vector<Words>{{2508, 166, 0, 4}, {2508, 599, 0, 4}, {2508, 1032, 0, 5}}));
  EXPECT_EQ(Ops()[0].Font.Height, 50);
}

TEST_F(FrameTest, WideLegendPutsEntriesSideBySide) {
  c->SeriesCount = 5;
  c->LegendTextLen = 1;
  // Five entries on two lines need three a line, so the columns are 2300 / 3 = 766 apart: 116,
  // 882, 1648.
  SetRect(c->LegendRect, 100, 1500, 2400, 1650);  // room for 2 lines: 3 entries a line
  for (int i = 0; i < 5; ++i) c->LegendText[i][0] = static_cast<char>('A' + i);
  DrawLegend(Parts());
  EXPECT_EQ(WordsOf(VoRectangle), (std::vector<Words>{{116, 1525, 141, 1550},
                                                     {882, 1525, 907, 1550},
                                                     {1648, 1525, 1673, 1550},
                                                     {116, 1587, 141, 1612},
                                                     {882, 1587, 907, 1612}}));
  // The key ends at 907 and the text follows 16 units later, at the same y as the key.
  EXPECT_EQ(WordsOf(VoText).at(1), (Words{923, 1525, 0, 1}));  // right of its key

  Clear();
  // A text length of 0 switches the whole legend off, although the five texts are still in place.
  c->LegendTextLen = 0;
  EXPECT_EQ(DrawLegend(Parts()), 0);
  EXPECT_TRUE(Objects(VoRectangle).empty());
}

TEST_F(FrameTest, ThreeDLegendEntriesStandThreeDepthsRight) {
  c->ThreeD = 1;
  c->PointCount = 4;  // depth 95
  c->SeriesCount = 1;
  c->LegendTextLen = 4;
  SetRect(c->LegendRect, 2500, 100, 2700, 1400);
  std::strcpy(c->LegendText[0], "East");
  DrawFrame(Parts(), 1);
  Clear();
  DrawFrame(Parts(), 2);
  // The first pass moved the legend by 285 and this pass draws at the moved place. A second shift
  // would put the key at 3078 instead of 2793.
  EXPECT_EQ(WordsOf(VoRectangle).at(0), (Words{2508 + 285, 100 + 16, 2533 + 285, 141}));
}

}  // namespace
}  // namespace chartdrawtest
