// The chart drawing model: a chart section's calls, records laid out by
// hand, decoded into objects that carry the attributes in force; records
// that are short, stray or unknown are counted and left out, never read
// past; colour references and bounds.
#include <gtest/gtest.h>

#include <cstdlib>

#include "chart_records.h"
#include "temp_dir.h"

namespace {

using namespace charttest;
using qpwhost::ChartDrawing;
using qpwhost::DrawKind;

// Eight objects pass through one Sketch, with attributes changed between them. Each object must
// hold a copy of the pen, brush, font and hatch mode that stood when it was drawn, so a later
// attribute record may not alter an earlier object. The expected values below are therefore read
// against the calls that precede each shape.
TEST(ChartModel, DecodesEveryObjectWithTheAttributesInForce) {
  Sketch s;
  s.Pen(0, 2, 0x02000000).Brush(0, 0x000000FF).Rect(10, 20, 30, 40);
  // Words writes each value as two bytes, low byte first, so -32768 goes out as 00 80 and must
  // come back signed.
  s.Obj(VoLine, Words({-5, 7, 300, -32768}));
  // The hatch mode is sent before the polygon, because only objects that follow an attribute pick
  // it up. Polygon itself sends begin, points and end records, which must join into one object.
  s.Attr(VaHatchMode, Words({1})).Brush(2, 0x0000FF00, 3).Polygon({{0, 0}, {100, 0}, {50, 80}});
  s.Pen(1, 5, 0x00FF0000).Wedge(100, 100, 500, 300, 2400, 0);
  // Five records go out here (begin, arc, arc-to, end, draw), yet they make a single Figure
  // object; that is why the total stays at eight.
  s.Rim(100, 100, 500, 300, 40, 2400, 3600);
  s.Attr(VaFont, FontRec(-120, 900, 700, 1, 1, "Times New Roman"));
  s.Text(7, 8, 26, "Caf\xE9");
  s.Obj(VoWedgeText, WedgeTextRecOf({60, 80, 540, 320}, 2700, 6, "(25.0%)"));
  s.Obj(VoEllipse, Words({1, 2, 3, 4}));
  const ChartDrawing d = s.Done();

  EXPECT_EQ(d.info.name, "Test");
  EXPECT_EQ(d.palette.size(), 16u);
  EXPECT_EQ(d.skipped, 0u);
  // A wrong count stops the test here, since the checks below index up to objects[7].
  ASSERT_EQ(d.objects.size(), 8u);

  const auto& rect = d.objects[0];
  EXPECT_EQ(rect.kind, DrawKind::Rectangle);
  EXPECT_EQ((std::vector<int>{rect.box.X1, rect.box.Y1, rect.box.X2, rect.box.Y2}), (std::vector<int>{10, 20, 30, 40}));
  EXPECT_EQ(rect.state.pen.WidthX, 2);
  EXPECT_EQ(rect.state.pen.Colour, 0x02000000u);
  EXPECT_EQ(rect.state.brush.Colour, 0x000000FFu);
  // No VaHatchMode record has been sent at this point, so 2 is what holds beforehand; the polygon,
  // drawn after one, has 1.
  EXPECT_EQ(rect.state.hatchMode, 2);

  const auto& line = d.objects[1];
  EXPECT_EQ(line.kind, DrawKind::Line);
  EXPECT_EQ((std::vector<int>{line.box.X1, line.box.Y1, line.box.X2, line.box.Y2}),
            (std::vector<int>{-5, 7, 300, -32768}));

  const auto& poly = d.objects[2];
  EXPECT_EQ(poly.kind, DrawKind::Polygon);
  ASSERT_EQ(poly.points.size(), 3u);
  EXPECT_EQ(poly.points[2].x, 50);
  EXPECT_EQ(poly.points[2].y, 80);
  EXPECT_EQ(poly.state.brush.Style, 2);
  EXPECT_EQ(poly.state.brush.Hatch, 3);
  EXPECT_EQ(poly.state.hatchMode, 1);

  const auto& wedge = d.objects[3];
  EXPECT_EQ(wedge.kind, DrawKind::Wedge);
  EXPECT_EQ(wedge.start, 2400);
  EXPECT_EQ(wedge.end, 0);
  EXPECT_EQ(wedge.state.pen.Style, 1);

  const auto& rim = d.objects[4];
  EXPECT_EQ(rim.kind, DrawKind::Figure);
  // Rim puts the lower edge of the figure's box at y2 + depth + 1, here 300 + 40 + 1.
  EXPECT_EQ(rim.box.Y2, 341);
  EXPECT_EQ(rim.drawMode, 3);
  ASSERT_EQ(rim.parts.size(), 2u);
  EXPECT_FALSE(rim.parts[0].lineTo);
  EXPECT_TRUE(rim.parts[1].lineTo);
  // The lower arc is the upper one moved down by the depth, 100 + 40, and runs backwards, so its
  // start and end angles are swapped against the 2400 to 3600 passed to Rim.
  EXPECT_EQ(rim.parts[1].arc.Y1, 140);
  EXPECT_EQ(rim.parts[1].arc.StartAngle, 3600);
  EXPECT_EQ(rim.parts[1].arc.EndAngle, 2400);

  const auto& text = d.objects[5];
  EXPECT_EQ(text.kind, DrawKind::Text);
  EXPECT_EQ(text.text, "Caf\xC3\xA9");  // Windows-1252 to UTF-8
  EXPECT_EQ(text.anchor.x, 7);
  EXPECT_EQ(text.align, 26);
  EXPECT_EQ(text.state.font.Height, -120);
  EXPECT_EQ(text.state.font.Escapement, 900);
  EXPECT_EQ(text.state.font.Weight, 700);
  EXPECT_EQ(text.state.font.Italic, 1);
  EXPECT_STREQ(text.state.font.FaceName, "Times New Roman");

  const auto& label = d.objects[6];
  EXPECT_EQ(label.kind, DrawKind::WedgeText);
  EXPECT_EQ(label.mid, 2700);
  EXPECT_EQ(label.align, 6);
  EXPECT_EQ(label.box.X2, 540);
  EXPECT_EQ(label.text, "(25.0%)");
  EXPECT_EQ(d.objects[7].kind, DrawKind::Ellipse);
}

TEST(ChartModel, ObjectsBeforeAnyAttributeGetTheStartingState) {
  // The temporary Sketch lives until the end of this full expression, so the chained references
  // stay valid while Done hands the drawing back by value.
  const ChartDrawing d = Sketch().Rect(0, 0, 10, 10).Text(0, 0, 0, "x").Done();
  ASSERT_EQ(d.objects.size(), 2u);
  EXPECT_EQ(d.objects[0].state.brush.Colour, 0x00FFFFFFu);
  EXPECT_EQ(d.objects[0].state.pen.Colour, 0u);
  EXPECT_EQ(d.objects[1].state.font.Height, 300);
  EXPECT_STREQ(d.objects[1].state.font.FaceName, "Arial");
}

struct BadCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table can't capture anything.
  void (*send)(Sketch&);
  size_t objects;
  // Counts what was left out, attributes as well as objects, so it can be 1 when no object was
  // ever sent.
  uint32_t skipped;
};

// The short records stop just under what the decoder needs: 11 of a pen's 12 bytes, 49 of a font's
// 50, 7 of a text head's 8, 15 of a wedge label head's 16. Stray polygon records count one each,
// giving 2, but a figure begun and ended without a draw counts once, not per record. An unknown
// object code stays in the list and adds nothing to the skipped count, whereas an unknown
// attribute is skipped.
const BadCase kBadCases[] = {
    {"no objects at all", [](Sketch&) {}, 0, 0},
    {"a rectangle of 6 bytes", [](Sketch& s) { s.Obj(VoRectangle, Words({1, 2, 3})); }, 0, 1},
    {"a wedge without its end angle", [](Sketch& s) { s.Obj(VoWedge, Words({1, 2, 3, 4, 5})); }, 0, 1},
    {"a text head of 7 bytes", [](Sketch& s) { s.Obj(VoText, Bytes(7, 0x41)); }, 0, 1},
    {"a wedge label head of 15 bytes", [](Sketch& s) { s.Obj(VoWedgeText, Bytes(15, 0x41)); }, 0, 1},
    {"an unknown object code is kept, not drawn", [](Sketch& s) { s.Obj(0x0399, Words({1, 2})); }, 1, 0},
    {"an unknown attribute code", [](Sketch& s) { s.Attr(0x0105, Words({1})); }, 0, 1},
    {"a pen of 11 bytes", [](Sketch& s) { s.Attr(VaPen, Bytes(11, 0xFF)); }, 0, 1},
    {"a font of 49 bytes", [](Sketch& s) { s.Attr(VaFont, Bytes(49, 0xFF)); }, 0, 1},
    {"polygon points outside a polygon", [](Sketch& s) { s.Obj(VoPolyPoints, Words({1, 2})).Obj(VoPolyEnd); }, 0, 2},
    {"a polygon never ended is kept",
     [](Sketch& s) { s.Obj(VoPolyBegin, Words({2, 2})).Obj(VoPolyPoints, Words({1, 2, 3, 4})); }, 1, 0},
    {"a polygon begun inside a polygon closes the first",
     [](Sketch& s) {
       // Announces one point and delivers it, but sends no VoPolyEnd. The begin record inside the
       // next Polygon call has to finish this one, so both shapes are kept.
       s.Obj(VoPolyBegin, Words({2, 1})).Obj(VoPolyPoints, Words({1, 2}));
       s.Polygon({{0, 0}, {5, 5}});
     },
     2, 0},
    {"a figure never drawn", [](Sketch& s) { s.Obj(VoFigureBegin, FigureRecOf(0, 0, 9, 9)).Obj(VoFigureEnd); }, 0, 1},
    {"figure arcs outside a figure", [](Sketch& s) { s.Obj(VoFigureArc, Words({0, 0, 9, 9, 0, 900})); }, 0, 1},
    {"a figure draw outside a figure", [](Sketch& s) { s.Obj(VoFigureDraw, Words({3})); }, 0, 1},
    {"a record given as no bytes", [](Sketch& s) { s.Obj(VoLine, {}); }, 0, 1},
};

class BadChartInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadChartInput, IsCountedAndLeftOut) {
  Sketch s;
  // Runs the row's records against a fresh Sketch, so no count or open polygon carries over from
  // another case.
  GetParam().send(s);
  const ChartDrawing d = s.Done();
  EXPECT_EQ(d.objects.size(), GetParam().objects);
  EXPECT_EQ(d.skipped, GetParam().skipped);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadChartInput, ::testing::ValuesIn(kBadCases));

// The character count in a record is only an upper bound: the text ends at the count, at the
// record's last byte or at the limit, whichever comes first. A count of 0 gives an empty text even
// though seven characters follow.
TEST(ChartModel, TextsTakeOnlyTheCharactersTheRecordHolds) {
  const ChartDrawing d = Sketch()
                             .Obj(VoText, TextRecOf(0, 0, 0, "short", 300))  // count says 300, 5 follow
                             .Obj(VoText, TextRecOf(0, 0, 0, "ignored", 0))  // count 0
                             .Obj(VoText, TextRecOf(0, 0, 0, std::string(300, 'x')))  // cut to the limit
                             .Obj(VoWedgeText, WedgeTextRecOf({0, 0, 9, 9}, 0, 0, "ab"))
                             .Done();
  ASSERT_EQ(d.objects.size(), 4u);
  EXPECT_EQ(d.objects[0].text, "short");
  EXPECT_EQ(d.objects[1].text, "");
  // Holds only while the limit is at most 300, the length sent; a larger limit needs a longer text
  // above.
  EXPECT_EQ(d.objects[2].text, std::string(qpwhost::kMaxChartTextChars, 'x'));
  EXPECT_EQ(d.objects[3].text, "ab");
  // One in total over the four texts, although the first and third both declare 300 characters.
  EXPECT_EQ(d.clamped, 1u);
}

// The top byte of a reference picks its form: 0 and 2 carry the colour itself, 1 an index into the
// palette. A direct colour has red in its low byte and must be turned round, so 0x00123456 becomes
// 0x563412. Palette entries are already red-first and come back unchanged. Index 0x0F is the last
// of the 16 entries; 0x10 falls outside and gives black.
TEST(ChartModel, ColourReferences) {
  const std::vector<uint32_t> palette = ChartPalette();
  struct {
    uint32_t ref, rgb;
  } cases[] = {
      {0x000000FF, 0xFF0000},  // low byte red
      {0x00FF0000, 0x0000FF},
      {0x00123456, 0x563412},
      {0x02000000, 0x000000},  // palette-relative black, as frames and axes are drawn
      {0x020000FF, 0xFF0000},
      {0x01000004, 0x0000FF},  // palette entry 4
      {0x0100000F, 0xC0C0C0},
      {0x01000010, 0x000000},  // past the palette
  };
  for (const auto& c : cases) EXPECT_EQ(qpwhost::ResolveColour(c.ref, palette), c.rgb) << std::hex << c.ref;
  // With an empty palette even a low index is out of range and gives black.
  EXPECT_EQ(qpwhost::ResolveColour(0x01000002, {}), 0u);
}

// Width and height are right minus left and bottom minus top, so 3000 - (-500) gives 3500. If
// either is zero or negative, the whole header rectangle is dropped for the starting one: the
// third case has a usable height of 800 and still gets 2500.
TEST(ChartModel, BoundsFromTheHeaderOrTheStartingRectangle) {
  struct {
    ::VectorHeader header;
    // Wider than the 16-bit coordinates, because 32767 - (-32768) is 65535.
    int32_t left, top, width, height;
  } cases[] = {
      {{20, -500, -500, 3000, 2000, 144, 144, 2, 0xFFFFFF}, -500, -500, 3500, 2500},
      {{20, -32768, -32768, 32767, 32767, 144, 144, 2, 0xFFFFFF}, -32768, -32768, 65535, 65535},
      {{20, 100, 100, 100, 900, 144, 144, 2, 0xFFFFFF}, -500, -500, 3500, 2500},   // no width
      {{20, 100, 900, 900, 100, 144, 144, 2, 0xFFFFFF}, -500, -500, 3500, 2500},   // upside down
  };
  for (const auto& c : cases) {
    const qpwhost::ChartBounds b = qpwhost::BoundsOf(Sketch(c.header).Done());
    EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.width, b.height}),
              (std::vector<int32_t>{c.left, c.top, c.width, c.height}));
  }
  // A drawing that never went through a builder has no header bounds to use and gets the starting
  // rectangle too.
  qpwhost::ChartDrawing none;
  EXPECT_EQ(qpwhost::BoundsOf(none).width, 3500);
}

// Through the host: the stand-in module's chart section (palette, header,
// name, a pen and a rectangle) read from a document.
TEST(ChartModel, ReadChartsCollectsEachChartSectionOfADocument) {
  // Declared before the document, so it is destroyed after it.
  qpwtest::TempDir dir;
  ::setenv("QPWFAKE_MODE", "chart", 1);
  qpwtest::NotebookWriter w;
  // The smallest notebook needed here, one sheet with a single cell; the chart comes from the
  // module's "chart" mode, not from these bytes.
  w.Version(0x1002).SheetStart(0).Extent({{0, 0}}).CellAreaEnd().EndOfFile();
  qpwhost::Error err;
  qpwhost::Document doc = qpwhost::Document::Open(dir.Write("book.wb2", w.data), {QPW_FAKE_MODULE_FILE, 0}, err);
  ASSERT_TRUE(doc.IsOpen()) << err.message;
  std::vector<ChartDrawing> charts;
  err = qpwhost::ReadCharts(doc, charts);
  ::unsetenv("QPWFAKE_MODE");
  // Checked only after the mode is unset, so a failed read doesn't leave it set for later tests.
  ASSERT_TRUE(err.ok()) << err.message;
  ASSERT_EQ(charts.size(), 1u);
  const ChartDrawing& d = charts[0];
  // The name arrives as UTF-8, in which the euro sign takes three bytes.
  EXPECT_EQ(d.info.name, "Sales \xE2\x82\xAC");
  EXPECT_EQ(d.palette, (std::vector<uint32_t>{0xFF0000, 0x0080FF}));
  EXPECT_EQ(qpwhost::BoundsOf(d).height, 800);
  ASSERT_EQ(d.objects.size(), 1u);
  EXPECT_EQ(d.objects[0].kind, DrawKind::Rectangle);
  EXPECT_EQ(d.objects[0].box.Y2, 40);
  EXPECT_EQ(d.objects[0].state.pen.Colour, 0x000000FFu);
}

}  // namespace
