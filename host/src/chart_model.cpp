// The chart drawing model: a chart section's calls decoded into objects.
//
// Records are read field by field from their little-endian bytes (never
// cast from the buffer, which need not be aligned), and only when the
// record holds the whole fixed part; a text's characters are taken as far
// as the record holds them, whatever its count says.  Attributes change the
// state that every later object carries, as a drawing surface would.
#include <cstring>

#include <utility>

#include "qpwhost/chart.h"

namespace qpwhost {

namespace {

// Low byte first: the bytes 34 12 give 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The unsigned word is reinterpreted as signed, so the bytes FE FF read as 65534 and come back as
// -2.
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) {
  // Each byte is widened before its shift: left as an int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

::BoxRec BoxAt(const uint8_t* p) { return ::BoxRec{S16(p), S16(p + 2), S16(p + 4), S16(p + 6)}; }
::WedgeRec WedgeAt(const uint8_t* p) {
  return ::WedgeRec{S16(p), S16(p + 2), S16(p + 4), S16(p + 6), S16(p + 8), S16(p + 10)};
}

// The characters behind a text head: `count` of them, or as many as the
// record holds, at most kMaxChartTextChars (`cut` tells when more were there).
std::string TextAfter(const uint8_t* data, size_t size, size_t head, uint16_t count, bool& cut) {
  // A record shorter than its head counts as holding no characters; the plain unsigned subtraction
  // would wrap to a huge length.
  const size_t have = size > head ? size - head : 0;
  size_t n = count < have ? count : have;
  // `cut` has to be taken before n is lowered to the limit. It reports only that limit: a count of
  // 500 with 20 bytes behind the head simply lowers n to 20.
  cut = n > kMaxChartTextChars;
  if (cut) n = kMaxChartTextChars;
  return Utf8FromWindows1252(std::string(reinterpret_cast<const char*>(data + head), n));
}

}  // namespace

// Without a header, or with a width or height of zero or less, the caller gets the default bounds.
// The differences are taken in 32 bits: Left -30000 and Right 30000 give a width of 60000, more
// than a signed 16-bit value holds.
ChartBounds BoundsOf(const ChartDrawing& d) {
  ChartBounds b;
  if (!d.hasHeader) return b;
  const int32_t w = int32_t{d.header.Right} - d.header.Left, h = int32_t{d.header.Bottom} - d.header.Top;
  if (w <= 0 || h <= 0) return b;
  return ChartBounds{d.header.Left, d.header.Top, w, h};
}

// A top byte of 1 makes the low 16 bits a palette index, so 0x01000002 yields palette[2], and an
// index past the palette yields 0. With any other top byte, that byte is dropped and the low three
// bytes are taken as the colour, outer two swapped: 0x000000FF becomes 0xFF0000.
uint32_t ResolveColour(uint32_t ref, const std::vector<uint32_t>& palette) {
  const auto bgr = [](uint32_t v) { return (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu); };
  if ((ref >> 24) == 0x01) {
    const uint32_t index = ref & 0xFFFFu;
    return index < palette.size() ? palette[index] & 0xFFFFFFu : 0;
  }
  return bgr(ref & 0xFFFFFFu);
}

// Clears everything a previous chart may have left. It replaces the whole drawing, so the palette
// and header have to be given after it.
void ChartBuilder::Begin(const ChartInfo& info) {
  drawing_ = ChartDrawing{};
  drawing_.info = info;
  state_ = DrawState{};
  inPolygon_ = inFigure_ = false;
  open_ = DrawObject{};
  points_ = 0;
}

void ChartBuilder::Palette(const std::vector<uint32_t>& rgb) { drawing_.palette = rgb; }

void ChartBuilder::Header(const ::VectorHeader& h) {
  drawing_.header = h;
  drawing_.hasHeader = true;
}

void ChartBuilder::Attr(uint16_t code, const uint8_t* data, size_t size) {
  // A null pointer is treated as an empty record, so the size checks below turn it away before any
  // byte is read.
  if (data == nullptr) size = 0;
  switch (code) {
    case VaFont:
      // In this switch `break` leads to the skipped count at the end, while `return` means the
      // attribute was taken. A short record leaves the current state as it was.
      if (size < sizeof(::FontDesc)) break;
      state_.font.Height = S16(data);
      state_.font.Width = S16(data + 2);
      state_.font.Escapement = S16(data + 4);
      state_.font.Orientation = S16(data + 6);
      state_.font.Weight = S16(data + 8);
      state_.font.Italic = data[10];
      state_.font.Underline = data[11];
      state_.font.StrikeOut = data[12];
      state_.font.CharSet = data[13];
      state_.font.OutPrecision = data[14];
      state_.font.ClipPrecision = data[15];
      state_.font.Quality = data[16];
      state_.font.PitchAndFamily = data[17];
      std::memcpy(state_.font.FaceName, data + 18, sizeof state_.font.FaceName);
      // The face name may fill its whole field, so the last byte is forced to be the terminator.
      state_.font.FaceName[sizeof state_.font.FaceName - 1] = '\0';
      return;
    case VaPen:
      if (size < sizeof(::PenDesc)) break;
      state_.pen = ::PenDesc{S16(data), S16(data + 2), S16(data + 4), U16(data + 6), U32(data + 8)};
      return;
    case VaBrush:
      if (size < sizeof(::BrushDesc)) break;
      state_.brush = ::BrushDesc{U16(data), U16(data + 2), U32(data + 4), U16(data + 8), U16(data + 10)};
      return;
    case VaHatchMode:
      if (size < 2) break;
      state_.hatchMode = U16(data);
      return;
    default: break;
  }
  ++drawing_.skipped;
}

// Once the chart is full, the object is counted as clamped and left out; the result tells the
// caller whether it was stored.
bool ChartBuilder::Keep(DrawObject&& o) {
  if (drawing_.objects.size() >= kMaxChartObjects) {
    ++drawing_.clamped;
    return false;
  }
  drawing_.objects.push_back(std::move(o));
  return true;
}

void ChartBuilder::ClosePolygon() {
  if (!inPolygon_) return;
  inPolygon_ = false;
  // Added before the move below empties the vector. Until this point the open polygon's points are
  // not part of points_.
  points_ += open_.points.size();
  Keep(std::move(open_));
  open_ = DrawObject{};
}

void ChartBuilder::CloseFigure() {
  if (!inFigure_) return;
  inFigure_ = false;
  Keep(std::move(open_));
  open_ = DrawObject{};
}

void ChartBuilder::Object(uint16_t code, const uint8_t* data, size_t size) {
  if (data == nullptr) size = 0;
  DrawObject o;
  o.code = code;
  // Every object carries its own copy of the state, so later attributes do not alter it.
  o.state = state_;
  switch (code) {
    case VoLine:
    case VoRectangle:
    case VoEllipse:
      if (size < sizeof(::BoxRec)) break;
      o.kind = code == VoLine ? DrawKind::Line : code == VoRectangle ? DrawKind::Rectangle : DrawKind::Ellipse;
      o.box = BoxAt(data);
      Keep(std::move(o));
      return;

    case VoPolyBegin:
      ClosePolygon();  // a polygon never ended: keep what it had
      if (size < sizeof(::PolyHead)) break;
      o.kind = DrawKind::Polygon;
      o.polyKind = U16(data);
      // The declared count only sizes the reservation, capped at 1024: a record claiming 60000
      // points reserves 1024, and the vector grows if the points really arrive.
      o.points.reserve(U16(data + 2) < 1024 ? U16(data + 2) : 1024);
      open_ = std::move(o);
      inPolygon_ = true;
      return;
    case VoPolyPoints:
      if (!inPolygon_) break;
      // Four bytes a point, with an incomplete tail ignored: 10 bytes give two points. Several
      // point records in a row add to the same polygon.
      for (size_t i = 0; i + 4 <= size; i += 4) {
        // The second limit spans the chart: points of closed polygons plus those of the open one.
        // Reaching either limit counts one clamp for the record, however many points are left out.
        if (open_.points.size() >= kMaxPolygonPoints || points_ + open_.points.size() >= kMaxChartPoints) {
          ++drawing_.clamped;
          break;
        }
        open_.points.push_back(ChartPoint{S16(data + i), S16(data + i + 2)});
      }
      return;
    case VoPolyEnd:
      if (!inPolygon_) break;
      ClosePolygon();
      return;

    case VoWedge:
      if (size < sizeof(::WedgeRec)) break;
      o.kind = DrawKind::Wedge;
      o.box = BoxAt(data);
      o.start = S16(data + 8);
      o.end = S16(data + 10);
      Keep(std::move(o));
      return;

    case VoFigureBegin:
      CloseFigure();
      if (size < sizeof(::FigureRec)) break;
      o.kind = DrawKind::Figure;
      o.box = BoxAt(data + 2);
      open_ = std::move(o);
      inFigure_ = true;
      return;
    case VoFigureArc:
    case VoFigureArcTo:
      if (!inFigure_ || size < sizeof(::WedgeRec)) break;
      if (open_.parts.size() >= 64) break;  // a rim has two; more is a runaway figure
      open_.parts.push_back(FigurePart{code == VoFigureArcTo, WedgeAt(data)});
      return;
    case VoFigureEnd:
      if (!inFigure_) break;
      // inFigure_ stays set, since VoFigureDraw accepts only a figure that is still open.
      return;  // the figure is drawn by VoFigureDraw, with the attributes then in force
    case VoFigureDraw:
      if (!inFigure_) break;
      open_.drawMode = size >= 2 ? U16(data) : 3;
      // Replaces the state copied when the figure began.
      open_.state = state_;
      CloseFigure();
      return;

    case VoText: {
      if (size < sizeof(::TextRec)) break;
      o.kind = DrawKind::Text;
      o.anchor = ChartPoint{S16(data), S16(data + 2)};
      o.align = U16(data + 4);
      bool cut = false;
      o.text = TextAfter(data, size, sizeof(::TextRec), U16(data + 6), cut);
      // Keep runs first and counts a refused object itself, so a text adds at most one to clamped,
      // whether dropped or shortened.
      if (Keep(std::move(o)) && cut) ++drawing_.clamped;
      return;
    }
    case VoWedgeText: {
      if (size < sizeof(::WedgeTextRec)) break;
      o.kind = DrawKind::WedgeText;
      o.box = BoxAt(data);
      o.mid = S16(data + 8);
      o.align = U16(data + 12);
      bool cut = false;
      o.text = TextAfter(data, size, sizeof(::WedgeTextRec), U16(data + 14), cut);
      if (Keep(std::move(o)) && cut) ++drawing_.clamped;
      return;
    }

    default:
      o.kind = DrawKind::Other;
      // The bytes are not copied when the list is already full, as Keep is about to refuse the
      // object.
      if (drawing_.objects.size() < kMaxChartObjects && size > 0)
        o.data.assign(data, data + (size < 65536 ? size : 65536));
      Keep(std::move(o));
      return;
  }
  ++drawing_.skipped;
}

ChartDrawing ChartBuilder::Finish() {
  ClosePolygon();
  if (inFigure_) {  // never drawn: a figure without its VoFigureDraw shows nothing
    inFigure_ = false;
    open_ = DrawObject{};
    ++drawing_.skipped;
  }
  // The finished drawing is moved out and the member reset, leaving nothing of it in the builder.
  ChartDrawing out = std::move(drawing_);
  drawing_ = ChartDrawing{};
  points_ = 0;
  return out;
}

namespace {

// Passes the visitor's chart events to one builder, reused from chart to chart, and appends each
// drawing when its chart ends. It holds only a reference to the caller's vector, which must
// outlive it.
class ChartReader final : public Visitor {
 public:
  explicit ChartReader(std::vector<ChartDrawing>& charts) : charts_(charts) {}
  CellTexts Texts() const override { return {false, false}; }
  void BeginChart(const ChartInfo& c) override { builder_.Begin(c); }
  void Palette(const std::vector<uint32_t>& rgb) override { builder_.Palette(rgb); }
  void VectorHeader(const ::VectorHeader& h) override { builder_.Header(h); }
  void VectorAttr(uint16_t code, const std::vector<uint8_t>& d) override { builder_.Attr(code, d); }
  void VectorObject(uint16_t code, const std::vector<uint8_t>& d) override { builder_.Object(code, d); }
  void ChartDescribed(const ChartInfo& c) override { description_ = c.description; }
  void EndChart() override {
    charts_.push_back(builder_.Finish());
    // Overwrites the description that came with Begin, so ChartDescribed has to arrive before
    // EndChart.
    charts_.back().info.description = std::move(description_);
    // Reset so that a chart without a description of its own cannot inherit this one.
    description_ = {};
  }

 private:
  std::vector<ChartDrawing>& charts_;
  ChartBuilder builder_;
  ChartDescription description_;  // complete once the chart is drawn
};

}  // namespace

// Earlier contents are discarded first. If the visit fails, the vector still holds the charts that
// ended before the error.
Error ReadCharts(Document& doc, std::vector<ChartDrawing>& charts) {
  charts.clear();
  ChartReader reader(charts);
  return doc.Visit(reader);
}

}  // namespace qpwhost
