// qpwhost charts: the drawing of a chart section as a list of objects, and
// the SVG of it.
//
// A chart section reaches a Visitor as raw calls: the palette, the
// VectorHeader, then attribute records (font, pen, brush, hatch mode) and
// object records (lines, boxes, polygons, wedges, rim figures, texts).
// ChartBuilder turns those calls into a ChartDrawing: one DrawObject per
// shape or text, its record decoded and the pen, brush and font in force
// attached to it, polygons and rim figures joined from their pieces, texts
// converted from Windows-1252 to UTF-8.  ChartSvg writes a drawing as a
// standalone SVG 1.1 document whose viewBox is the drawing's bounds, in the
// drawing's own units (y grows downward, as in the records).
//
// Neither trusts the records: a record too short for its kind, a stray
// piece of a polygon or figure, or a code nobody knows is counted and left
// out of the picture, never a crash.  Nor do they let the records decide
// how much memory a drawing takes or how long its picture takes to draw:
// past the limits below what a picture could not show anyway is left out
// or drawn smaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qpwhost/host.h"

// What this header declares is the library's interface: exported from
// libqpwhost.so, whose other symbols are hidden.
#pragma GCC visibility push(default)
namespace qpwhost {

struct ChartPoint {
  int16_t x = 0, y = 0;
};

// The attributes in force when an object was sent.  Before the first of
// each attribute: a solid black pen of width 0 (the thinnest line), a solid
// white brush, the font the module starts every chart with (Arial, height
// 300) and opaque hatch backgrounds.
struct DrawState {
  ::PenDesc pen{PEN_SOLID, 0, 0, 0, 0x00000000u};
  ::BrushDesc brush{BRUSH_SOLID, 0, 0x00FFFFFFu, HATCH_HORIZONTAL, 0};
  ::FontDesc font{300, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0x10, "Arial"};
  // Background of the gaps of a hatched brush, as VaHatchMode sets it:
  // HATCHMODE_TRANSPARENT, or HATCHMODE_OPAQUE (filled with the drawing's
  // background colour).
  uint16_t hatchMode = HATCHMODE_OPAQUE;
};

enum class DrawKind : uint8_t {
  Line,       // VoLine: `box` holds the two end points (X1, Y1) and (X2, Y2)
  Rectangle,  // VoRectangle: `box` holds two opposite corners
  Ellipse,    // VoEllipse: the ellipse inside `box`
  Polygon,    // VoPolyBegin, VoPolyPoints, VoPolyEnd: `points`; `polyKind` 1 an open polyline, else closed
  Wedge,      // VoWedge: pie slice of the ellipse in `box`, counter-clockwise from `start` to `end`
  Figure,     // VoFigureBegin .. VoFigureDraw: `box` the bounds, `parts` the arcs, `drawMode` the last word
  Text,       // VoText: `text` at `anchor` with `align`
  WedgeText,  // VoWedgeText: `text` beside the ellipse in `box` (the label box) at angle `mid`, with `align`
  Other,      // an object code this host does not know: `code` and `data`, drawn as nothing
};

// One arc of a rim figure: VoFigureArc runs counter-clockwise from the
// start angle to the end angle; VoFigureArcTo first draws a line from where
// the figure stands to its start, then runs clockwise to its end (the rim's
// lower edge, the upper arc run backwards).
struct FigurePart {
  bool lineTo = false;  // VoFigureArcTo
  ::WedgeRec arc{};
};

struct DrawObject {
  DrawKind kind = DrawKind::Other;
  uint16_t code = 0;  // the object code that made it (VoPolyBegin for a polygon, VoFigureBegin for a figure)
  DrawState state;
  ::BoxRec box{};
  int16_t start = 0, end = 0;  // Wedge: angles in tenths of a degree
  int16_t mid = 0;             // WedgeText: middle angle of its slice
  ChartPoint anchor;           // Text
  uint16_t align = 0;          // Text, WedgeText: TA_* flags (2 right, 6 centre; 8 bottom, 24 baseline)
  std::string text;            // Text, WedgeText: UTF-8
  std::vector<ChartPoint> points;  // Polygon
  uint16_t polyKind = 2;           // Polygon: the kind word of its PolyHead (the module always sends 2)
  std::vector<FigurePart> parts;   // Figure
  uint16_t drawMode = 0;           // Figure: 1 outline, 2 fill, 3 both
  std::vector<uint8_t> data;       // Other: the record as sent
};

// What a drawing keeps, whatever its records say: a chart of sixteen
// series of sixty-four bars, each with its faces, labels and legend, sends
// some four thousand objects, short texts and polygons of a few points.
inline constexpr size_t kMaxChartObjects = 10000;   // objects of one drawing
inline constexpr size_t kMaxPolygonPoints = 4096;   // points of one polygon
inline constexpr size_t kMaxChartPoints = 65536;    // points of all its polygons
inline constexpr size_t kMaxChartTextChars = 255;   // characters of one text

struct ChartDrawing {
  ChartInfo info;
  std::vector<uint32_t> palette;  // 0x00RRGGBB, as SoPaletteEntry sent them
  ::VectorHeader header{};
  bool hasHeader = false;
  std::vector<DrawObject> objects;
  // Calls left out: records shorter than their kind needs, polygon points
  // or figure arcs outside a polygon or figure, unknown attribute codes.
  uint32_t skipped = 0;
  // Calls cut short or left out past the limits above: objects past the
  // last kept, polygon points past a polygon's or the drawing's limit
  // (counted once per record), texts cut to their limit.
  uint32_t clamped = 0;
};

// The rectangle a drawing covers, in drawing units: the VectorHeader's
// bounds, or (-500, -500)-(3000, 2000), the bounds every chart starts with,
// when the drawing has no header or its bounds enclose no area.
struct ChartBounds {
  int32_t left = -500, top = -500, width = 3500, height = 2500;
};
ChartBounds BoundsOf(const ChartDrawing&);

// A colour reference of the records as 0x00RRGGBB.  0x00bbggrr is the
// colour itself, 0x02bbggrr (the palette-relative form) too, as a display
// with more than 256 colours shows it; 0x01000iii names palette entry iii
// (black past the palette's end).  Other high bytes are ignored.
uint32_t ResolveColour(uint32_t colourRef, const std::vector<uint32_t>& palette);

// Builds one ChartDrawing from the calls of one chart section, in the
// order a Visitor receives them.
class ChartBuilder {
 public:
  void Begin(const ChartInfo&);  // starts afresh
  void Palette(const std::vector<uint32_t>& rgb);
  void Header(const ::VectorHeader&);
  void Attr(uint16_t code, const uint8_t* data, size_t size);
  void Object(uint16_t code, const uint8_t* data, size_t size);
  void Attr(uint16_t code, const std::vector<uint8_t>& data) { Attr(code, data.data(), data.size()); }
  void Object(uint16_t code, const std::vector<uint8_t>& data) { Object(code, data.data(), data.size()); }
  // The drawing so far; a polygon or figure still open is closed into it.
  ChartDrawing Finish();

 private:
  void ClosePolygon();
  void CloseFigure();
  bool Keep(DrawObject&&);  // false (and counted) past kMaxChartObjects
  ChartDrawing drawing_;
  DrawState state_;
  bool inPolygon_ = false, inFigure_ = false;
  DrawObject open_;
  size_t points_ = 0;  // points of the polygons kept so far
};

// Every chart of a document, in section order.  Sheets are read too (the
// charts follow them) but no cell text is made.
Error ReadCharts(Document&, std::vector<ChartDrawing>& charts);

struct SvgOptions {
  // Pixel width of the picture (its width and height attributes keep the
  // drawing's proportions); 0 leaves the size to the viewer.
  int pixelWidth = 0;
  // With the XML declaration, for a file of its own; without, for an
  // SVG put inline into an HTML page.
  bool standalone = true;
  // Put before every id the SVG defines (hatch patterns), so that several
  // charts can share one page.
  std::string idPrefix;
};

// The chart as an SVG 1.1 document.  Its cost is linear in the objects,
// and so is the time librsvg takes to draw it, within bounds that do not
// depend on the records (the SVG writer's head says which and why): font
// heights and pen widths are clamped to what the drawing's bounds can
// show, the picture is at most twice as tall as wide, and objects past
// what a picture can show in ink, outline and text are left out (a hatch
// past its share is filled plainly).  A comment at the end of the SVG
// counts what was left out.
std::string ChartSvg(const ChartDrawing&, const SvgOptions& = {});

// The pixel height of a chart's picture `pixelWidth` wide: the bounds'
// proportions, at most two widths and 80 million pixels in all (a taller
// drawing is shown smaller, with room on its sides).
int ChartPictureHeight(const ChartBounds&, int pixelWidth);

// Text made safe for XML and HTML: & < > " ' escaped; control characters,
// which XML cannot hold, become U+FFFD.
void AppendXmlEscaped(std::string& out, const std::string& text);

}  // namespace qpwhost

#pragma GCC visibility pop
