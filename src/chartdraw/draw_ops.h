// The vocabulary of a chart drawing: the parts every drawing step works on,
// the constants the steps send, integer helpers, and the small senders
// every drawing file shares.  All coordinates are signed 16-bit logical
// units, y growing downward; the drawing computes them in wider integers
// and keeps the low 16 bits of each result on purpose.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chartdata/chart_state.h"
#include "chartdata/fetch_cell.h"
#include "chartdraw/draw_records.h"
#include "qpwfilter/filter.h"
#include "stream/output.h"

// What the drawing works on: the chart data (stream, chart state, fetched
// cell, sheet starts), the drawing records and the output routines.
struct DrawParts {
  ChartData Data;
  DrawRecords* Draw;
  const OutputRoutines* Out;
};

// ---- Values the drawing sends ------------------------------------------------

inline constexpr uint32_t kBlack = 0x02000000u;  // palette-relative black

// Text alignment: horizontal (0 left, 2 right, 6 centre) + vertical (0 top,
// 8 bottom, 24 baseline).
inline constexpr uint16_t kAlignLeftTop = 0, kAlignCentreTop = 6, kAlignCentreBottom = 14;
inline constexpr uint16_t kAlignLeftBaseline = 24, kAlignRightBaseline = 26;

// DrawFrame passes.
inline constexpr uint16_t kFramePass = 1, kLabelPass = 2, kEdgePoints = 16;

// ---- Integer helpers ---------------------------------------------------------

// The low 16 bits of an exactly computed value, as a signed coordinate.
inline int16_t Coord(int64_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu));
}
inline int32_t Low32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
}
// Signed division truncating toward zero; a zero divisor gives `ifZero`.
inline int64_t DivOr(int64_t a, int64_t b, int64_t ifZero) { return b == 0 ? ifZero : a / b; }

// ---- Senders -------------------------------------------------------------------

inline void SendFont(const DrawParts& p) { SoVectorAttr(*p.Out, VaFont, sizeof(FontDesc), &p.Draw->Font); }
inline void SendPen(const DrawParts& p) { SoVectorAttr(*p.Out, VaPen, sizeof(PenDesc), &p.Draw->Pen); }
inline void SendBrush(const DrawParts& p) { SoVectorAttr(*p.Out, VaBrush, sizeof(BrushDesc), &p.Draw->Brush); }
inline void SendHatchMode(const DrawParts& p) {
  const uint16_t mode = HATCHMODE_TRANSPARENT;
  SoVectorAttr(*p.Out, VaHatchMode, sizeof mode, &mode);
}

// Pen style, both widths and colour, then VaPen.
inline void SetPen(const DrawParts& p, int16_t style, int16_t width, uint32_t colour) {
  PenDesc& pen = p.Draw->Pen;
  pen.Style = style;
  pen.WidthX = pen.WidthY = width;
  pen.Colour = colour;
  SendPen(p);
}

inline void SendBox(const DrawParts& p, uint16_t code, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const BoxRec box{Coord(x1), Coord(y1), Coord(x2), Coord(y2)};
  SoVectorObject(*p.Out, code, sizeof box, &box);
}

// A polygon: its head, all its points in one call, its end.
inline void SendPolygon(const DrawParts& p, const PointRec* points, uint16_t count) {
  const PolyHead head{2, count};
  SoVectorObject(*p.Out, VoPolyBegin, sizeof head, &head);
  SoVectorObject(*p.Out, VoPolyPoints, 4u * count, points);
  SoVectorObject(*p.Out, VoPolyEnd, 0, nullptr);
}

// A four-point face, composed in ShapeBuf.
inline void SendFace(const DrawParts& p, int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t xc, int64_t yc,
                     int64_t xd, int64_t yd) {
  PointRec* s = p.Draw->ShapeBuf;
  s[0] = {Coord(xa), Coord(ya)};
  s[1] = {Coord(xb), Coord(yb)};
  s[2] = {Coord(xc), Coord(yc)};
  s[3] = {Coord(xd), Coord(yd)};
  SendPolygon(p, s, 4);
}

// ---- The chart state as the bodies read it ---------------------------------------

// The series the bodies draw: SeriesCount, never more than the 16 slots (a
// negative count stays negative and draws no series).
inline int32_t SeriesToDraw(const ChartState& c) { return c.SeriesCount < kMaxSeries ? c.SeriesCount : kMaxSeries; }

// The value span the bodies divide by.  The section start never leaves it
// 0; a section block a host made up may, and it then counts as the 100 a
// section start gives an empty span.
inline int32_t SpanOf(const ChartState& c) { return c.ScaleSpan != 0 ? c.ScaleSpan : 100; }

// A legend box is drawn only when its left edge is not 0.
inline bool HasLegendBox(const ChartState& c) { return c.LegendRect.Left != 0; }

// The categories a body lays out: PointCount, which the section start keeps
// between 1 and 64; outside that (a made-up section block) it is brought
// back into that range, since it indexes the label and outline tables.
inline int32_t CategoriesOf(const ChartState& c) {
  return c.PointCount < 1 ? 1 : c.PointCount > kMaxPoints ? kMaxPoints : c.PointCount;
}
