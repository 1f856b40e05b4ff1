// The vocabulary of a chart drawing: the records that go with every vector
// object and attribute (declared in the public header, their layout pinned
// here field by field), the constants the drawing steps send, and the
// small senders every drawing file shares.  All coordinates are signed
// 16-bit logical units, y growing downward; the drawing computes them in
// wider integers and keeps the low 16 bits of each result on purpose.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream/output.h"
#include "filter/vwproc.h"
#include "qpwfilter/filter.h"

// ---- Record layouts the host relies on ------------------------------------

static_assert(offsetof(FontDesc, Height) == 0 && offsetof(FontDesc, Width) == 2);
static_assert(offsetof(FontDesc, Orientation) == 6 && offsetof(FontDesc, Weight) == 8);
static_assert(offsetof(FontDesc, PitchAndFamily) == 17);

static_assert(offsetof(PenDesc, Style) == 0 && offsetof(PenDesc, WidthX) == 2);
static_assert(offsetof(PenDesc, WidthY) == 4 && offsetof(PenDesc, Reserved) == 6);

static_assert(offsetof(BrushDesc, Style) == 0 && offsetof(BrushDesc, Reserved0) == 2);
static_assert(offsetof(BrushDesc, Reserved1) == 10);

static_assert(offsetof(TextRec, X) == 0 && offsetof(TextRec, Y) == 2);
static_assert(offsetof(TextRec, Align) == 4 && offsetof(TextRec, Count) == 6);

static_assert(offsetof(BoxRec, X1) == 0 && offsetof(BoxRec, Y1) == 2);
static_assert(offsetof(BoxRec, X2) == 4 && offsetof(BoxRec, Y2) == 6);

static_assert(offsetof(PolyHead, Kind) == 0 && offsetof(PolyHead, Count) == 2);
static_assert(offsetof(PointRec, X) == 0 && offsetof(PointRec, Y) == 2);

static_assert(offsetof(WedgeRec, X1) == 0 && offsetof(WedgeRec, Y2) == 6);
static_assert(offsetof(WedgeRec, StartAngle) == 8 && offsetof(WedgeRec, EndAngle) == 10);

static_assert(offsetof(FigureRec, Size) == 0 && offsetof(FigureRec, X1) == 2);
static_assert(offsetof(FigureRec, Y2) == 8 && offsetof(FigureRec, Zero) == 10);

static_assert(offsetof(WedgeTextRec, X1) == 0 && offsetof(WedgeTextRec, Y2) == 6);
static_assert(offsetof(WedgeTextRec, MidAngle) == 8 && offsetof(WedgeTextRec, Reserved) == 10);
static_assert(offsetof(WedgeTextRec, Align) == 12 && offsetof(WedgeTextRec, Count) == 14);

static_assert(VoEllipse == 771 && VoLine == 773 && VoPolyBegin == 775 && VoPolyEnd == 776);
static_assert(VoRectangle == 777 && VoFigureBegin == 778 && VoFigureEnd == 779);
static_assert(VoFigureDraw == 781 && VoText == 786 && VoPolyPoints == 787);
static_assert(VoFigureArc == 788 && VoWedge == 790 && VoFigureArcTo == 800 && VoWedgeText == 801);
static_assert(VaFont == 256 && VaPen == 257 && VaBrush == 258 && VaHatchMode == 263);

// The drawing records kept in VwProc.
static_assert(sizeof(VwDocState::LabelBuf) == 64);
static_assert(sizeof(VwDocState::ShapeBuf) / sizeof(PointRec) >= 130);
static_assert(sizeof(VwDocState::MarkerPts) / sizeof(PointRec) == 4);

// ---- Values the drawing sends ------------------------------------------------

inline constexpr uint32_t kBlack = 0x02000000u;  // palette-relative black
inline constexpr uint16_t kBrushSolid = 0, kBrushHollow = 1, kBrushHatched = 2;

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

inline void SendFont(VwProc* p) { SoVectorAttr(p->Out, VaFont, sizeof(FontDesc), &p->Doc.Font); }
inline void SendPen(VwProc* p) { SoVectorAttr(p->Out, VaPen, sizeof(PenDesc), &p->Doc.Pen); }
inline void SendBrush(VwProc* p) { SoVectorAttr(p->Out, VaBrush, sizeof(BrushDesc), &p->Doc.Brush); }
inline void SendHatchMode(VwProc* p) {
  const uint16_t on = 1;
  SoVectorAttr(p->Out, VaHatchMode, sizeof on, &on);
}

// Pen style, both widths and colour, then VaPen.
inline void SetPen(VwProc* p, int16_t style, int16_t width, uint32_t colour) {
  PenDesc& pen = p->Doc.Pen;
  pen.Style = style;
  pen.WidthX = pen.WidthY = width;
  pen.Colour = colour;
  SendPen(p);
}

inline void SendBox(VwProc* p, uint16_t code, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  const BoxRec box{Coord(x1), Coord(y1), Coord(x2), Coord(y2)};
  SoVectorObject(p->Out, code, sizeof box, &box);
}

// A polygon: its head, all its points in one call, its end.
inline void SendPolygon(VwProc* p, const PointRec* points, uint16_t count) {
  const PolyHead head{2, count};
  SoVectorObject(p->Out, VoPolyBegin, sizeof head, &head);
  SoVectorObject(p->Out, VoPolyPoints, 4u * count, points);
  SoVectorObject(p->Out, VoPolyEnd, 0, nullptr);
}

// A four-point face, composed in ShapeBuf.
inline void SendFace(VwProc* p, int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t xc, int64_t yc,
                     int64_t xd, int64_t yd) {
  PointRec* s = p->Doc.ShapeBuf;
  s[0] = {Coord(xa), Coord(ya)};
  s[1] = {Coord(xb), Coord(yb)};
  s[2] = {Coord(xc), Coord(yc)};
  s[3] = {Coord(xd), Coord(yd)};
  SendPolygon(p, s, 4);
}

// ---- The data scan -------------------------------------------------------------

// Puts the stream on the first cell record of the chart's data sheet.
inline void StartDataScan(VwProc* p) {
  const auto sheet = static_cast<uint8_t>(p->Section.Chart.ChartSheet);
  StreamSeek(p->Doc.Stream, p->Doc.Sheet.SheetCellStart[sheet], kSeekSet);
}

// The series the bodies draw: SeriesCount, never more than the 16 slots (a
// negative count stays negative and draws no series).
inline int32_t SeriesToDraw(const ChartState& c) { return c.SeriesCount < kMaxSeries ? c.SeriesCount : kMaxSeries; }

// The value span the bodies divide by.  The section start never leaves it
// 0; a section block a host made up may, and it then counts as the 100 a
// section start gives an empty span.
inline int32_t SpanOf(const ChartState& c) { return c.ScaleSpan != 0 ? c.ScaleSpan : 100; }

// The categories a body lays out: PointCount, which the section start keeps
// between 1 and 64; outside that (a made-up section block) it is brought
// back into that range, since it indexes the label and outline tables.
inline int32_t CategoriesOf(const ChartState& c) {
  return c.PointCount < 1 ? 1 : c.PointCount > kMaxPoints ? kMaxPoints : c.PointCount;
}
