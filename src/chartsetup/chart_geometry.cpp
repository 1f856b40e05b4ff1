// Chart state from the chart description.  Placements the description does
// not give (or gives as an empty or reversed rectangle) are computed from
// the drawing bounds and the title sizes.  Edges are 16-bit drawing units;
// sums that leave 16 bits wrap on purpose.
#include "chartsetup/chart_geometry.h"

#include <cmath>

#include "chartdata/chart_state.h"
#include "chartdecode/chart_desc.h"
#include "chartsetup/chart_scale.h"
#include "stream/numeric.h"

namespace {

constexpr uint16_t kGiven = 1u;     // the position is given
constexpr uint16_t kComputed = 2u;  // the position is to be computed
constexpr int32_t kPlotInset = 600;
constexpr int32_t kTitleGap = 80;
constexpr int16_t kDefaultMarkerSize = 50;
constexpr int16_t kObjectPatternAbove = 4096;

// Keeps the low 16 bits: 40000 becomes -25536.
int16_t Edge(int32_t v) { return WrapToInt16(v); }

// Five times a font size, as the 16-bit product.
int16_t Times5(uint16_t size) { return Edge(5 * static_cast<int32_t>(size)); }

// A rectangle of the description, stored left, top, right, bottom.
ChartRect RectOf(const int16_t (&rect)[4]) { return ChartRect{rect[0], rect[1], rect[2], rect[3]}; }

// Serves every description type that has Flags and Rect. When both flag bits are set, the position
// counts as one to compute.
template <typename Desc>
bool IsGivenRect(const Desc& d) {
  return (d.Flags & kGiven) != 0 && (d.Flags & kComputed) == 0 && IsNonEmptyRect(RectOf(d.Rect));
}

// Without a usable rectangle the plot is the drawing bounds less 600 on each side: bounds of 0 to
// 6000 give 600 to 5400.
void PlacePlot(const ChartDesc& desc, ChartState& c) {
  if (IsGivenRect(desc.Plot)) {
    c.PlotRect = RectOf(desc.Plot.Rect);
    return;
  }
  const VectorHeader& h = c.Header;
  c.PlotRect.Left = Edge(h.Left + kPlotInset);
  c.PlotRect.Top = Edge(h.Top + kPlotInset);
  c.PlotRect.Right = Edge(h.Right - kPlotInset);
  c.PlotRect.Bottom = Edge(h.Bottom - kPlotInset);
}

// Works from the plot rectangle and the title sizes, so PlacePlot and the LoadTextStyle calls have
// to come first. The title is anchored at the middle of its box's bottom edge, the value-axis
// title at the middle of its box's right edge.
void PlaceTitles(const ChartDesc& desc, ChartState& c) {
  const ChartRect& plot = c.PlotRect;
  const TextDesc& title = desc.Text[0];
  const ChartRect titleBox = RectOf(title.Rect);
  if ((title.Flags & kGiven) != 0 && IsNonEmptyRect(titleBox) && (title.Flags & kComputed) == 0) {
    c.TitlePos.X = Edge((titleBox.Left + titleBox.Right) / 2);
    c.TitlePos.Y = titleBox.Bottom;
  } else {
    c.TitlePos.X = Edge((plot.Left + plot.Right) / 2);
    // In 16 bits throughout, the products too.
    const int32_t titleHeight = Edge(4 * c.Title.Size) / 3;
    // Each text takes four thirds of its size. Sizes 60 and 40 give 80 and 53, and with the gap of
    // 80 the title stands 213 above the plot. An empty subtitle still counts with the size it
    // holds.
    const int32_t subtitleHeight = Edge(4 * c.Subtitle.Size) / 3;
    c.TitlePos.Y = Edge(plot.Top - titleHeight - subtitleHeight - kTitleGap);
  }
  const TextDesc& y = desc.Text[3];
  // Chart types without axes take the computed position even when a rectangle is given.
  if (IsGivenRect(y) && !IsAxislessType(c.ChartType)) {
    const ChartRect yBox = RectOf(y.Rect);
    c.YTitlePos.X = yBox.Right;
    c.YTitlePos.Y = Edge((yBox.Top + yBox.Bottom) / 2);
  } else {
    c.YTitlePos.X = 0;
    c.YTitlePos.Y = Edge((plot.Top + plot.Bottom) / 2);
  }
}

// A usable given rectangle comes first, then the computed placement beside or below the plot; with
// neither there is no legend. LegendTextLen is set only for a given rectangle.
void PlaceLegend(const ChartDesc& desc, ChartState& c) {
  const LegendDesc& legend = desc.Legend;
  const ChartRect& plot = c.PlotRect;
  ChartRect& box = c.LegendRect;
  if (IsGivenRect(legend)) {
    box = RectOf(legend.Rect);
    c.LegendTextLen = -1;
  } else if ((legend.Flags & kComputed) != 0) {
    if (legend.Placement == 0) {  // below the plot
      box.Left = plot.Left;
      box.Right = plot.Right;
      // Multiplied before halving, so odd sizes lose at most half a unit: an X title size of 50
      // puts the legend 75 below the plot, and a legend size of 50 makes it 175 high.
      box.Top = Edge(plot.Bottom + 3 * c.XTitle.Size / 2);
      box.Bottom = Edge(box.Top + 7 * c.LegendSize / 2);
    } else {  // right of the plot
      box.Left = Edge(plot.Right + c.YTitle.Size);
      box.Right = Edge(box.Left + 3 * c.LegendSize);
      box.Top = plot.Top;
      box.Bottom = plot.Bottom;
    }
  } else {
    // Only Left is written; the other three edges keep what they held.
    box.Left = 0;  // no legend
  }
}

// Fills all the slots whatever the number of series, since the drawing wraps slot numbers and pie
// slices use one slot each.
void LoadSeriesStyles(const ChartDesc& desc, ChartState& c) {
  for (int i = 0; i < kMaxSeries; ++i) {
    const SeriesDesc& d = desc.Series[i];
    SeriesSlot& s = c.Series[i];
    // The colour is stored as two 16-bit halves, low half first: 0x1234 and 0x0056 make
    // 0x00561234.
    s.EdgeColour = static_cast<uint32_t>(d.Line[2]) | (static_cast<uint32_t>(d.Line[3]) << 16);
    s.Colour = d.Fill.Colour;
    s.LineStyle = static_cast<uint8_t>(d.Line[0] & 0xFFu);
    s.Marker = static_cast<int16_t>(d.Marker);
    // Patterns 0 and 1 both mean solid. The test uses the full number, before it is cut to its low
    // byte.
    s.Pattern = d.Fill.Pattern <= 1 ? kSolidPattern : static_cast<uint8_t>(d.Fill.Pattern & 0xFFu);
  }
}

// Pattern ids above 4096 name a pattern object stored after the graph's
// end-of-chart record.
int16_t CountPatternObjects(const ChartDesc& d) {
  // Counts uses, not distinct ids: two items with the same id above the limit add two.
  const uint16_t ids[] = {
      d.Axis[0].Font.PatternId, d.Axis[1].Font.PatternId, d.Axis[2].Font.PatternId, d.BackBox.Fill.PatternId,
      d.Text[0].Font.PatternId, d.Text[1].Font.PatternId, d.Text[2].Font.PatternId, d.Text[3].Font.PatternId,
      d.Text[4].Font.PatternId, d.Frame.Fill.PatternId,   d.Plot.Fill.PatternId,    d.Legend.Fill.PatternId,
      d.Legend.Font.PatternId,  d.Walls.Fill[0].PatternId, d.Walls.Fill[1].PatternId, d.Walls.Fill[2].PatternId,
      d.MarkerFont.Font.PatternId,
  };
  int16_t n = 0;
  // Compared as signed numbers: 4097 counts, 4096 does not, and ids from 0x8000 up are negative
  // and do not count either.
  for (uint16_t id : ids) n = static_cast<int16_t>(n + (static_cast<int16_t>(id) > kObjectPatternAbove));
  for (const SeriesDesc& s : d.Series)
    n = static_cast<int16_t>(n + (static_cast<int16_t>(s.Fill.PatternId) > kObjectPatternAbove));
  n = static_cast<int16_t>(n + (static_cast<int16_t>(d.PatchA.Font.PatternId) > kObjectPatternAbove));
  n = static_cast<int16_t>(n + (static_cast<int16_t>(d.PatchB.Font.PatternId) > kObjectPatternAbove));
  return n;
}

// The axis is set by hand only when bit 0 of AxisFlags is clear and bit 0 of Flags is set.
bool AxisIsAutomatic(const AxisDesc& axis) { return (axis.AxisFlags & 1u) != 0 || (axis.Flags & 1u) == 0; }

}  // namespace

bool IsNonEmptyRect(const ChartRect& r) { return r.Right > r.Left && r.Bottom > r.Top; }

// Each side is compared on its own and can only move outwards.
void GrowVectorBounds(const ChartRect& r, VectorHeader& h) {
  if (r.Left < h.Left) h.Left = r.Left;
  if (r.Top < h.Top) h.Top = r.Top;
  if (r.Right > h.Right) h.Right = r.Right;
  if (r.Bottom > h.Bottom) h.Bottom = r.Bottom;
}

// Keeping the size for an empty text lets DeriveChartState put fallback sizes in beforehand.
void LoadTextStyle(const TextDesc& text, TextStyle& style) {
  if (text.Text[0] == 0) {
    style.Text[0] = 0;
    return;
  }
  style.Size = Times5(text.Font.Size);
  uint32_t i = 0;
  // Stops one short of the destination to leave room for the zero, and at the end of the source
  // array, which need not be terminated.
  for (; i + 1 < sizeof style.Text && i < sizeof text.Text && text.Text[i] != 0; ++i) style.Text[i] = text.Text[i];
  style.Text[i] = 0;
}

// The order matters: the plot is placed from the header bounds before they grow, the titles need
// the plot and their sizes, and the legend needs the plot and both axis title sizes.
void DeriveChartState(const ChartDesc* desc, ChartState& c) {
  const ChartDesc& d = *desc;
  c.ChartType = static_cast<int16_t>(d.TypeCode & 0x7Fu);
  c.AutoScale = 0;
  PlacePlot(d, c);
  GrowVectorBounds(c.PlotRect, c.Header);

  c.ScaleExp = 0;
  const AxisDesc& y = d.Axis[0];
  // A hand-set scale whose bounds or step are no finite numbers cannot be
  // drawn; such an axis is scaled from the data instead.
  const bool finite = std::isfinite(y.High) && std::isfinite(y.Low) && std::isfinite(y.Step);
  if (AxisIsAutomatic(y) || !finite) {
    // Asks ComputeChartScale to choose the scale once it has scanned the data. ScaleExp stays 0
    // until then, because the sums are gathered at that exponent.
    c.AutoScale = 1;
    c.ScaledHigh = c.ScaledLow = c.ScaledStep = 0;
  } else {
    ChooseManualScale(c, y.High, y.Low, y.Step);
  }

  // Fallback sizes for axis titles without text, as the legend placement uses them in any case.
  // Set after LoadTextStyle, they would overwrite the titles' own sizes.
  c.XTitle.Size = Times5(d.Axis[2].Font.Size);
  c.YTitle.Size = Times5(d.Text[3].Font.Size);
  LoadTextStyle(d.Text[0], c.Title);
  LoadTextStyle(d.Text[1], c.Subtitle);
  LoadTextStyle(d.Text[2], c.XTitle);
  LoadTextStyle(d.Text[3], c.YTitle);
  PlaceTitles(d, c);

  c.PieLabels = d.Pie.LabelMode;
  // Kept to 8 bits, unlike the other sizes: a font size of 10 gives 50, but 60 gives 300, which
  // becomes 44.
  c.LegendSize = static_cast<uint8_t>((5u * (d.Legend.Font.Size & 0xFFu)) & 0xFFu);
  PlaceLegend(d, c);
  GrowVectorBounds(c.LegendRect, c.Header);

  // The line body draws its symbols in a box half this wide, so the default of 50 gives 25 units.
  c.MarkerSize = d.MarkerFont.Present != 0 ? Times5(d.MarkerFont.Font.Size) : kDefaultMarkerSize;
  LoadSeriesStyles(d, c);
  c.PendingObjects = CountPatternObjects(d);
}
