// The SVG of a chart, looked at as a user sees it: drawn by librsvg and
// probed pixel by pixel where the drawing puts a shape and where it puts
// nothing (y downward, counter-clockwise angles, hatches and their
// background mode, text alignment and rotation, zero-sweep wedges, rims),
// and bad drawings that must still give an SVG that parses and draws.
#include <gtest/gtest.h>

#include <cmath>

#include "chart_records.h"
#include "raster.h"

namespace {

using namespace charttest;
using qpwhost::ChartDrawing;
using qpwview::Raster;

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;
// Colour references (0x00bbggrr) of the same colours.
constexpr uint32_t kRefRed = 0x000000FF, kRefGreen = 0x0000FF00, kRefBlue = 0x00FF0000;

// The drawing at 0.5 pixels per unit (the sketch's header is 1000 units square).
Raster Render(const ChartDrawing& d, int width = 500) {
  Raster r;
  std::string why;
  EXPECT_TRUE(qpwview::RenderSvg(qpwhost::ChartSvg(d), width, r, why)) << why;
  return r;
}

uint32_t At(const Raster& r, double x, double y) {
  return r.At(static_cast<int>(x * r.width / 1000), static_cast<int>(y * r.height / 1000)) & 0xFFFFFF;
}

TEST(ChartSvg, ShapesLandWhereTheDrawingPutsThem) {
  Sketch s;
  s.Pen(5, 0, 0).Brush(0, kRefRed).Rect(100, 50, 300, 150);  // near the top: y grows downward
  s.Brush(0, kRefGreen).Obj(VoEllipse, Words({600, 600, 900, 900}));
  s.Brush(0, kRefBlue).Polygon({{100, 900}, {300, 900}, {200, 700}});
  const Raster r = Render(s.Done());
  ASSERT_EQ(r.width, 500);
  ASSERT_EQ(r.height, 500);
  EXPECT_EQ(At(r, 200, 100), kRed);
  EXPECT_EQ(At(r, 200, 900), kWhite);  // the mirror place of the bar is empty
  EXPECT_EQ(At(r, 750, 750), kGreen);
  EXPECT_EQ(At(r, 610, 610), kWhite);  // the box's corner is outside the ellipse
  EXPECT_EQ(At(r, 200, 850), kBlue);
  EXPECT_EQ(At(r, 120, 720), kWhite);
}

TEST(ChartSvg, WedgesRunCounterClockwiseFromThreeOClock) {
  Sketch s;
  s.Pen(5, 0, 0).Brush(0, kRefRed).Wedge(100, 100, 900, 900, 0, 900);  // upper right quarter
  s.Brush(0, kRefBlue).Wedge(100, 100, 900, 900, 900, 2700);           // left half
  s.Brush(0, kRefGreen).Wedge(100, 100, 900, 900, 2700, 0);            // lower right: the last slice ends at 0
  const Raster r = Render(s.Done());
  EXPECT_EQ(At(r, 700, 300), kRed);
  EXPECT_EQ(At(r, 300, 300), kBlue);
  EXPECT_EQ(At(r, 300, 700), kBlue);
  EXPECT_EQ(At(r, 700, 700), kGreen);
  EXPECT_EQ(At(r, 120, 120), kWhite);
}

TEST(ChartSvg, ZeroSweepWedgesDrawNothingUnlessTheyAreTheWholePie) {
  Sketch s;
  s.Pen(5, 0, 0);
  // One slice holding everything: it starts and ends at 0.
  s.Brush(0, kRefRed).Wedge(0, 0, 400, 400, 0, 0);
  // A pie of a zero cell, a full cell and another zero cell.
  s.Brush(0, kRefBlue).Wedge(500, 500, 900, 900, 0, 0);
  s.Brush(0, kRefGreen).Wedge(500, 500, 900, 900, 0, 3600);
  s.Brush(0, kRefBlue).Wedge(500, 500, 900, 900, 3600, 0);
  const Raster r = Render(s.Done());
  EXPECT_EQ(At(r, 200, 200), kRed);
  EXPECT_EQ(At(r, 200, 100), kRed);
  EXPECT_EQ(At(r, 700, 700), kGreen);
  EXPECT_EQ(At(r, 800, 600), kGreen);
}

TEST(ChartSvg, RimOfATiltedPieHangsBelowTheFrontHalf) {
  Sketch s;
  s.Pen(5, 0, 0).Brush(0, kRefBlue).Wedge(100, 300, 900, 700, 0, 3600);
  s.Brush(0, kRefRed).Rim(100, 300, 900, 700, 100, 1800, 3600);
  const Raster r = Render(s.Done());
  EXPECT_EQ(At(r, 500, 500), kBlue);   // the pie's top face
  EXPECT_EQ(At(r, 500, 750), kRed);    // below its front edge, within the depth
  EXPECT_EQ(At(r, 500, 250), kWhite);  // nothing above the back edge
  EXPECT_EQ(At(r, 500, 830), kWhite);  // nor further down than the depth
}

// Horizontal hatch lines in blue over a green bar: with VaHatchMode 1 the
// gaps show the green through, without it they are the background.
TEST(ChartSvg, HatchGapsFollowTheHatchMode) {
  for (bool transparent : {false, true}) {
    Sketch s;
    s.Pen(5, 0, 0).Brush(0, kRefGreen).Rect(100, 100, 900, 900);
    if (transparent) s.Attr(VaHatchMode, Words({1}));
    s.Brush(2, kRefBlue, 0).Rect(100, 100, 900, 900);
    const Raster r = Render(s.Done(), 2000);  // hatch lines 2 pixels wide, 16 apart
    int blue = 0, green = 0, white = 0;
    for (int y = 600; y < 1400; ++y) {
      const uint32_t p = r.At(1000, y) & 0xFFFFFF;
      blue += p == kBlue;
      green += p == kGreen;
      white += p == kWhite;
    }
    EXPECT_GT(blue, 0) << transparent;
    EXPECT_EQ(green > 0, transparent) << green;
    EXPECT_EQ(white > 0, !transparent) << white;
  }
}

// Where a text's ink lies around its anchor, by alignment.
struct AlignCase {
  int align;
  int side;  // -1 ink left of the anchor, 0 around it, 1 right of it
  int rise;  // -1 ink above the anchor, 1 below it
};

class TextAlignment : public ::testing::TestWithParam<AlignCase> {};

TEST_P(TextAlignment, PutsTheInkOnTheRightSideOfTheAnchor) {
  const AlignCase c = GetParam();
  Sketch s;
  s.Attr(VaFont, FontRec(-80)).Text(500, 500, c.align, "MMMM");
  const Raster r = Render(s.Done(), 1000);
  int left = 0, right = 0, above = 0, below = 0;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if ((r.At(x, y) & 0xFF) < 128) {
        (x < 500 ? left : right)++;
        (y < 500 ? above : below)++;
      }
  ASSERT_GT(left + right, 100);
  if (c.side < 0) {
    EXPECT_EQ(right, 0);
  } else if (c.side > 0) {
    EXPECT_EQ(left, 0);
  } else {
    EXPECT_GT(std::min(left, right), (left + right) / 3);
  }
  EXPECT_EQ(c.rise < 0 ? below : above, 0) << "above " << above << ", below " << below;
}

INSTANTIATE_TEST_SUITE_P(Flags, TextAlignment,
                         ::testing::Values(AlignCase{0, 1, 1},     // left, top (legend texts)
                                           AlignCase{6, 0, 1},     // centre, top
                                           AlignCase{14, 0, -1},   // centre, bottom
                                           AlignCase{24, 1, -1},   // left, baseline
                                           AlignCase{26, -1, -1},  // right, baseline
                                           AlignCase{10, -1, -1}));  // right, bottom

TEST(ChartSvg, EscapementTurnsTheTextCounterClockwise) {
  Sketch s;
  s.Attr(VaFont, FontRec(-80, 900)).Text(500, 500, 24, "MMMMMM");  // the y-axis title's font
  const Raster r = Render(s.Done(), 1000);
  int minX = r.width, maxX = -1, minY = r.height, maxY = -1;
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      if ((r.At(x, y) & 0xFF) < 128) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0);
  EXPECT_GT(maxY - minY, 3 * (maxX - minX));  // runs up the page
  EXPECT_LE(maxY, 502);                        // from the anchor upward
  EXPECT_LE(maxX, 502);                        // its baseline on the anchor, the letters to the left
}

TEST(ChartSvg, TextsAndNamesAreEscaped) {
  ChartDrawing d = Sketch(::VectorHeader{20, 0, 0, 1000, 1000, 144, 144, 2, 0xFFFFFF}, "R&D <2024> \"q\"")
                       .Text(10, 10, 0, "a<b>&c\x01'")
                       .Attr(VaFont, FontRec(-50, 0, 400, 0, 0, "Evil\"'><face"))
                       .Text(20, 20, 0, "x")
                       .Done();
  const std::string svg = qpwhost::ChartSvg(d);
  EXPECT_NE(svg.find("<title>R&amp;D &lt;2024&gt; &quot;q&quot;</title>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">a&lt;b&gt;&amp;c\xEF\xBF\xBD&#39;</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("font-family=\"'Evilface', "), std::string::npos) << svg;
  Raster r;
  std::string why;
  EXPECT_TRUE(qpwview::RenderSvg(svg, 200, r, why)) << why;
}

// Drawings no chart should send still give an SVG that librsvg parses and
// draws, at the size the bounds ask for.
struct OddDrawing {
  const char* what;
  ::VectorHeader header;
  void (*send)(Sketch&);
};

constexpr ::VectorHeader kUsual{20, -500, -500, 3000, 2000, 144, 144, 2, 0x00FFFFFF};

const OddDrawing kOddDrawings[] = {
    {"no objects", kUsual, [](Sketch&) {}},
    {"an unknown object code", kUsual, [](Sketch& s) { s.Obj(0x0399, Words({1, 2, 3, 4})).Obj(0xFFFF); }},
    {"a text of 0 characters", kUsual, [](Sketch& s) { s.Obj(VoText, TextRecOf(0, 0, 0, "")); }},
    {"a text of 300 characters", kUsual, [](Sketch& s) { s.Text(0, 0, 6, std::string(300, 'W')); }},
    {"coordinates at the 16-bit limits", kUsual,
     [](Sketch& s) {
       s.Brush(2, kRefRed, 5).Rect(-32768, -32768, 32767, 32767);
       s.Obj(VoLine, Words({-32768, 32767, 32767, -32768}));
       s.Wedge(-32768, -32768, 32767, 32767, -32768, 32767);
       s.Rim(-32768, -32768, 32767, 32767, 32767, 32767, -32768);
       s.Polygon({{-32768, -32768}, {32767, 0}, {0, 32767}});
       s.Obj(VoWedgeText, WedgeTextRecOf({-32768, -32768, 32767, 32767}, -32768, 0xFFFF, "edge"));
       s.Text(32767, -32768, 0xFFFF, "corner");
     }},
    {"bounds at the 16-bit limits", {20, -32768, -32768, 32767, 32767, 144, 144, 2, 0xFFFFFF},
     [](Sketch& s) { s.Rect(0, 0, 100, 100); }},
    {"bounds upside down", {20, 3000, 2000, -500, -500, 144, 144, 2, 0xFFFFFF}, [](Sketch& s) { s.Rect(0, 0, 9, 9); }},
    {"extreme attributes", kUsual,
     [](Sketch& s) {
       s.Pen(-32768, 32767, 0xFFFFFFFF).Brush(0xFFFF, 0xFFFFFFFF, 0xFFFF).Attr(VaHatchMode, Words({0xFFFF}));
       s.Attr(VaFont, FontRec(-32768, -32768, -32768, 255, 255, std::string(32, '\xFF')));
       s.Rect(0, 0, 100, 100).Text(0, 0, 0, "big");
       s.Attr(VaFont, FontRec(32767, 32767, 32767)).Text(0, 0, 0, "bigger");
       s.Pen(4, 0, 0x01000063).Brush(2, 0x02FFFFFF, 1).Obj(VoEllipse, Words({0, 0, 0, 0}));
     }},
    {"a polygon of one point and one of none", kUsual,
     [](Sketch& s) { s.Polygon({{1, 1}}).Obj(VoPolyBegin, Words({2, 0})).Obj(VoPolyEnd); }},
};

class OddDrawings : public ::testing::TestWithParam<OddDrawing> {};

TEST_P(OddDrawings, GiveAnSvgThatDraws) {
  Sketch s(GetParam().header);
  GetParam().send(s);
  const ChartDrawing d = s.Done();
  const std::string svg = qpwhost::ChartSvg(d, qpwhost::SvgOptions{400, true, ""});
  Raster r;
  std::string why;
  ASSERT_TRUE(qpwview::RenderSvg(svg, 400, r, why)) << why << "\n" << svg.substr(0, 2000);
  const qpwhost::ChartBounds b = qpwhost::BoundsOf(d);
  EXPECT_EQ(r.width, 400);
  EXPECT_EQ(r.height, std::lround(400.0 * b.height / b.width));
}

INSTANTIATE_TEST_SUITE_P(Cases, OddDrawings, ::testing::ValuesIn(kOddDrawings));

}  // namespace
