// Where to look at a chart's picture, from its drawing: points inside a
// solid shape (a bar, a slice, a legend box, an area) that nothing drawn
// later comes near, with the shape's colour, and points near no object at
// all, with the background's colour.  The tests compare pictures of the
// chart (the browser's, the PNG's) at these points.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qpwhost/chart.h"

namespace qpwtest {

struct ChartProbe {
  double x = 0, y = 0;  // drawing units
  uint32_t rgb = 0;     // 0xRRGGBB expected there
  std::string what;
};

namespace probes {

struct Box {
  double x1, y1, x2, y2;
  bool Holds(double x, double y, double m) const { return x >= x1 - m && x <= x2 + m && y >= y1 - m && y <= y2 + m; }
};

inline double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

inline double FontSize(const qpwhost::DrawObject& o) {
  const int h = o.state.font.Height;
  return h > 0 ? h : h < 0 ? -h : 300;
}

inline void TextAnchor(const qpwhost::DrawObject& o, double& x, double& y) {
  if (o.kind == qpwhost::DrawKind::Text) {
    x = o.anchor.x, y = o.anchor.y;
    return;
  }
  const double cx = (o.box.X1 + o.box.X2) / 2.0, cy = (o.box.Y1 + o.box.Y2) / 2.0;
  const double a = o.mid / 10.0 * M_PI / 180;
  x = cx + std::fabs(o.box.X2 - o.box.X1) / 2.0 * std::cos(a);
  y = cy - std::fabs(o.box.Y2 - o.box.Y1) / 2.0 * std::sin(a);
}

inline double w2(const Box& b) { return (b.x2 - b.x1) / 2; }
inline double h2(const Box& b) { return (b.y2 - b.y1) / 2; }

// Whether object `o` may put ink within `m` of (x, y): generous for
// texts and filled shapes (their boxes), exact for lines and the outlines
// of hollow rectangles.
inline bool Touches(const qpwhost::DrawObject& o, double x, double y, double m, double hairline) {
  using qpwhost::DrawKind;
  const double pen = std::max(hairline, std::fabs(static_cast<double>(o.state.pen.WidthX))) / 2;
  const double mp = m + pen;
  const auto& b = o.box;
  const Box box{std::min<double>(b.X1, b.X2), std::min<double>(b.Y1, b.Y2), std::max<double>(b.X1, b.X2),
                std::max<double>(b.Y1, b.Y2)};
  switch (o.kind) {
    case DrawKind::Line: return SegmentDistance(x, y, b.X1, b.Y1, b.X2, b.Y2) <= mp;
    case DrawKind::Rectangle:
      if (o.state.brush.Style == 1)
        return box.Holds(x, y, mp) && !Box{box.x1 + mp, box.y1 + mp, box.x2 - mp, box.y2 - mp}.Holds(x, y, 0);
      return box.Holds(x, y, mp);
    case DrawKind::Wedge: {
      // Within the slice's sector, or near its edges.
      const double rx = w2(box), ry = h2(box), r0 = std::max(1.0, std::min(rx, ry));
      if (rx < 1 || ry < 1) return box.Holds(x, y, mp);
      const double u = (x - (box.x1 + box.x2) / 2) / rx, v = -(y - (box.y1 + box.y2) / 2) / ry;
      const double r = std::hypot(u, v);
      if (r > 1 + mp / r0) return false;
      if (r * r0 < mp) return true;
      int sweep = o.end - o.start;
      if (sweep < 0) sweep += 3600;
      if (sweep == 0 || sweep >= 3600) return true;
      double theta = std::atan2(v, u) * 1800 / M_PI;
      if (theta < 0) theta += 3600;
      double from = std::fmod(theta - o.start + 7200, 3600.0);
      const double slack = mp / (r * r0) * 1800 / M_PI;
      return from <= sweep + slack || from >= 3600 - slack;
    }
    case DrawKind::Ellipse: return box.Holds(x, y, mp);
    case DrawKind::Figure: {
      // A rim hangs below the front edge of its pie's upper ellipse.
      if (o.parts.empty()) return false;
      const auto& a = o.parts.front().arc;
      const double cx = (a.X1 + a.X2) / 2.0, cy = (a.Y1 + a.Y2) / 2.0;
      const double rx = std::max(1.0, std::fabs(a.X2 - a.X1) / 2.0), ry = std::max(1.0, std::fabs(a.Y2 - a.Y1) / 2.0);
      const double r = std::hypot((x - cx) / rx, (y - cy) / ry);
      return box.Holds(x, y, mp) && y >= cy - mp && r >= 1 - mp / std::min(rx, ry);
    }
    case DrawKind::Polygon: {
      if (o.points.empty()) return false;
      Box pb{1e9, 1e9, -1e9, -1e9};
      for (const auto& p : o.points)
        pb = {std::min<double>(pb.x1, p.x), std::min<double>(pb.y1, p.y), std::max<double>(pb.x2, p.x),
              std::max<double>(pb.y2, p.y)};
      return pb.Holds(x, y, mp);
    }
    case DrawKind::Text:
    case DrawKind::WedgeText: {
      // The text's box from its anchor and alignment, with room to spare
      // (a character is taken as wide as the font is high); turned texts
      // get a square around the anchor.
      if (o.text.empty()) return false;
      double ax, ay;
      TextAnchor(o, ax, ay);
      const double s = FontSize(o), len = s * static_cast<double>(o.text.size());
      if (o.state.font.Escapement != 0) return Box{ax - len, ay - len, ax + len, ay + len}.Holds(x, y, m);
      const int h = o.align & 6, v = o.align & 24;
      const double x1 = h == 6 ? ax - len / 2 : h == 2 ? ax - len : ax, x2 = x1 + len;
      const double y1 = v == 24 ? ay - s : v == 8 ? ay - 1.2 * s : ay, y2 = v == 24 ? ay + 0.4 * s : y1 + 1.2 * s;
      return Box{x1, y1, x2, y2}.Holds(x, y, m + 0.2 * s);
    }
    case DrawKind::Other: return false;
  }
  return false;
}

inline bool InsidePolygon(const std::vector<qpwhost::ChartPoint>& pts, double x, double y, double m) {
  bool in = false;
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    if (SegmentDistance(x, y, pts[i].x, pts[i].y, pts[j].x, pts[j].y) < m) return false;
    if ((pts[i].y > y) != (pts[j].y > y) &&
        x < (pts[j].x - pts[i].x) * (y - pts[i].y) / static_cast<double>(pts[j].y - pts[i].y) + pts[i].x)
      in = !in;
  }
  return in;
}

// A point well inside a solid shape, or false.
inline bool InnerPoint(const qpwhost::DrawObject& o, double m, double hairline, double& x, double& y) {
  using qpwhost::DrawKind;
  const auto& b = o.box;
  const double w = std::fabs(static_cast<double>(b.X2) - b.X1), h = std::fabs(static_cast<double>(b.Y2) - b.Y1);
  const double pen = std::max(hairline, std::fabs(static_cast<double>(o.state.pen.WidthX))) / 2;
  const double need = 2 * (m + pen);
  switch (o.kind) {
    case DrawKind::Rectangle:
    case DrawKind::Ellipse:
      if (w < need || h < need) return false;
      x = (b.X1 + b.X2) / 2.0, y = (b.Y1 + b.Y2) / 2.0;
      return true;
    case DrawKind::Wedge: {
      int sweep = o.end - o.start;
      if (sweep < 0) sweep += 3600;
      if (sweep < 300 || sweep > 3600) return false;
      const double a = (o.start + sweep / 2.0) / 10.0 * M_PI / 180;
      x = (b.X1 + b.X2) / 2.0 + 0.3 * w * std::cos(a);
      y = (b.Y1 + b.Y2) / 2.0 - 0.3 * h * std::sin(a);
      return 0.3 * std::min(w, h) * std::sin(std::min(sweep, 1800) / 20.0 * M_PI / 180) > m + pen;
    }
    case DrawKind::Polygon: {
      if (o.points.size() < 3) return false;
      double sx = 0, sy = 0;
      for (const auto& p : o.points) sx += p.x, sy += p.y;
      x = sx / o.points.size(), y = sy / o.points.size();
      return InsidePolygon(o.points, x, y, m + pen);
    }
    default: return false;
  }
}

}  // namespace probes

// Probes for a picture at `unitsPerPixel`; `margin` pixels keep each probe
// clear of edges (and their smoothing).
inline std::vector<ChartProbe> ProbesOf(const qpwhost::ChartDrawing& d, double unitsPerPixel, double margin = 2,
                                        size_t maxShapes = 16, size_t maxBackground = 8) {
  using qpwhost::DrawKind;
  const double m = margin * unitsPerPixel;
  std::vector<ChartProbe> out;
  const qpwhost::ChartBounds bounds = qpwhost::BoundsOf(d);
  const double hairline = std::max({1.0, bounds.width / 1000.0, unitsPerPixel});  // the thinnest line the SVG draws
  for (size_t i = d.objects.size(); i-- > 0 && out.size() < maxShapes;) {
    const qpwhost::DrawObject& o = d.objects[i];
    if (o.state.brush.Style != 0) continue;  // solid shapes only
    double x, y;
    if (!probes::InnerPoint(o, m, hairline, x, y)) continue;
    if (x < bounds.left + m || y < bounds.top + m || x > bounds.left + bounds.width - m ||
        y > bounds.top + bounds.height - m)
      continue;
    bool covered = false;
    for (size_t j = i + 1; j < d.objects.size() && !covered; ++j) covered = probes::Touches(d.objects[j], x, y, m, hairline);
    if (covered) continue;
    const char* kind = o.kind == DrawKind::Rectangle ? "rectangle"
                       : o.kind == DrawKind::Wedge   ? "slice"
                       : o.kind == DrawKind::Polygon ? "polygon"
                                                     : "ellipse";
    out.push_back({x, y, qpwhost::ResolveColour(o.state.brush.Colour, d.palette),
                   std::string(kind) + " #" + std::to_string(i)});
  }
  const uint32_t background = qpwhost::ResolveColour(d.hasHeader ? d.header.Background : 0xFFFFFF, d.palette);
  size_t found = 0;
  for (int gy = 1; gy < 16 && found < maxBackground; ++gy) {
    for (int gx = 1; gx < 24 && found < maxBackground; gx += 2 + gy % 3) {
      const double x = bounds.left + bounds.width * gx / 24.0, y = bounds.top + bounds.height * gy / 16.0;
      bool near = false;
      for (const qpwhost::DrawObject& o : d.objects) near = near || probes::Touches(o, x, y, m, hairline);
      if (near) continue;
      out.push_back({x, y, background, "background"});
      ++found;
    }
  }
  return out;
}

// Whether two colours agree within `tolerance` per channel.
inline bool SameColour(uint32_t a, uint32_t b, int tolerance = 10) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

}  // namespace qpwtest
