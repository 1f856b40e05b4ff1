// Frame, axes, titles and legend.  Every body but the pie draws the frame
// twice: the frame pass before its data (zero line, plot frame or 3-D walls,
// legend box, ticks) and the label pass after them, so that texts lie on
// top of the data.
#include "chartdraw/frame.h"

#include <cstring>

#include "chartdata/chart_state.h"
#include "chartdata/label_text.h"
#include "chartdraw/draw_ops.h"
#include "chartdraw/primitives.h"

namespace {

template <size_t N>
uint16_t TextLength(const char (&text)[N]) {
  return static_cast<uint16_t>(strnlen(text, N));
}

// Sends the text composed behind the head in LabelBuf, anchored at CurText.
void SendLabelBuf(const DrawParts& p, uint16_t n) {
  DrawRecords& d = *p.Draw;
  d.CurText.Count = n;
  std::memcpy(d.LabelBuf, &d.CurText, sizeof d.CurText);
  SoVectorObject(*p.Out, VoText, sizeof d.CurText + n, d.LabelBuf);
}

// The value-axis ticks: a step and the number of intervals from the bottom.
// The step takes the sign of the span, so that a manual scale whose high
// lies below its low still runs from its low at the bottom to its high at
// the top; a step of 0 gives the axis its two ends; and an interval count
// past kMaxTickIntervals widens the step.
struct TickPlan {
  int64_t Span, Step, Intervals;
};

TickPlan PlanTicks(const ChartState& c) {
  TickPlan t{c.ScaleSpan != 0 ? c.ScaleSpan : 100, c.ScaledStep, 0};
  if (t.Step == 0) t.Step = t.Span;
  t.Intervals = t.Span / t.Step;
  if (t.Intervals < 0) {
    t.Step = -t.Step;
    t.Intervals = -t.Intervals;
  }
  if (t.Intervals > kMaxTickIntervals) {
    t.Step *= (t.Intervals + kMaxTickIntervals - 1) / kMaxTickIntervals;
    t.Intervals = t.Span / t.Step;
  }
  return t;
}

void DrawCategoryLabels(const DrawParts& p, uint16_t flags, int32_t categoryWidth, uint16_t plotHeight) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  FontDesc& font = d.Font;
  font.Escapement = 0;
  int32_t height = (3 * int32_t{c.XTitle.Size}) / 4;
  if (height > plotHeight / 10) height = plotHeight / 10;
  font.Height = Coord(height);
  SendFont(p);

  const int32_t points = c.PointCount < kMaxPoints ? c.PointCount : kMaxPoints;
  int32_t longest = 0;
  for (int32_t j = 0; j < points; ++j) {
    const int32_t n = TextLength(c.CategoryLabel[j]);
    if (n > longest) longest = n;
  }
  // A label is reckoned half a font height wide per character.  With no
  // width at all for a category, the labels cannot be told apart: only the
  // first one is drawn.
  const int32_t need = int32_t{font.Height} * longest;
  int32_t rows = 1, stride = 1;
  if (categoryWidth == 0) {
    if (need > 0) stride = points > 1 ? points : 1;
  } else {
    const auto ratio = static_cast<int32_t>(need / (2 * int64_t{categoryWidth}));
    if (ratio == 2 || ratio == 3) rows = ratio;
    if (ratio >= 4) stride = ratio;
  }

  int32_t row = 0;
  int16_t offset = 0;
  const int32_t left = c.PlotRect.Left, bottom = c.PlotRect.Bottom;
  const int32_t centre = (flags & kEdgePoints) ? 0 : static_cast<uint16_t>(categoryWidth) / 2;
  for (int32_t j = 0; j < points; j += stride) {
    const uint16_t n = TextLength(c.CategoryLabel[j]);
    if (n != 0) {
      d.CurText.X = Coord(left + offset + centre);
      d.CurText.Y = Coord(bottom + int32_t{font.Height} * row);
      d.CurText.Align = kAlignCentreTop;
      std::memcpy(d.LabelBuf + sizeof(TextRec), c.CategoryLabel[j], n);
      SendLabelBuf(p, n);
      row = (row + 1) % rows;
    }
    offset = Coord(int32_t{offset} + static_cast<int32_t>(Coord(int64_t{stride} * categoryWidth)));
  }
}

void DrawValueAxis(const DrawParts& p, uint16_t flags, uint16_t plotHeight, uint16_t tickLength) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  const int32_t left = c.PlotRect.Left, bottom = c.PlotRect.Bottom;
  const TickPlan plan = PlanTicks(c);
  d.CurText.X = Coord(left - tickLength);
  d.CurText.Align = kAlignRightBaseline;
  for (int64_t i = 0; i <= plan.Intervals; ++i) {
    // |Step × i| never exceeds |Span|, so the product fits 64 bits.
    const int64_t y = bottom - (plan.Step * i * plotHeight) / plan.Span;
    if (flags & kFramePass) SendBox(p, VoLine, left, y, left + tickLength, y);
    if (flags & kLabelPass) {
      char* text = d.LabelBuf + sizeof(TextRec);
      const uint16_t n = ScaledNumberText(Low32(c.ScaledLow + i * plan.Step), text, c.ScaleExp);
      d.CurText.Y = Coord(y + tickLength / 3);
      d.Font.Escapement = 0;
      d.Font.Height = Coord((3 * int32_t{c.YTitle.Size}) / 4);
      SendFont(p);
      if (n != 0) SendLabelBuf(p, n);
    }
  }
}

}  // namespace

void DrawFrame(const DrawParts& p, uint16_t flags) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  const int32_t left = c.PlotRect.Left, top = c.PlotRect.Top, right = c.PlotRect.Right, bottom = c.PlotRect.Bottom;

  int32_t span = Low32(int64_t{c.ScaledHigh} - c.ScaledLow);
  if (span == 0) span = c.ScaledHigh;
  if (span == 0) span = 1;

  SetPen(p, PEN_SOLID, 1, kBlack);
  d.Brush.Style = BRUSH_HOLLOW;
  SendBrush(p);

  const auto plotHeight = static_cast<uint16_t>(bottom - top);
  c.BaselineY = Coord(bottom + (int64_t{c.ScaledLow} * plotHeight) / span);
  const int32_t baseline = c.BaselineY;

  // Points on the category edges divide the width by one less category.
  // A PointCount below 1 only comes from a section block a host made up;
  // it counts as 1.
  const int32_t categories = c.PointCount > 1 ? c.PointCount : 1;
  const int32_t divisor = ((flags & kEdgePoints) && categories > 1) ? categories - 1 : categories;
  const int32_t categoryWidth = Coord((right - left) / divisor);
  const int32_t depth = static_cast<uint16_t>(categoryWidth) / 6;

  if (flags & kLabelPass) {
    if (c.XTitle.Text[0] != 0) {
      d.CurText = TextRec{Coord((left + right) / 2), Coord(bottom + c.XTitle.Size), kAlignCentreTop, 0};
      d.Font.Height = c.XTitle.Size;
      SendFont(p);
      EmitText(p, c.XTitle.Text);
    }
    if (c.YTitle.Text[0] != 0) {
      d.CurText = TextRec{c.YTitlePos.X, c.YTitlePos.Y, kAlignCentreTop, 0};
      d.Font.Height = c.YTitle.Size;
      d.Font.Escapement = 900;
      SendFont(p);
      d.Font.Escapement = 0;
      EmitText(p, c.YTitle.Text);
    }
    DrawTitles(p);
    if (c.LegendTextLen != 0 && HasLegendBox(c) && c.LegendSize != 0) DrawLegend(p);
  }

  if (flags & kFramePass) {
    SendBox(p, VoLine, left, baseline, right, baseline);
    SendBox(p, VoLine, left, bottom, right, bottom);
    if (c.ThreeD == 0) {
      SendBox(p, VoRectangle, left, top, right, bottom);
    } else {
      SendBox(p, VoRectangle, left + depth, top - depth, right + depth, bottom - depth);
      if (HasLegendBox(c)) {
        c.LegendRect.Left = Coord(c.LegendRect.Left + 3 * depth);
        c.LegendRect.Right = Coord(c.LegendRect.Right + 3 * depth);
      }
      SendBox(p, VoLine, left + depth, top - depth, left, top);
      SendBox(p, VoLine, left, bottom, left, top);
      SendBox(p, VoLine, left, bottom, left + depth, bottom - depth);
      SendBox(p, VoLine, left, bottom, right, bottom);
      SendBox(p, VoLine, right + depth, bottom - depth, right, bottom);
      if (baseline != bottom) {
        SendBox(p, VoLine, left + depth, baseline - depth, right + depth, baseline - depth);
        SendBox(p, VoLine, right, baseline, right + depth, baseline - depth);
        SendBox(p, VoLine, left, baseline, left + depth, baseline - depth);
      }
    }
    if (c.LegendTextLen != 0 && HasLegendBox(c)) {
      const ChartRect& legend = c.LegendRect;
      SendBox(p, VoRectangle, legend.Left, legend.Top, legend.Right, legend.Bottom);
    }
  } else if (c.ThreeD != 0) {
    SendBox(p, VoLine, left, bottom, right, bottom);  // the front edge again, over the data
  }

  const uint16_t tickLength = plotHeight / 30;
  if (flags & kLabelPass) DrawCategoryLabels(p, flags, categoryWidth, plotHeight);
  DrawValueAxis(p, flags, plotHeight, tickLength);
}

int16_t DrawLegend(const DrawParts& p) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  const uint16_t size = c.LegendSize;  // the texts' height, and what the keys measure by
  const ChartRect& legend = c.LegendRect;
  d.Font.Height = static_cast<int16_t>(size);
  SendFont(p);
  d.CurText.Align = kAlignLeftTop;
  if (size == 0) return 0;  // no size: the keys and texts would be points

  BoxRec key{};
  key.X1 = Coord(legend.Left + size / 6);
  key.X2 = Coord(key.X1 + size / 2);
  const int32_t legendHeight = legend.Bottom - legend.Top, legendWidth = legend.Right - legend.Left;
  int32_t rows = legendHeight / size - 1;
  if (rows < 1) rows = 1;
  const int32_t series = c.SeriesCount < kMaxSeries ? c.SeriesCount : kMaxSeries;
  int32_t perRow = (rows / 2 + series) / rows;
  if (perRow < 1) perRow = 1;
  if (c.LegendTextLen == 0) return 0;

  for (int32_t i = 0; i < series; ++i) {
    const bool tall = legendHeight > legendWidth;
    if (tall) {
      key.Y1 = Coord((legendHeight / series) * i + size / 3 + legend.Top);
    } else {
      const int32_t col = i % perRow, line = i / perRow;
      key.X1 = Coord((legendWidth / perRow) * col + size / 3 + legend.Left);
      key.X2 = Coord(key.X1 + size / 2);
      key.Y1 = Coord(((5 * size) / 4) * line + size / 2 + legend.Top);
    }
    key.Y2 = Coord(key.Y1 + size / 2);
    SelectSeriesBrush(p, static_cast<unsigned>(i), false);
    DrawMarker(p, key, c.Series[i].Marker, static_cast<unsigned>(i));
    if (tall) {
      d.CurText.X = Coord(legend.Left + size / 6);
      d.CurText.Y = Coord(key.Y1 + size);
    } else {
      d.CurText.X = Coord(key.X2 + size / 3);
      d.CurText.Y = key.Y1;
    }
    EmitText(p, c.LegendText[i]);
  }
  return c.SeriesCount;
}

void DrawTitles(const DrawParts& p) {
  ChartState& c = *p.Data.Chart;
  DrawRecords& d = *p.Draw;
  if (c.Title.Text[0] == 0 && c.Subtitle.Text[0] == 0) return;
  const int32_t drawingWidth = int32_t{c.Header.Right} - c.Header.Left;
  // A text is reckoned half a font height wide per character; one too wide
  // for the drawing is drawn smaller.
  auto heightOf = [drawingWidth](const TextStyle& s) -> int16_t {
    const int32_t n = TextLength(s.Text);
    if (n == 0 || drawingWidth >= (n * s.Size) / 2) return s.Size;
    return Coord((static_cast<uint16_t>(drawingWidth) / n) * 2);
  };
  const int16_t subtitleHeight = heightOf(c.Subtitle);
  const int16_t titleHeight = heightOf(c.Title);
  d.CurText = TextRec{c.TitlePos.X, c.TitlePos.Y, kAlignCentreTop, 0};
  if (c.Title.Text[0] != 0) {
    d.Font.Height = titleHeight;
    SendFont(p);
    EmitText(p, c.Title.Text);
    d.CurText.Y = Coord(d.CurText.Y + titleHeight);
  }
  if (c.Subtitle.Text[0] != 0) {
    d.Font.Height = subtitleHeight;
    SendFont(p);
    EmitText(p, c.Subtitle.Text);
  }
}
