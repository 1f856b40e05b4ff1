// A chart drawing as an SVG 1.1 document.
//
// The SVG works in the drawing's own units: the viewBox is the drawing's
// bounds and every coordinate is written as the record gave it, so y grows
// downward as in the records.  Objects are written in the order they were
// drawn, each with the pen, brush and font it was drawn with:
// - pens: styles solid, dash, dot, dash-dot, dash-dot-dot, none and inside
//   frame; widths below a hairline (one pixel of the picture when its
//   width is given, and at least a thousandth of the drawing's width) are
//   drawn as a hairline, as a display draws a pen of width 0 or 1 one pixel
//   wide;
// - brushes: solid, hollow, and the six hatch styles as patterns whose gaps
//   are the drawing's background (opaque) or show through (VaHatchMode 1);
// - angles in tenths of a degree, counter-clockwise from 3 o'clock, on the
//   ellipse of the object's box (the parametric angle, so that the slices
//   of a tilted pie keep their shares);
// - fonts from the LOGFONT record: height (cell height when positive,
//   character height when negative), escapement, weight, italic,
//   underline, strike-out and face, with metric-compatible fallbacks; the
//   text-alignment flags place the anchor left, right or centre and top,
//   bottom or on the baseline.
// A polygon whose head has kind 1 is an open polyline (stroked, not
// filled); the module's polygons (kind 2) are closed and filled.
// Pie wedges of zero sweep draw nothing, except that a pie all of whose
// wedges have zero sweep is a whole ellipse in the colour of its last one
// (a pie of one slice, which starts and ends at 0).
//
// Bounded pictures.  A damaged chart record can ask for anything (a font
// 27,000 units high, a marker the size of the whole 16-bit plane, ten
// thousand objects), and librsvg's time grows with what is drawn: with
// the pixels each glyph covers, with the area a fill or a hatch covers
// (a hatch costs some forty times a plain fill), with the length of the
// outlines (slanted, curved and dashed ones about four times the others)
// and with every character laid out.  So, measured against the drawing's
// bounds (B its width plus its height, A its area, m its shorter side):
// - a font is at most m/4 high: taller than a quarter of the drawing, no
//   chart text shows anything but a few giant strokes;
// - a pen is at most m/16 wide;
// - the picture is at most two widths tall (and 80 million pixels); a
//   taller drawing is shown smaller, with room on its sides;
// - objects are drawn in order while the drawing's budgets last, and the
//   rest are left out: 48 A of fill (the covered part of each object's
//   box, its pen included, counts), 600 B of weighted outline, and 4,500
//   characters of text (a text counts two more, a font taller than m/8
//   counts in proportion);
// - a hatch covers at most 1.5 A in all; a hatched fill past it is drawn
//   in the hatch's colour alone.
// With the picture's area above 3/4 of its width squared (a drawing
// taller than that) the area budgets shrink in proportion.  A chart of
// the example or of any notebook the program writes stays far within
// these; the bench/ chart corpus figures show what they buy.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

#include "qpwhost/chart.h"

namespace qpwhost {

void AppendXmlEscaped(std::string& out, const std::string& text) {
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
          out += "\xEF\xBF\xBD";
        else
          out += ch;
    }
  }
}

namespace {

constexpr double kPi = 3.14159265358979323846;
// Arial's ascent and descent in ems: a LOGFONT cell height is their sum.
constexpr double kAscent = 0.905, kDescent = 0.212;

// The bounds of what one picture draws (see the head of the file).
constexpr double kMostFontOfSide = 1.0 / 4, kMostPenOfSide = 1.0 / 16;
constexpr double kFillBudget = 48, kHatchBudget = 1.5;  // drawing areas
constexpr double kOutlineBudget = 600;                  // widths plus heights
constexpr double kTextBudget = 4500;                    // characters
constexpr double kSlantedWeight = 4;                    // slanted, curved or dashed outlines
constexpr int kHatchPeriods = 16;                       // hatch lines per tile and direction
constexpr double kMostPicturePixels = 80e6;

void Num(std::string& out, double v) {
  if (!std::isfinite(v)) v = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  out += s;
}

std::string Hex(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
  return buf;
}

struct Ellipse {
  double cx, cy, rx, ry;
};

Ellipse EllipseOf(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  return Ellipse{(static_cast<double>(x1) + x2) / 2, (static_cast<double>(y1) + y2) / 2, std::fabs(static_cast<double>(x2) - x1) / 2,
                 std::fabs(static_cast<double>(y2) - y1) / 2};
}

Ellipse EllipseOf(const ::BoxRec& box) { return EllipseOf(box.X1, box.Y1, box.X2, box.Y2); }

void PointAt(const Ellipse& e, double tenths, double& x, double& y) {
  const double a = tenths / 10 * kPi / 180;
  x = e.cx + e.rx * std::cos(a);
  y = e.cy - e.ry * std::sin(a);
}

// Counter-clockwise sweep from `start` to `end`, 0 to 3600: 3600 only for
// an end one full turn past the start (0 to 3600); an end of 0 after a
// start of 3600 sweeps nothing.
int32_t SweepCcw(int32_t start, int32_t end) {
  int32_t d = end - start;
  if (d > 3600 || d < -3600) d %= 3600;
  if (d < 0) d += 3600;
  return d;
}

uint64_t BoxKey(const ::BoxRec& b) {
  return uint64_t{static_cast<uint16_t>(b.X1)} | uint64_t{static_cast<uint16_t>(b.Y1)} << 16 |
         uint64_t{static_cast<uint16_t>(b.X2)} << 32 | uint64_t{static_cast<uint16_t>(b.Y2)} << 48;
}

// The SVG of one hatch style: lines `step` apart across a square `tile`
// wide.  Horizontal and vertical ones lie half a step in, the diagonals run
// through the tile's corners (x - y or x + y a multiple of `step`).
std::string HatchPath(uint16_t hatch, double step, double tile) {
  std::string t;
  Num(t, tile);
  std::string horizontal, vertical, down, up;
  for (int k = 0; k < kHatchPeriods; ++k) {
    std::string at;
    Num(at, step / 2 + k * step);
    horizontal += "M0," + at + "H" + t;
    vertical += "M" + at + ",0V" + t;
  }
  for (int k = -kHatchPeriods; k <= kHatchPeriods; ++k) {
    std::string a, b;
    Num(a, k * step);
    Num(b, k * step + tile);
    down += "M" + a + ",0L" + b + "," + t;
  }
  for (int k = 0; k <= 2 * kHatchPeriods; ++k) {
    std::string a, b;
    Num(a, k * step);
    Num(b, k * step - tile);
    up += "M" + a + ",0L" + b + "," + t;
  }
  switch (hatch % HATCH_STYLE_COUNT) {
    case HATCH_HORIZONTAL: return horizontal;
    case HATCH_VERTICAL: return vertical;
    case HATCH_FDIAGONAL: return down;
    case HATCH_BDIAGONAL: return up;
    case HATCH_CROSS: return horizontal + vertical;
    default: return down + up;  // HATCH_DIAGCROSS
  }
}

// The font-family list of a LOGFONT face: the face, kept to the characters
// a family name needs so that it cannot leave its quotes, and then
// metric-compatible fallbacks, or the generic family its pitch and family
// byte names.
std::string FontFamily(const ::FontDesc& f) {
  std::string face;
  for (size_t i = 0; i < sizeof f.FaceName && f.FaceName[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(f.FaceName[i]);
    if (std::isalnum(c) || c == ' ' || c == '-' || c == '_') face += static_cast<char>(c);
  }
  std::string lower;
  for (char c : face) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string fallback;
  if (lower == "arial" || lower == "helv" || lower == "helvetica" || lower == "ms sans serif" || lower == "swiss")
    fallback = "'Liberation Sans', Arimo, Helvetica, Arial, sans-serif";
  else if (lower == "times new roman" || lower == "tms rmn" || lower == "times" || lower == "roman")
    fallback = "'Liberation Serif', Tinos, 'Times New Roman', serif";
  else if (lower == "courier new" || lower == "courier" || lower == "modern")
    fallback = "'Liberation Mono', Cousine, 'Courier New', monospace";
  else {
    switch (f.PitchAndFamily & 0xF0) {
      case 0x10: fallback = "serif"; break;
      case 0x30: fallback = "monospace"; break;
      case 0x40: fallback = "cursive"; break;
      case 0x50: fallback = "fantasy"; break;
      default: fallback = "sans-serif"; break;
    }
  }
  std::string family;
  if (!face.empty()) family += "'" + face + "', ";
  family += fallback;
  return family;
}

// What one object costs the picture (see the head of the file): the area
// its ink covers, its weighted outline, the characters it lays out, and
// whether it is filled (which a hatched brush then costs as a hatch).
struct Cost {
  double ink = 0, outline = 0, chars = 0;
  bool filled = true;
};

// The pen an object is outlined with, as its cost reckons it: its width
// (0 when it draws no line) and whether it is dashed.
struct Outline {
  double pen = 0;
  bool dashed = false;
};

class SvgWriter {
 public:
  SvgWriter(const ChartDrawing& d, const SvgOptions& o) : d_(d), o_(o), b_(BoundsOf(d)) {
    // A pixel of the picture when its size is known, and no thinner than a
    // thousandth of the drawing's width; hatch lines 8 such pixels apart.
    const double pixel = o.pixelWidth > 0 ? static_cast<double>(b_.width) / o.pixelWidth : 0;
    hairline_ = std::max({1.0, b_.width / 1000.0, pixel});
    hatchTile_ = std::max({8.0, std::round(b_.width / 150.0), std::round(8 * pixel)});
    background_ = ResolveColour(d.hasHeader ? d.header.Background : 0x00FFFFFFu, d.palette);
    const double side = std::min(b_.width, b_.height);
    mostFont_ = side * kMostFontOfSide;
    mostPen_ = std::max(hairline_, side * kMostPenOfSide);
  }

  std::string Write() {
    FindWholePies();
    Plan();
    out_.reserve(256 + d_.objects.size() * 96);
    Head();
    Defs();
    out_ += "<rect x=\"" + std::to_string(b_.left) + "\" y=\"" + std::to_string(b_.top) + "\" width=\"" +
            std::to_string(b_.width) + "\" height=\"" + std::to_string(b_.height) + "\" fill=\"" + Hex(background_) +
            "\"/>\n";
    for (size_t i = 0; i < d_.objects.size(); ++i) {
      if (plan_[i] == kLeftOut) continue;
      plainHatch_ = plan_[i] == kPlainHatch;
      const DrawObject& o = d_.objects[i];
      (this->*ShapeOf(o.kind).write)(i, o);
    }
    if (leftOut_ > 0 || plainHatches_ > 0)
      out_ += "<!-- past what this picture can show: " + std::to_string(leftOut_) + " objects left out, " +
              std::to_string(plainHatches_) + " hatches filled plainly -->\n";
    out_ += "</svg>\n";
    return std::move(out_);
  }

 private:
  // What the writer knows of each drawing kind: what an object of it costs,
  // how it is written, and whether its element can take a brush (and so
  // may need a hatch pattern defined).
  struct Shape {
    Cost (SvgWriter::*cost)(const DrawObject&, const Outline&) const;
    void (SvgWriter::*write)(size_t index, const DrawObject&);
    bool takesBrush;
  };
  static const Shape kShapes[];
  static const Shape& ShapeOf(DrawKind kind);

  void Head() {
    if (o_.standalone)
      out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" viewBox=\"" + std::to_string(b_.left) + " " +
            std::to_string(b_.top) + " " + std::to_string(b_.width) + " " + std::to_string(b_.height) + "\"";
    if (o_.pixelWidth > 0) {
      // Proportions kept; a drawing far taller than wide is given at most
      // two widths of height (the rest letterboxed), not a huge picture.
      out_ += " width=\"" + std::to_string(o_.pixelWidth) + "\" height=\"" +
              std::to_string(ChartPictureHeight(b_, o_.pixelWidth)) + "\"";
    }
    out_ += ">\n<title>";
    AppendXmlEscaped(out_, d_.info.name.empty() ? "Chart " + std::to_string(d_.info.index + 1) : d_.info.name);
    out_ += "</title>\n";
  }

  // ---- The budgets -------------------------------------------------------------

  // Which objects the budgets leave in, in drawing order (see the head of
  // the file).
  static constexpr uint8_t kLeftOut = 0, kDrawn = 1, kPlainHatch = 2;

  void Plan() {
    const double area = static_cast<double>(b_.width) * b_.height, span = static_cast<double>(b_.width) + b_.height;
    // A picture taller than 3/4 of its width covers more pixels per area.
    const double ratio = std::min(2.0, static_cast<double>(b_.height) / b_.width);
    const double areaScale = std::min(1.0, 0.75 / ratio);
    double fill = kFillBudget * area * areaScale, hatch = kHatchBudget * area * areaScale;
    double outline = kOutlineBudget * span, text = kTextBudget;
    plan_.assign(d_.objects.size(), kLeftOut);
    size_t drawn = 0;
    for (size_t i = 0; i < d_.objects.size(); ++i) {
      const DrawObject& o = d_.objects[i];
      const DrawState& s = o.state;
      if (drawn >= kMaxChartObjects) {
        ++leftOut_;
        continue;
      }
      const bool stroked = s.pen.Style != PEN_NULL;
      const Outline pen{stroked ? Pen(s.pen) : 0, stroked && s.pen.Style >= PEN_DASH && s.pen.Style <= PEN_DASHDOTDOT};
      Cost cost = (this->*ShapeOf(o.kind).cost)(o, pen);
      if (!stroked) cost.outline = 0;
      const bool hatched = cost.filled && Hatched(s.brush) && s.brush.Style != BRUSH_HOLLOW;
      if (cost.ink > fill || cost.outline > outline || cost.chars > text) {
        ++leftOut_;
        continue;
      }
      fill -= cost.ink, outline -= cost.outline, text -= cost.chars;
      ++drawn;
      plan_[i] = kDrawn;
      if (hatched) {
        if (cost.ink <= hatch) {
          hatch -= cost.ink;
        } else {
          plan_[i] = kPlainHatch;
          ++plainHatches_;
        }
      }
    }
  }

  // The part of a box (grown by `grow` on every side) inside the bounds.
  double CoveredArea(double x1, double y1, double x2, double y2, double grow) const {
    const double l = std::max<double>(std::min(x1, x2) - grow, b_.left);
    const double r = std::min<double>(std::max(x1, x2) + grow, static_cast<double>(b_.left) + b_.width);
    const double t = std::max<double>(std::min(y1, y2) - grow, b_.top);
    const double u = std::min<double>(std::max(y1, y2) + grow, static_cast<double>(b_.top) + b_.height);
    return r > l && u > t ? (r - l) * (u - t) : 0;
  }
  double CoveredArea(const ::BoxRec& box, double grow) const {
    return CoveredArea(box.X1, box.Y1, box.X2, box.Y2, grow);
  }

  // The length of a segment inside the bounds grown by `grow` (clipped as
  // Liang and Barsky clip it), weighted when it is slanted or dashed.
  double SegmentCost(double x1, double y1, double x2, double y2, double grow, bool dashed) const {
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0, t1 = 1;
    const double edges[4][2] = {{-dx, x1 - (b_.left - grow)},
                                {dx, b_.left + b_.width + grow - x1},
                                {-dy, y1 - (b_.top - grow)},
                                {dy, b_.top + b_.height + grow - y1}};
    for (const auto& e : edges) {
      if (e[0] == 0) {
        if (e[1] < 0) return 0;
        continue;
      }
      const double t = e[1] / e[0];
      if (e[0] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
      if (t0 > t1) return 0;
    }
    const double length = std::hypot(dx, dy) * (t1 - t0);
    return length * (dx != 0 && dy != 0 ? kSlantedWeight : 1) * (dashed ? kSlantedWeight : 1);
  }

  // An ellipse's outline: its circumference, at most what the bounds can
  // hold of it, always weighted as curved.
  double EllipseCost(const ::BoxRec& box) const {
    const double rx = std::fabs(static_cast<double>(box.X2) - box.X1) / 2, ry = std::fabs(static_cast<double>(box.Y2) - box.Y1) / 2;
    return std::min(kPi * (rx + ry), 4.0 * (b_.width + b_.height)) * kSlantedWeight;
  }

  // Wedges of zero sweep that stand for a whole pie: the last wedge of a
  // box none of whose wedges sweeps anything.
  void FindWholePies() {
    struct PieSeen {
      size_t last = 0;
      bool sweeps = false;
    };
    std::unordered_map<uint64_t, PieSeen> pies;
    for (size_t i = 0; i < d_.objects.size(); ++i) {
      const DrawObject& o = d_.objects[i];
      if (o.kind != DrawKind::Wedge) continue;
      PieSeen& p = pies[BoxKey(o.box)];
      p.last = i;
      if (SweepCcw(o.start, o.end) != 0) p.sweeps = true;
    }
    for (const auto& [key, p] : pies)
      if (!p.sweeps) wholePies_.insert(p.last);
  }

  // ---- Brushes, pens and fonts ---------------------------------------------------

  static bool Hatched(const ::BrushDesc& b) { return b.Style == BRUSH_HATCHED; }

  std::string PatternId(const DrawState& s) const {
    return o_.idPrefix + "h" + std::to_string(s.brush.Hatch % HATCH_STYLE_COUNT) + "-" +
           Hex(Colour(s.brush.Colour)).substr(1) + (s.hatchMode == HATCHMODE_TRANSPARENT ? "t" : "o");
  }

  uint32_t Colour(uint32_t ref) const { return ResolveColour(ref, d_.palette); }

  // One pattern for each hatch that a drawn object's brush asks for.
  void Defs() {
    std::unordered_set<std::string> seen;
    std::string defs;
    for (size_t i = 0; i < d_.objects.size(); ++i) {
      const DrawObject& o = d_.objects[i];
      if (!Hatched(o.state.brush) || plan_[i] != kDrawn || !ShapeOf(o.kind).takesBrush) continue;
      const std::string id = PatternId(o.state);
      if (!seen.insert(id).second) continue;
      // A tile holds kHatchPeriods lines each way: librsvg draws a pattern
      // tile by tile, so fewer, larger tiles draw the same hatch faster.
      const double step = hatchTile_, tile = step * kHatchPeriods;
      std::string t;
      Num(t, tile);
      defs += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"" + t +
              "\" height=\"" + t + "\">";
      if (o.state.hatchMode != HATCHMODE_TRANSPARENT)
        defs += "<rect width=\"" + t + "\" height=\"" + t + "\" fill=\"" + Hex(background_) + "\"/>";
      defs += "<path d=\"";
      defs += HatchPath(o.state.brush.Hatch, step, tile);
      defs += "\" fill=\"none\" stroke=\"" + Hex(Colour(o.state.brush.Colour)) + "\" stroke-width=\"";
      Num(defs, hairline_);
      defs += "\"/></pattern>\n";
    }
    if (!defs.empty()) out_ += "<defs>\n" + defs + "</defs>\n";
  }

  void Fill(const DrawState& s) {
    out_ += " fill=\"";
    if (s.brush.Style == BRUSH_HOLLOW)
      out_ += "none";
    else if (Hatched(s.brush) && !plainHatch_)
      out_ += "url(#" + PatternId(s) + ")";
    else
      out_ += Hex(Colour(s.brush.Colour));
    out_ += "\"";
  }

  // A pen's width: a hairline at least, mostPen_ at most.
  double Pen(const ::PenDesc& p) const {
    return std::clamp(std::fabs(static_cast<double>(p.WidthX)), hairline_, mostPen_);
  }

  void Stroke(const DrawState& s) {
    const ::PenDesc& p = s.pen;
    if (p.Style == PEN_NULL) {
      out_ += " stroke=\"none\"";
      return;
    }
    const double w = Pen(p);
    out_ += " stroke=\"" + Hex(Colour(p.Colour)) + "\" stroke-width=\"";
    Num(out_, w);
    out_ += "\"";
    static const int dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6}, dashDotDot[] = {9, 3, 3, 3, 3, 3};
    const int* pattern = nullptr;
    size_t n = 0;
    switch (p.Style) {
      case PEN_DASH: pattern = dash, n = 2; break;
      case PEN_DOT: pattern = dot, n = 2; break;
      case PEN_DASHDOT: pattern = dashDot, n = 4; break;
      case PEN_DASHDOTDOT: pattern = dashDotDot, n = 6; break;
      default: break;
    }
    if (pattern == nullptr) return;
    out_ += " stroke-dasharray=\"";
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) out_ += ",";
      Num(out_, pattern[i] * w);
    }
    out_ += "\"";
  }

  // The font size of a LOGFONT height, at most mostFont_.
  double FontSize(const ::FontDesc& f) const {
    const int32_t h = f.Height;
    const double size = h > 0 ? h / (kAscent + kDescent) : h < 0 ? -static_cast<double>(h) : 300 / (kAscent + kDescent);
    return std::min(size, mostFont_);
  }

  void Font(const ::FontDesc& f, double size) {
    out_ += " font-family=\"";
    out_ += FontFamily(f);
    out_ += "\" font-size=\"";
    Num(out_, size);
    out_ += "\"";
    if (f.Weight != 0 && f.Weight != 400) {
      const int32_t w = std::clamp<int32_t>((f.Weight + 50) / 100 * 100, 100, 900);
      out_ += " font-weight=\"" + std::to_string(w) + "\"";
    }
    if (f.Italic) out_ += " font-style=\"italic\"";
    if (f.Underline || f.StrikeOut)
      out_ += std::string(" text-decoration=\"") + (f.Underline ? "underline" : "") +
              (f.Underline && f.StrikeOut ? " " : "") + (f.StrikeOut ? "line-through" : "") + "\"";
  }

  // ---- Path pieces -------------------------------------------------------------------

  void Arc(const Ellipse& e, double from, double sweep, bool clockwise) {
    // In halves when longer than half a turn, so that no arc is ambiguous.
    const int pieces = sweep > 1800 ? 2 : 1;
    for (int i = 1; i <= pieces; ++i) {
      const double to = clockwise ? from - sweep * i / pieces : from + sweep * i / pieces;
      double x, y;
      PointAt(e, to, x, y);
      out_ += "A";
      Num(out_, e.rx);
      out_ += ",";
      Num(out_, e.ry);
      out_ += clockwise ? " 0 0,1 " : " 0 0,0 ";
      Num(out_, x);
      out_ += ",";
      Num(out_, y);
    }
  }

  void MoveOrLine(char op, const Ellipse& e, double angle) {
    double x, y;
    PointAt(e, angle, x, y);
    out_ += op;
    Num(out_, x);
    out_ += ",";
    Num(out_, y);
  }

  // ---- The drawing kinds: what each costs, and how it is written -----------------------

  // Line: a segment from (X1, Y1) to (X2, Y2), outlined only.
  Cost LineCost(const DrawObject& o, const Outline& pen) const {
    Cost c;
    c.filled = false;
    c.outline = SegmentCost(o.box.X1, o.box.Y1, o.box.X2, o.box.Y2, pen.pen, pen.dashed);
    c.ink = c.outline * pen.pen;
    return c;
  }
  void WriteLine(size_t, const DrawObject& o) {
    out_ += "<line x1=\"" + std::to_string(o.box.X1) + "\" y1=\"" + std::to_string(o.box.Y1) + "\" x2=\"" +
            std::to_string(o.box.X2) + "\" y2=\"" + std::to_string(o.box.Y2) + "\"";
    Stroke(o.state);
    out_ += "/>\n";
  }

  // Rectangle: the box between two opposite corners.
  Cost RectangleCost(const DrawObject& o, const Outline& pen) const {
    Cost c;
    c.ink = CoveredArea(o.box, pen.pen / 2);
    const double width = std::fabs(static_cast<double>(o.box.X2) - o.box.X1);
    const double height = std::fabs(static_cast<double>(o.box.Y2) - o.box.Y1);
    const double span = static_cast<double>(b_.width) + b_.height;
    c.outline = std::min(2 * (width + height), 2 * span) * (pen.dashed ? kSlantedWeight : 1);
    return c;
  }
  void WriteRectangle(size_t, const DrawObject& o) {
    const int32_t x = std::min(o.box.X1, o.box.X2), y = std::min(o.box.Y1, o.box.Y2);
    const int32_t width = std::abs(int32_t{o.box.X2} - o.box.X1), height = std::abs(int32_t{o.box.Y2} - o.box.Y1);
    out_ += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
            std::to_string(width) + "\" height=\"" + std::to_string(height) + "\"";
    Fill(o.state);
    Stroke(o.state);
    out_ += "/>\n";
  }

  // Ellipse: the ellipse inside the box; a wedge of a whole turn is one too.
  Cost EllipseBoxCost(const DrawObject& o, const Outline& pen) const {
    Cost c;
    c.ink = CoveredArea(o.box, pen.pen / 2);
    c.outline = EllipseCost(o.box);
    return c;
  }
  void WriteEllipse(size_t, const DrawObject& o) { EllipseElement(EllipseOf(o.box), o.state); }
  void EllipseElement(const Ellipse& e, const DrawState& s) {
    out_ += "<ellipse cx=\"";
    Num(out_, e.cx);
    out_ += "\" cy=\"";
    Num(out_, e.cy);
    out_ += "\" rx=\"";
    Num(out_, e.rx);
    out_ += "\" ry=\"";
    Num(out_, e.ry);
    out_ += "\"";
    Fill(s);
    Stroke(s);
    out_ += "/>\n";
  }

  // Polygon: closed and filled (even-odd), or with kind 1 an open polyline;
  // fewer than two points draw nothing.
  Cost PolygonCost(const DrawObject& o, const Outline& pen) const {
    Cost c;
    if (o.points.size() < 2) return c;
    int32_t left = o.points[0].x, right = left, top = o.points[0].y, bottom = top;
    for (size_t k = 0; k < o.points.size(); ++k) {
      const ChartPoint& p = o.points[k];
      const ChartPoint& q = o.points[(k + 1) % o.points.size()];
      left = std::min<int32_t>(left, p.x), right = std::max<int32_t>(right, p.x);
      top = std::min<int32_t>(top, p.y), bottom = std::max<int32_t>(bottom, p.y);
      if (k + 1 < o.points.size() || o.polyKind != 1) c.outline += SegmentCost(p.x, p.y, q.x, q.y, pen.pen, pen.dashed);
    }
    c.filled = o.polyKind != 1;
    c.ink = c.filled ? CoveredArea(left, top, right, bottom, pen.pen / 2) : c.outline * pen.pen;
    return c;
  }
  void WritePolygon(size_t, const DrawObject& o) {
    if (o.points.size() < 2) return;
    const bool open = o.polyKind == 1;
    out_ += open ? "<polyline points=\"" : "<polygon points=\"";
    for (size_t i = 0; i < o.points.size(); ++i) {
      if (i > 0) out_ += " ";
      out_ += std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y);
    }
    out_ += "\"";
    if (open) {
      out_ += " fill=\"none\"";
    } else {
      out_ += " fill-rule=\"evenodd\"";
      Fill(o.state);
    }
    Stroke(o.state);
    out_ += "/>\n";
  }

  // Wedge: a pie slice, costed as its whole ellipse.  Zero sweep draws
  // nothing unless the wedge stands for a whole pie (FindWholePies).
  void WriteWedge(size_t index, const DrawObject& o) {
    const Ellipse e = EllipseOf(o.box);
    int32_t sweep = SweepCcw(o.start, o.end);
    if (sweep == 0 && wholePies_.count(index) != 0) sweep = 3600;
    if (sweep == 0) return;
    if (sweep >= 3600) {
      EllipseElement(e, o.state);
      return;
    }
    out_ += "<path d=\"M";
    Num(out_, e.cx);
    out_ += ",";
    Num(out_, e.cy);
    MoveOrLine('L', e, o.start);
    Arc(e, o.start, sweep, false);
    out_ += "Z\"";
    Fill(o.state);
    Stroke(o.state);
    out_ += " stroke-linejoin=\"round\"/>\n";
  }

  // Figure: a pie slice's rim, its arcs joined into one closed path,
  // outlined and filled as its draw mode says; costed as its arcs' ellipses.
  Cost FigureCost(const DrawObject& o, const Outline& pen) const {
    Cost c;
    for (const FigurePart& p : o.parts) {
      const ::BoxRec box{p.arc.X1, p.arc.Y1, p.arc.X2, p.arc.Y2};
      c.ink += CoveredArea(box, pen.pen / 2);
      c.outline += EllipseCost(box);
    }
    c.filled = (o.drawMode & 2) != 0;
    return c;
  }
  void WriteFigure(size_t, const DrawObject& o) {
    if (o.parts.empty()) return;
    out_ += "<path d=\"";
    bool first = true;
    for (const FigurePart& p : o.parts) {
      const Ellipse e = EllipseOf(p.arc.X1, p.arc.Y1, p.arc.X2, p.arc.Y2);
      const int32_t sweep =
          p.lineTo ? SweepCcw(p.arc.EndAngle, p.arc.StartAngle) : SweepCcw(p.arc.StartAngle, p.arc.EndAngle);
      MoveOrLine(first ? 'M' : 'L', e, p.arc.StartAngle);
      first = false;
      if (sweep != 0) Arc(e, p.arc.StartAngle, sweep, p.lineTo);
    }
    out_ += "Z\"";
    if (o.drawMode & 2)
      Fill(o.state);
    else
      out_ += " fill=\"none\"";
    if (o.drawMode & 1)
      Stroke(o.state);
    else
      out_ += " stroke=\"none\"";
    out_ += " stroke-linejoin=\"round\"/>\n";
  }

  // Text and WedgeText: characters, two more for the element, and a font
  // taller than an eighth of the shorter side counts in proportion.  A
  // text stands at its anchor, a wedge's label beside its ellipse at the
  // slice's middle angle.
  Cost TextCost(const DrawObject& o, const Outline&) const {
    Cost c;
    c.filled = false;
    const double side = std::min(b_.width, b_.height);
    c.chars = (static_cast<double>(o.text.size()) + 2) * std::max(1.0, FontSize(o.state.font) * 8 / side);
    return c;
  }
  void WriteText(size_t, const DrawObject& o) { Text(o.state, o.anchor.x, o.anchor.y, o.align, o.text); }
  void WriteWedgeText(size_t, const DrawObject& o) {
    const Ellipse e = EllipseOf(o.box);
    double x, y;
    PointAt(e, o.mid, x, y);
    Text(o.state, x, y, o.align, o.text);
  }
  void Text(const DrawState& s, double x, double y, uint16_t align, const std::string& text) {
    if (text.empty()) return;
    out_ += "<text xml:space=\"preserve\"";
    const double size = FontSize(s.font);
    Font(s.font, size);
    const uint16_t h = align & 6, v = align & 24;
    out_ += h == 6 ? " text-anchor=\"middle\"" : h == 2 ? " text-anchor=\"end\"" : "";
    const double dy = v == 24 ? 0 : v == 8 ? -kDescent * size : kAscent * size;
    out_ += " x=\"";
    Num(out_, x);
    out_ += "\" y=\"";
    Num(out_, y + dy);
    out_ += "\"";
    if (s.font.Escapement != 0) {
      out_ += " transform=\"rotate(";
      Num(out_, -s.font.Escapement / 10.0);
      out_ += " ";
      Num(out_, x);
      out_ += " ";
      Num(out_, y);
      out_ += ")\"";
    }
    out_ += " fill=\"#000000\">";
    AppendXmlEscaped(out_, text);
    out_ += "</text>\n";
  }

  // Other: an object code this host does not know costs and draws nothing.
  Cost NothingCost(const DrawObject&, const Outline&) const {
    Cost c;
    c.filled = false;
    return c;
  }
  void WriteNothing(size_t, const DrawObject&) {}

  const ChartDrawing& d_;
  const SvgOptions& o_;
  const ChartBounds b_;
  double hairline_ = 1, hatchTile_ = 8;
  double mostFont_ = 0, mostPen_ = 0;
  std::vector<uint8_t> plan_;  // per object: kLeftOut, kDrawn or kPlainHatch
  bool plainHatch_ = false;    // the object being written fills its hatch plainly
  size_t leftOut_ = 0, plainHatches_ = 0;
  uint32_t background_ = 0xFFFFFF;
  std::unordered_set<size_t> wholePies_;
  std::string out_;
};

// In the order of DrawKind.
const SvgWriter::Shape SvgWriter::kShapes[] = {
    {&SvgWriter::LineCost, &SvgWriter::WriteLine, false},             // Line
    {&SvgWriter::RectangleCost, &SvgWriter::WriteRectangle, true},    // Rectangle
    {&SvgWriter::EllipseBoxCost, &SvgWriter::WriteEllipse, true},     // Ellipse
    {&SvgWriter::PolygonCost, &SvgWriter::WritePolygon, true},        // Polygon
    {&SvgWriter::EllipseBoxCost, &SvgWriter::WriteWedge, true},       // Wedge
    {&SvgWriter::FigureCost, &SvgWriter::WriteFigure, true},          // Figure
    {&SvgWriter::TextCost, &SvgWriter::WriteText, false},             // Text
    {&SvgWriter::TextCost, &SvgWriter::WriteWedgeText, false},        // WedgeText
    {&SvgWriter::NothingCost, &SvgWriter::WriteNothing, false},       // Other
};

const SvgWriter::Shape& SvgWriter::ShapeOf(DrawKind kind) {
  static_assert(std::size(kShapes) == static_cast<size_t>(DrawKind::Other) + 1, "one shape for each drawing kind");
  return kShapes[static_cast<size_t>(kind)];
}

}  // namespace

std::string ChartSvg(const ChartDrawing& d, const SvgOptions& o) { return SvgWriter(d, o).Write(); }

int ChartPictureHeight(const ChartBounds& b, int pixelWidth) {
  if (pixelWidth <= 0) return 0;
  const double w = pixelWidth;
  const double h = std::min({2.0 * w, std::round(w * b.height / b.width), std::floor(kMostPicturePixels / w)});
  return std::max(1, static_cast<int>(h));
}

}  // namespace qpwhost
