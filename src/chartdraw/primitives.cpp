// Texts, value labels, markers and series brushes: the drawing operations
// that the frame, the legend and every chart body share.
#include "chartdraw/primitives.h"

#include <cstring>
#include <initializer_list>

#include "chartdata/chart_state.h"
#include "chartdata/label_text.h"
#include "chartdraw/draw_ops.h"
#include "stream/numeric.h"

namespace {

// A TextRec and its characters leave in one buffer of this size, so EmitText can build the whole
// record on the stack.
constexpr size_t kTextRecordSize = 252;  // an 8-byte head and at most 243 characters
constexpr size_t kTextMax = kTextRecordSize - sizeof(TextRec) - 1;

// Slots past the last wrap round, so slot 17 reads Series[1]; the unsigned index cannot go
// negative.
const SeriesSlot& SlotOf(const DrawParts& p, unsigned slot) { return p.Data.Chart->Series[slot % kMaxSeries]; }

// The points pass through the shared MarkerPts array with no check on their number; the symbols
// below use three or four.
void MarkerPolygon(const DrawParts& p, std::initializer_list<PointRec> points) {
  PointRec* m = p.Draw->MarkerPts;
  uint16_t n = 0;
  for (const PointRec& pt : points) m[n++] = pt;
  SendPolygon(p, m, n);
}

}  // namespace

// X, Y and Align have to be in CurText before the call, because the whole record is copied out as
// the head of the object. Count is written first so that the copy carries this text's length.
// Longer texts are cut at kTextMax.
uint16_t EmitText(const DrawParts& p, const char* text, size_t capacity) {
  const size_t limit = capacity < kTextMax ? capacity : kTextMax;
  const auto n = static_cast<uint16_t>(strnlen(text, limit));
  TextRec& cur = p.Draw->CurText;
  cur.Count = n;
  if (n == 0) return 0;
  uint8_t record[kTextRecordSize];
  std::memcpy(record, &cur, sizeof cur);
  std::memcpy(record + sizeof cur, text, n);
  SoVectorObject(*p.Out, VoText, sizeof cur + n, record);
  return n;
}

// Reads the cell fetched last, so it has to run before the scan moves on.
void EmitValueLabel(const DrawParts& p, int64_t x, int64_t y, uint16_t align) {
  DrawRecords& d = *p.Draw;
  char text[kNumberTextSize];
  ScaledNumberText(TruncToInt32(p.Data.Cell->CellValue), text, p.Data.Chart->ScaleExp);
  d.CurText.X = Coord(x);
  d.CurText.Y = Coord(y);
  d.CurText.Align = align;
  EmitText(p, text);
}

// Pen and brush are changed in the shared DrawRecords and not restored, which is why DrawLines
// sets its pen again for every point. The pen width is not touched here, so the symbol is outlined
// at the caller's width.
void DrawMarker(const DrawParts& p, const BoxRec& box, int16_t symbol, unsigned slot) {
  const SeriesSlot& s = SlotOf(p, slot);
  BrushDesc& brush = p.Draw->Brush;
  // Any other symbol number keeps the brush style left by the operation before.
  if (symbol >= 0 && symbol <= 15) {
    const bool solid = symbol == 0 || symbol == 2 || symbol == 4 || symbol == 6 || symbol == 13;
    brush.Style = solid ? BRUSH_SOLID : BRUSH_HOLLOW;
  }
  // A pattern wins over the solid or hollow choice: symbol 1 is hollow only in a series with a
  // solid pattern.
  if (s.Pattern != kSolidPattern) {
    brush.Style = BRUSH_HATCHED;
    brush.Hatch = s.Pattern % HATCH_STYLE_COUNT;
  }
  PenDesc& pen = p.Draw->Pen;
  pen.Style = PEN_SOLID;
  pen.Colour = s.EdgeColour;
  brush.Colour = s.Colour;
  SendPen(p);
  SendBrush(p);

  // Widened to 32 bits so that the midpoint sums cannot overflow: 30000 + 30002 halves to 30001.
  const int32_t x1 = box.X1, y1 = box.Y1, x2 = box.X2, y2 = box.Y2;
  const int16_t mx = Coord((x1 + x2) / 2), my = Coord((y1 + y2) / 2);
  switch (symbol) {
    case 0:
    case 1: SendBox(p, VoRectangle, x1, y1, x2, y2); break;
    case 2:
    // Y grows downwards, so this triangle points down and the one for 6 and 7 points up.
    case 3: MarkerPolygon(p, {{mx, box.Y2}, {box.X2, box.Y1}, {box.X1, box.Y1}}); break;
    case 6:
    case 7: MarkerPolygon(p, {{mx, box.Y1}, {box.X2, box.Y2}, {box.X1, box.Y2}}); break;
    case 8:
    case 9:
      SendBox(p, VoLine, x1, my, x2, my);
      SendBox(p, VoLine, mx, y1, mx, y2);
      if (symbol == 9) SendBox(p, VoRectangle, x1, y1, x2, y2);
      break;
    case 10:
    case 11:
      SendBox(p, VoLine, x1, y1, x2, y2);
      SendBox(p, VoLine, x2, y1, x1, y2);
      if (symbol == 11) SendBox(p, VoRectangle, x2, y1, x1, y2);
      break;
    case 12:
    // The corners are not in order round the box: the outline crosses itself in the middle and
    // gives an hourglass.
    case 13: MarkerPolygon(p, {{box.X1, box.Y1}, {box.X2, box.Y1}, {box.X1, box.Y2}, {box.X2, box.Y2}}); break;
    case 14: SendBox(p, VoLine, mx, y1, mx, y2); break;
    case 15: SendBox(p, VoLine, x1, my, x2, my); break;
    default: SendBox(p, VoEllipse, x1, y1, x2, y2); break;  // 4, 5 and every other value
  }
}

void SelectSeriesBrush(const DrawParts& p, unsigned slot, bool hatchMode) {
  const SeriesSlot& s = SlotOf(p, slot);
  BrushDesc& brush = p.Draw->Brush;
  if (s.Pattern == kSolidPattern) {
    brush.Style = BRUSH_SOLID;
  } else {
    brush.Style = BRUSH_HATCHED;
    // The remainder keeps any pattern number within the hatch styles.
    brush.Hatch = s.Pattern % HATCH_STYLE_COUNT;
    if (hatchMode) SendHatchMode(p);
  }
  brush.Colour = s.Colour;
  SendBrush(p);
}
