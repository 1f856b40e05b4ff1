// The records of a chart drawing: those that go with every vector object
// and attribute (declared in the public header, their layout pinned here
// field by field), and the drawing part of the working record, which keeps
// the font, pen, brush and text position from one drawing step to the next
// and the buffers a step composes its objects in.
#pragma once

#include <cstddef>
#include <cstdint>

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
static_assert(PEN_SOLID == 0 && PEN_NULL == 5);
static_assert(BRUSH_SOLID == 0 && BRUSH_HOLLOW == 1 && BRUSH_HATCHED == 2);
static_assert(HATCH_STYLE_COUNT == 6 && HATCHMODE_TRANSPARENT == 1);

// ---- The drawing part of the working record ---------------------------------

// A drawing step sends the pen, brush and font fields it did not set as
// they were: the records are kept, and carried over a saved position.
struct DrawRecords {
  FontDesc Font;
  PenDesc Pen;
  BrushDesc Brush;
  TextRec CurText;
  char LabelBuf[64];      // a text object's head and characters
  PointRec ShapeBuf[132]; // a polygon's points (an area outline holds up to 2 × 64)
  PointRec MarkerPts[4];
};
static_assert(sizeof(DrawRecords::LabelBuf) == 64);
static_assert(sizeof(DrawRecords::ShapeBuf) / sizeof(PointRec) >= 130);
static_assert(sizeof(DrawRecords::MarkerPts) / sizeof(PointRec) == 4);
