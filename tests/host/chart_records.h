// Drawing calls built by hand for the chart model and SVG tests: each
// record laid out byte by byte as a chart section sends it, fed to a
// ChartBuilder in the order of the calls.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "qpwhost/chart.h"

namespace charttest {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline Bytes Words(std::initializer_list<int> words) {
  Bytes b;
  for (int w : words) Put16(b, w);
  return b;
}

inline Bytes PenRec(int style, int width, uint32_t colour) {
  Bytes b = Words({style, width, width, 0});
  Put32(b, colour);
  return b;
}
inline Bytes BrushRec(int style, uint32_t colour, int hatch = 0) {
  Bytes b = Words({style, 0});
  Put32(b, colour);
  Put16(b, hatch);
  Put16(b, 0);
  return b;
}
inline Bytes FontRec(int height, int escapement = 0, int weight = 400, uint8_t italic = 0, uint8_t underline = 0,
                     const std::string& face = "Arial") {
  Bytes b = Words({height, 0, escapement, escapement, weight});
  for (uint8_t v : {italic, underline, uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0}, uint8_t{0x10}})
    b.push_back(v);
  for (size_t i = 0; i < 32; ++i) b.push_back(i < face.size() ? static_cast<uint8_t>(face[i]) : 0);
  return b;
}
inline Bytes TextRecOf(int x, int y, int align, const std::string& text, int count = -1) {
  Bytes b = Words({x, y, align, count < 0 ? static_cast<int>(text.size()) : count});
  b.insert(b.end(), text.begin(), text.end());
  return b;
}
inline Bytes WedgeTextRecOf(std::initializer_list<int> box, int mid, int align, const std::string& text) {
  Bytes b = Words(box);
  Put16(b, mid);
  Put16(b, 0);
  Put16(b, align);
  Put16(b, static_cast<int>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  return b;
}
inline Bytes FigureRecOf(int x1, int y1, int x2, int y2) { return Words({12, x1, y1, x2, y2, 0}); }

// The palette every chart section sends.
inline std::vector<uint32_t> ChartPalette() {
  return {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
          0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0x808080, 0xC0C0C0};
}

// A chart section being sent: palette and header first, then the calls.
class Sketch {
 public:
  explicit Sketch(::VectorHeader header = {20, 0, 0, 1000, 1000, 144, 144, 2, 0x00FFFFFF}, std::string name = "Test") {
    builder_.Begin(qpwhost::ChartInfo{0, std::move(name), {}});
    builder_.Palette(ChartPalette());
    builder_.Header(header);
  }
  Sketch& Attr(uint16_t code, const Bytes& data) {
    builder_.Attr(code, data);
    return *this;
  }
  Sketch& Obj(uint16_t code, const Bytes& data = {}) {
    builder_.Object(code, data);
    return *this;
  }
  Sketch& Pen(int style, int width, uint32_t colour) { return Attr(VaPen, PenRec(style, width, colour)); }
  Sketch& Brush(int style, uint32_t colour, int hatch = 0) { return Attr(VaBrush, BrushRec(style, colour, hatch)); }
  Sketch& Rect(int x1, int y1, int x2, int y2) { return Obj(VoRectangle, Words({x1, y1, x2, y2})); }
  Sketch& Wedge(int x1, int y1, int x2, int y2, int start, int end) {
    return Obj(VoWedge, Words({x1, y1, x2, y2, start, end}));
  }
  Sketch& Polygon(std::initializer_list<std::pair<int, int>> points) {
    Obj(VoPolyBegin, Words({2, static_cast<int>(points.size())}));
    Bytes p;
    for (auto [x, y] : points) Put16(p, x), Put16(p, y);
    Obj(VoPolyPoints, p);
    return Obj(VoPolyEnd);
  }
  // A rim figure as the pie body sends it: the upper arc from s to e, the
  // lower one `depth` below from e back to s.
  Sketch& Rim(int x1, int y1, int x2, int y2, int depth, int s, int e) {
    Obj(VoFigureBegin, FigureRecOf(x1, y1, x2, y2 + depth + 1));
    Obj(VoFigureArc, Words({x1, y1, x2, y2, s, e}));
    Obj(VoFigureArcTo, Words({x1, y1 + depth, x2, y2 + depth, e, s}));
    Obj(VoFigureEnd);
    return Obj(VoFigureDraw, Words({3}));
  }
  Sketch& Text(int x, int y, int align, const std::string& text) { return Obj(VoText, TextRecOf(x, y, align, text)); }
  qpwhost::ChartDrawing Done() { return builder_.Finish(); }

 private:
  qpwhost::ChartBuilder builder_;
};

}  // namespace charttest
