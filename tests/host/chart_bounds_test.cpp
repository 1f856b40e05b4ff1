// Whatever a chart's records say, its drawing and picture stay bounded:
// the model keeps at most so many objects, points and characters, and the
// SVG clamps font heights, pen widths and the picture's height, and leaves
// out what its budgets of fill, hatch, outline and text cannot pay for,
// counting it in a closing comment.  The pictures are drawn too, so that
// what is left in still parses and draws.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "chart_records.h"
#include "raster.h"

namespace {

using namespace charttest;
using qpwhost::ChartDrawing;

// The sketch's header: 1000 units square (so m = 1000, A = 10^6, B = 2000).
constexpr double kSide = 1000;

std::vector<double> NumbersAfter(const std::string& svg, const std::string& attribute) {
  std::vector<double> values;
  const std::string key = attribute + "=\"";
  for (size_t at = svg.find(key); at != std::string::npos; at = svg.find(key, at + 1))
    values.push_back(std::stod(svg.substr(at + key.size())));
  return values;
}

size_t Count(const std::string& svg, const std::string& what) {
  size_t n = 0;
  for (size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++n;
  return n;
}

// The SVG without its <defs> (the hatch patterns' own rectangles and paths).
std::string Body(const std::string& svg) {
  const size_t from = svg.find("<defs>"), to = svg.find("</defs>");
  return from == std::string::npos ? svg : svg.substr(0, from) + svg.substr(to + 7);
}

// Characters of the texts drawn.
size_t TextCharacters(const std::string& svg) {
  size_t n = 0;
  for (size_t at = svg.find("<text"); at != std::string::npos; at = svg.find("<text", at + 1)) {
    const size_t open = svg.find('>', at), close = svg.find("</text>", at);
    n += close - open - 1;
  }
  return n;
}

void DrawsAt400(const std::string& svg) {
  qpwview::Raster r;
  std::string why;
  EXPECT_TRUE(qpwview::RenderSvg(svg, 400, r, why)) << why;
}

TEST(BoundedDrawing, TheModelKeepsWhatAPictureCanHold) {
  Sketch many;
  for (int i = 0; i < 20000; ++i) many.Rect(i % 900, 0, i % 900 + 10, 10);
  const ChartDrawing d = many.Done();
  EXPECT_EQ(d.objects.size(), qpwhost::kMaxChartObjects);
  EXPECT_EQ(d.clamped, 20000 - qpwhost::kMaxChartObjects);
  EXPECT_EQ(d.objects.back().box.X1, static_cast<int16_t>((qpwhost::kMaxChartObjects - 1) % 900));  // the first kept

  // One polygon of 10,000 points sent 100 at a time, then polygons until
  // the drawing's points are spent.
  Sketch points;
  Bytes hundred;
  for (int i = 0; i < 100; ++i) Put16(hundred, i), Put16(hundred, i);
  points.Obj(VoPolyBegin, Words({2, 10000}));
  for (int k = 0; k < 100; ++k) points.Obj(VoPolyPoints, hundred);
  points.Obj(VoPolyEnd);
  for (int p = 0; p < 40; ++p) {
    points.Obj(VoPolyBegin, Words({2, 4000}));
    for (int k = 0; k < 40; ++k) points.Obj(VoPolyPoints, hundred);
    points.Obj(VoPolyEnd);
  }
  const ChartDrawing q = points.Done();
  ASSERT_EQ(q.objects.size(), 41u);
  EXPECT_EQ(q.objects[0].points.size(), qpwhost::kMaxPolygonPoints);
  size_t all = 0;
  for (const auto& o : q.objects) all += o.points.size();
  EXPECT_EQ(all, qpwhost::kMaxChartPoints);
  EXPECT_GT(q.clamped, 0u);
}

struct ClampCase {
  const char* what;
  ::VectorHeader header;
  std::function<void(Sketch&)> send;
  std::function<void(const std::string& svg)> check;
};

constexpr ::VectorHeader kSquare{20, 0, 0, 1000, 1000, 144, 144, 2, 0x00FFFFFF};

// Draws each case at 400 pixels, runs its check and `also` on the SVG, and
// renders the SVG.
template <size_t N>
void RunClampCases(const ClampCase (&cases)[N], const std::function<void(const std::string& svg)>& also) {
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.what);
    Sketch s(c.header);
    c.send(s);
    const std::string svg = qpwhost::ChartSvg(s.Done(), qpwhost::SvgOptions{400, true, ""});
    c.check(svg);
    also(svg);
    DrawsAt400(svg);
  }
}

TEST(BoundedDrawing, SizesPastWhatTheDrawingShowsAreClamped) {
  const ClampCase cases[] = {
      {"a font 27,641 units high (as one damaged byte gave)", kSquare,
       [](Sketch& s) { s.Attr(VaFont, FontRec(27641)).Text(100, 500, 24, "Sales"); },
       [](const std::string& svg) {
         ASSERT_EQ(NumbersAfter(svg, "font-size").size(), 1u);
         EXPECT_LE(NumbersAfter(svg, "font-size")[0], kSide / 4);
       }},
      {"a character height of -32768", kSquare,
       [](Sketch& s) { s.Attr(VaFont, FontRec(-32768, 900)).Text(100, 500, 0, "Units"); },
       [](const std::string& svg) { EXPECT_LE(NumbersAfter(svg, "font-size").at(0), kSide / 4); }},
      {"an ordinary font stays as it is", kSquare,
       [](Sketch& s) { s.Attr(VaFont, FontRec(-60)).Text(100, 500, 0, "Q1"); },
       [](const std::string& svg) { EXPECT_EQ(NumbersAfter(svg, "font-size").at(0), 60); }},
      {"a pen 32,767 units wide", kSquare,
       [](Sketch& s) { s.Pen(0, 32767, 0).Obj(VoLine, Words({0, 500, 1000, 500})); },
       [](const std::string& svg) {
         for (double w : NumbersAfter(svg, "stroke-width")) EXPECT_LE(w, kSide / 16);
       }},
      {"bounds thirty times taller than wide", {20, 0, 0, 1000, 30000, 144, 144, 2, 0x00FFFFFF},
       [](Sketch& s) { s.Rect(0, 0, 1000, 30000); },
       [](const std::string& svg) {
         EXPECT_NE(svg.find("width=\"400\" height=\"800\""), std::string::npos) << svg.substr(0, 300);
       }},
  };
  RunClampCases(cases, [](const std::string& svg) {
    EXPECT_EQ(svg.find("left out"), std::string::npos) << "nothing is left out for a size";
  });
  EXPECT_EQ(qpwhost::ChartPictureHeight({0, 0, 1000, 30000}, 10000), 8000);  // at most 80 million pixels
  EXPECT_EQ(qpwhost::ChartPictureHeight({-500, -500, 3500, 2500}, 1200), 857);
}

TEST(BoundedDrawing, ObjectsPastTheBudgetsAreLeftOutInOrder) {
  std::mt19937 rng(27641);
  const ClampCase cases[] = {
      // A square picture covers 4/3 the pixels of a 4:3 one, so its fill
      // budget is 3/4 of 48 areas.
      {"hatched rectangles covering the whole plane: one hatch, then plain fills until 36 areas", kSquare,
       [](Sketch& s) {
         s.Brush(2, 0x000000FF, 5);
         for (int i = 0; i < 1000; ++i) s.Rect(-32768, -32768, 32767, 32767);
       },
       [](const std::string& svg) {
         const std::string body = Body(svg);
         EXPECT_EQ(Count(body, "fill=\"url(#"), 1u);
         EXPECT_EQ(Count(body, "<rect"), 1u + 36u);  // the background, then what the fill budget pays for
         EXPECT_NE(svg.find(" hatches filled plainly"), std::string::npos);
       }},
      {"20,000 texts of 255 characters: at most 4,500 characters drawn", kSquare,
       [](Sketch& s) {
         s.Attr(VaFont, FontRec(-40));
         for (int i = 0; i < 20000; ++i) s.Text(i % 1000, i % 1000, 0, std::string(255, 'W'));
       },
       [](const std::string& svg) {
         EXPECT_EQ(TextCharacters(svg), 4500u / 257u * 255u);  // each text counts two more
       }},
      {"texts in a font taller than an eighth of the drawing count in proportion", kSquare,
       [](Sketch& s) {
         s.Attr(VaFont, FontRec(-250));  // twice an eighth
         for (int i = 0; i < 20000; ++i) s.Text(i % 1000, i % 1000, 0, std::string(255, 'W'));
       },
       [](const std::string& svg) { EXPECT_EQ(TextCharacters(svg), 4500u / (2 * 257u) * 255u); }},
      {"long slanted lines: at most 600 widths plus heights of outline, slanted ones counting four times", kSquare,
       [](Sketch& s) {
         for (int i = 0; i < 5000; ++i) s.Obj(VoLine, Words({-32768, -32768, 32767, 32767}));
       },
       [](const std::string& svg) {
         // Each counts its part inside the bounds (grown by the pen), some
         // 1414 units, four times.
         EXPECT_LE(Count(svg, "<line"), static_cast<size_t>(600 * 2 * kSide / (1414.2 * 4)));
         EXPECT_GE(Count(svg, "<line"), 200u);
       }},
      {"a polygon of 4,096 random points across the drawing is more outline than a picture has", kSquare,
       [&](Sketch& s) {
         s.Rect(0, 0, 10, 10);
         s.Obj(VoPolyBegin, Words({2, 4096}));
         Bytes p;
         for (int i = 0; i < 4096; ++i) Put16(p, static_cast<int>(rng() % 1000)), Put16(p, static_cast<int>(rng() % 1000));
         s.Obj(VoPolyPoints, p).Obj(VoPolyEnd);
         s.Text(0, 0, 0, "legend");
       },
       [](const std::string& svg) {
         EXPECT_EQ(Count(svg, "<polygon"), 0u);
         EXPECT_EQ(Count(Body(svg), "<rect"), 2u);  // the background and the first rectangle
         EXPECT_EQ(Count(svg, ">legend</text>"), 1u);  // what comes after still fits
         EXPECT_NE(svg.find("<!-- past what this picture can show: 1 objects left out"), std::string::npos);
       }},
  };
  RunClampCases(cases, [](const std::string& svg) { EXPECT_LT(svg.size(), 2u << 20); });
}

}  // namespace
