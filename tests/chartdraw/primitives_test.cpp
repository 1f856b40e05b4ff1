// Texts, markers and series brushes as the host receives them.
#include "chartdraw/primitives.h"

#include "draw_fixture.h"

namespace chartdrawtest {
namespace {

using PrimitivesTest = DrawTest;

// The record starts with a stale count of 99, so both halves show that EmitText writes the count
// itself: 0 for an empty text, which sends nothing to the host, and 5 for "North". The other three
// fields are set once and must reach the host unchanged.
TEST_F(PrimitivesTest, EmitTextSendsHeadAndCharactersOrNothing) {
  p->Doc.Draw.CurText = TextRec{120, -30, 6, 99};
  EXPECT_EQ(EmitText(Parts(), "", 1), 0);
  EXPECT_EQ(p->Doc.Draw.CurText.Count, 0);
  EXPECT_TRUE(Ops().empty());

  EXPECT_EQ(EmitText(Parts(), "North", 16), 5);
  EXPECT_EQ(p->Doc.Draw.CurText.Count, 5);
  const auto ops = Ops();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_TRUE(ops[0].Is(VoText));
  // Four 16-bit words make a head of 8 bytes, and the five characters follow without a terminating
  // zero: 8 + 5 = 13.
  EXPECT_EQ(ops[0].Size, 13u);
  EXPECT_EQ(ops[0].Words, (Words{120, -30, 6, 5}));
  EXPECT_EQ(ops[0].Text, "North");
}

TEST_F(PrimitivesTest, EmitTextStopsAtTheFieldEndWithoutATerminator) {
  // None of the 16 bytes is a zero, so the length has to come from the array's size; a search for
  // the terminator alone would run on past the field.
  char field[16];
  std::memset(field, 'x', sizeof field);  // as a made-up section block could hold
  EXPECT_EQ(EmitText(Parts(), field), 16);
  EXPECT_EQ(Ops().at(0).Text, std::string(16, 'x'));
}

// One symbol with the brush style it must leave in force and the objects it must draw, in order,
// written as Describe prints them. The pen and brush sent ahead of the shape are not listed.
struct MarkerCase {
  int16_t Symbol;
  uint16_t BrushStyle;  // 9: left as it was
  std::vector<std::string> Objects;
};

// Box (10, 20)-(30, 50): mx 20, my 35.
const MarkerCase kMarkers[] = {
    {0, 0, {"VoRectangle 10 20 30 50"}},
    {1, 1, {"VoRectangle 10 20 30 50"}},
    {2, 0, {"VoPolyBegin 2 3", "VoPolyPoints 20 50 30 20 10 20", "VoPolyEnd"}},
    {3, 1, {"VoPolyBegin 2 3", "VoPolyPoints 20 50 30 20 10 20", "VoPolyEnd"}},
    {4, 0, {"VoEllipse 10 20 30 50"}},
    {5, 1, {"VoEllipse 10 20 30 50"}},
    {6, 0, {"VoPolyBegin 2 3", "VoPolyPoints 20 20 30 50 10 50", "VoPolyEnd"}},
    {7, 1, {"VoPolyBegin 2 3", "VoPolyPoints 20 20 30 50 10 50", "VoPolyEnd"}},
    {8, 1, {"VoLine 10 35 30 35", "VoLine 20 20 20 50"}},
    {9, 1, {"VoLine 10 35 30 35", "VoLine 20 20 20 50", "VoRectangle 10 20 30 50"}},
    {10, 1, {"VoLine 10 20 30 50", "VoLine 30 20 10 50"}},
    {11, 1, {"VoLine 10 20 30 50", "VoLine 30 20 10 50", "VoRectangle 30 20 10 50"}},
    {12, 1, {"VoPolyBegin 2 4", "VoPolyPoints 10 20 30 20 10 50 30 50", "VoPolyEnd"}},
    {13, 0, {"VoPolyBegin 2 4", "VoPolyPoints 10 20 30 20 10 50 30 50", "VoPolyEnd"}},
    {14, 1, {"VoLine 20 20 20 50"}},
    {15, 1, {"VoLine 10 35 30 35"}},
    {16, 9, {"VoEllipse 10 20 30 50"}},
    {20, 9, {"VoEllipse 10 20 30 50"}},
    {-1, 9, {"VoEllipse 10 20 30 50"}},
};

TEST_F(PrimitivesTest, EverySymbolDrawsItsShapeInTheSlotColours) {
  c->Series[3].EdgeColour = 0x00112233u;
  c->Series[3].Colour = 0x00445566u;
  for (const MarkerCase& m : kMarkers) {
    SCOPED_TRACE("symbol " + std::to_string(m.Symbol));
    Clear();
    // Style 9 and width 2 are planted values. A 9 that arrives unchanged shows that the symbol did
    // not choose a brush style, and the 2 shows that the pen width was not reset.
    p->Doc.Draw.Brush.Style = 9;
    p->Doc.Draw.Pen.WidthX = p->Doc.Draw.Pen.WidthY = 2;
    DrawMarker(Parts(), BoxRec{10, 20, 30, 50}, m.Symbol, 3);
    const auto ops = Ops();
    // One pen, one brush, then the shape: symbol 9 with its three objects gives five operations.
    // The assertion also keeps the indexing below within the list.
    ASSERT_EQ(ops.size(), 2 + m.Objects.size()) << qpwtest::Describe(ops);
    ASSERT_TRUE(ops[0].IsAttr(VaPen));
    EXPECT_EQ(ops[0].Pen.Style, 0);
    EXPECT_EQ(ops[0].Pen.WidthX, 2);  // the width in force is kept
    EXPECT_EQ(ops[0].Pen.Colour, 0x00112233u);
    ASSERT_TRUE(ops[1].IsAttr(VaBrush));
    EXPECT_EQ(ops[1].Brush.Style, m.BrushStyle);
    EXPECT_EQ(ops[1].Brush.Colour, 0x00445566u);
    for (size_t i = 0; i < m.Objects.size(); ++i) EXPECT_EQ(qpwtest::Describe(ops[2 + i]), m.Objects[i]);
  }
}

TEST_F(PrimitivesTest, APatternHatchesEveryMarker) {
  c->Series[0].Pattern = 20;  // hatch 20 mod 6 = 2
  // Without a pattern, symbols 0 and 4 are filled solid and 20 leaves the brush style alone. With
  // one, all three must come out hatched.
  for (int16_t symbol : {0, 4, 20}) {
    Clear();
    DrawMarker(Parts(), BoxRec{0, 0, 8, 8}, symbol, 0);
    const auto ops = Ops();
    ASSERT_TRUE(ops.at(1).IsAttr(VaBrush));
    EXPECT_EQ(ops[1].Brush.Style, 2);
    EXPECT_EQ(ops[1].Brush.Hatch, 2);
  }
}

TEST_F(PrimitivesTest, SeriesBrushIsSolidOrHatchedWithHatchModeOnRequest) {
  c->Series[1].Colour = 0x0000FF00u;
  c->Series[2].Pattern = 11;
  c->Series[2].Colour = 0x000000FFu;

  SelectSeriesBrush(Parts(), 1, true);
  auto ops = Ops();
  ASSERT_EQ(ops.size(), 1u);  // solid: no hatch mode even with the switch on
  EXPECT_EQ(ops[0].Brush.Style, 0);
  EXPECT_EQ(ops[0].Brush.Colour, 0x0000FF00u);

  Clear();
  // Slot 2 has pattern 11, so the hatch is 11 mod 6 = 5. The hatch mode has to come before the
  // brush.
  SelectSeriesBrush(Parts(), 2, true);
  ops = Ops();
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_TRUE(ops[0].IsAttr(VaHatchMode));
  EXPECT_EQ(ops[0].Words, (Words{1}));
  EXPECT_EQ(ops[1].Brush.Style, 2);
  EXPECT_EQ(ops[1].Brush.Hatch, 5);
  EXPECT_EQ(ops[1].Brush.Colour, 0x000000FFu);

  Clear();
  SelectSeriesBrush(Parts(), 2, false);
  ops = Ops();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_TRUE(ops[0].IsAttr(VaBrush));

  Clear();
  // Slot 18 wraps to 18 - 16 = 2, whose colour was set above.
  SelectSeriesBrush(Parts(), 16 + 2, true);  // slot numbers past the table wrap to it
  EXPECT_EQ(Ops().back().Brush.Colour, 0x000000FFu);
}

}  // namespace
}  // namespace chartdrawtest
