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

// The two flags are tested together: a rectangle is taken as given only with this bit set and the
// computed bit clear, so the computed bit wins when both are set.
constexpr uint16_t kGiven = 1u;     // the position is given
constexpr uint16_t kComputed = 2u;  // the position is to be computed
constexpr int32_t kPlotInset = 600;
constexpr int32_t kTitleGap = 80;
constexpr int16_t kDefaultMarkerSize = 50;
constexpr int16_t kObjectPatternAbove = 4096;

// Narrows a 32-bit result to a stored edge, so 40000 becomes -25536.
int16_t Edge(int32_t v) { return WrapToInt16(v); }

// Five times a font size, as the 16-bit product.
int16_t Times5(uint16_t size) { return Edge(5 * static_cast<int32_t>(size)); }

template <typename Desc>
bool IsGivenRect(const Desc& d) {
  return (d.Flags & kGiven) != 0 && (d.Flags & kComputed) == 0 &&
         IsNonEmptyRect(d.Rect[0], d.Rect[1], d.Rect[2], d.Rect[3]);
}

// Without a given rectangle this reads the header bounds, which must still be the ones the chart
// was reset to. From -500, -500, 3000, 2000 the plot becomes 100, 100, 2400, 1400.
void PlacePlot(const ChartDesc& desc, ChartState& c) {
  if (IsGivenRect(desc.Plot)) {
    for (int i = 0; i < 4; ++i) c.PlotRect[i] = desc.Plot.Rect[i];
    return;
  }
  const VectorHeader& h = c.Header;
  c.PlotRect[0] = Edge(h.Left + kPlotInset);
  c.PlotRect[1] = Edge(h.Top + kPlotInset);
  c.PlotRect[2] = Edge(h.Right - kPlotInset);
  c.PlotRect[3] = Edge(h.Bottom - kPlotInset);
}

// Needs the plot rectangle and the title sizes already in the state. The title anchor is the
// middle and bottom edge of a given rectangle; otherwise it is centred over the plot.
void PlaceTitles(const ChartDesc& desc, ChartState& c) {
  const TextDesc& title = desc.Text[0];
  if ((title.Flags & kGiven) != 0 && IsNonEmptyRect(title.Rect[0], title.Rect[1], title.Rect[2], title.Rect[3]) &&
      (title.Flags & kComputed) == 0) {
    c.TitlePos[0] = Edge((title.Rect[0] + title.Rect[2]) / 2);
    c.TitlePos[1] = title.Rect[3];
  } else {
    c.TitlePos[0] = Edge((c.PlotRect[0] + c.PlotRect[2]) / 2);
    // In 16 bits throughout, the products too.
    const int32_t title = Edge(4 * c.Title.Size) / 3;
    const int32_t subtitle = Edge(4 * c.Subtitle.Size) / 3;
    // With the plot top at 100, a title size of 60 and a subtitle size of 40 this is 100 - 80 - 53
    // - 80 = -113. A size of 0 takes up no height.
    c.TitlePos[1] = Edge(c.PlotRect[1] - title - subtitle - kTitleGap);
  }
  const TextDesc& y = desc.Text[3];
  // A chart type without axes ignores even a given rectangle and takes the computed anchor.
  if (IsGivenRect(y) && !IsAxislessType(c.ChartType)) {
    c.YTitlePos[0] = y.Rect[2];
    c.YTitlePos[1] = Edge((y.Rect[1] + y.Rect[3]) / 2);
  } else {
    c.YTitlePos[0] = 0;
    c.YTitlePos[1] = Edge((c.PlotRect[1] + c.PlotRect[3]) / 2);
  }
}

void PlaceLegend(const ChartDesc& desc, ChartState& c) {
  const LegendDesc& legend = desc.Legend;
  int16_t* r = c.LegendRect;
  if (IsGivenRect(legend)) {
    for (int i = 0; i < 4; ++i) r[i] = legend.Rect[i];
    c.LegendTextLen = -1;
  } else if ((legend.Flags & kComputed) != 0) {
    if (legend.Placement == 0) {  // below the plot
      r[0] = c.PlotRect[0];
      r[2] = c.PlotRect[2];
      // With the plot bottom at 1400, an X title size of 60 and a legend size of 50, the top is
      // 1490 and the bottom 1665.
      r[1] = Edge(c.PlotRect[3] + 3 * c.XTitle.Size / 2);
      r[3] = Edge(r[1] + 7 * c.LegendSize / 2);
    } else {  // right of the plot
      r[0] = Edge(c.PlotRect[2] + c.YTitle.Size);
      // A provisional width: ChartSectionStart sets the right edge again from the longest legend
      // text.
      r[2] = Edge(r[0] + 3 * c.LegendSize);
      r[1] = c.PlotRect[1];
      r[3] = c.PlotRect[3];
    }
  } else {
    r[0] = 0;  // no legend
  }
}

// Fills all the slots, whatever the series count.
void LoadSeriesStyles(const ChartDesc& desc, ChartState& c) {
  for (int i = 0; i < kMaxSeries; ++i) {
    const SeriesDesc& d = desc.Series[i];
    SeriesSlot& s = c.Series[i];
    // The colour is stored as two words, low one first: 0x1234 and 0x0056 give 0x00561234.
    s.EdgeColour = static_cast<uint32_t>(d.Line[2]) | (static_cast<uint32_t>(d.Line[3]) << 16);
    s.Colour = d.Fill.Colour;
    s.LineStyle = static_cast<uint8_t>(d.Line[0] & 0xFFu);
    s.Marker = static_cast<int16_t>(d.Marker);
    // Patterns 0 and 1 both become solid; others keep their low byte.
    s.Pattern = d.Fill.Pattern <= 1 ? kSolidPattern : static_cast<uint8_t>(d.Fill.Pattern & 0xFFu);
  }
}

// Pattern ids above 4096 name a pattern object stored after the graph's
// end-of-chart record.
int16_t CountPatternObjects(const ChartDesc& d) {
  const uint16_t ids[] = {
      d.Axis[0].Font.PatternId, d.Axis[1].Font.PatternId, d.Axis[2].Font.PatternId, d.BackBox.Fill.PatternId,
      d.Text[0].Font.PatternId, d.Text[1].Font.PatternId, d.Text[2].Font.PatternId, d.Text[3].Font.PatternId,
      d.Text[4].Font.PatternId, d.Frame.Fill.PatternId,   d.Plot.Fill.PatternId,    d.Legend.Fill.PatternId,
      d.Legend.Font.PatternId,  d.Walls.Fill[0].PatternId, d.Walls.Fill[1].PatternId, d.Walls.Fill[2].PatternId,
      d.MarkerFont.Font.PatternId,
  };
  int16_t n = 0;
  // The comparison is signed: 4097 counts, 4096 does not, and neither does an id from 0x8000 up,
  // which turns negative. ChartSectionStart steps over as many embedded objects as this total
  // says.
  for (uint16_t id : ids) n = static_cast<int16_t>(n + (static_cast<int16_t>(id) > kObjectPatternAbove));
  for (const SeriesDesc& s : d.Series)
    n = static_cast<int16_t>(n + (static_cast<int16_t>(s.Fill.PatternId) > kObjectPatternAbove));
  n = static_cast<int16_t>(n + (static_cast<int16_t>(d.PatchA.Font.PatternId) > kObjectPatternAbove));
  n = static_cast<int16_t>(n + (static_cast<int16_t>(d.PatchB.Font.PatternId) > kObjectPatternAbove));
  return n;
}

// An axis is set by hand only when bit 0 of AxisFlags is clear and bit 0 of Flags is set.
bool AxisIsAutomatic(const AxisDesc& axis) { return (axis.AxisFlags & 1u) != 0 || (axis.Flags & 1u) == 0; }

}  // namespace

// Equal edges count as empty.
bool IsNonEmptyRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) { return x2 > x1 && y2 > y1; }

// Each edge is compared by itself with no test for an empty rectangle, so an all-zero one still
// makes the bounds take in the origin.
void GrowVectorBounds(const int16_t rect[4], VectorHeader& h) {
  if (rect[0] < h.Left) h.Left = rect[0];
  if (rect[1] < h.Top) h.Top = rect[1];
  if (rect[2] > h.Right) h.Right = rect[2];
  if (rect[3] > h.Bottom) h.Bottom = rect[3];
}

void LoadTextStyle(const TextDesc& text, TextStyle& style) {
  if (text.Text[0] == 0) {
    style.Text[0] = 0;
    return;
  }
  style.Size = Times5(text.Font.Size);
  uint32_t i = 0;
  // Stops at the zero, at the end of the source or one byte short of the style's text, which
  // leaves room for the terminator.
  for (; i + 1 < sizeof style.Text && i < sizeof text.Text && text.Text[i] != 0; ++i) style.Text[i] = text.Text[i];
  style.Text[i] = 0;
}

// The order matters: the plot is placed from the bounds before they grow, and the titles and
// legend then build on the plot and the text sizes.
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
    // Leaves the choice to ComputeChartScale, which picks the scale once the data have been
    // scanned.
    c.AutoScale = 1;
    c.ScaledHigh = c.ScaledLow = c.ScaledStep = 0;
  } else {
    ChooseManualScale(c, y.High, y.Low, y.Step);
  }

  // Set before the texts are loaded, because LoadTextStyle leaves the size alone for an empty text
  // and the legend placement reads both sizes.
  c.XTitle.Size = Times5(d.Axis[2].Font.Size);
  c.YTitle.Size = Times5(d.Text[3].Font.Size);
  LoadTextStyle(d.Text[0], c.Title);
  LoadTextStyle(d.Text[1], c.Subtitle);
  LoadTextStyle(d.Text[2], c.XTitle);
  LoadTextStyle(d.Text[3], c.YTitle);
  PlaceTitles(d, c);

  c.PieLabels = d.Pie.LabelMode;
  // Kept in 8 bits: a font size of 12 gives 60, but 52 gives 260, which wraps to 4.
  c.LegendSize = static_cast<uint8_t>((5u * (d.Legend.Font.Size & 0xFFu)) & 0xFFu);
  PlaceLegend(d, c);
  GrowVectorBounds(c.LegendRect, c.Header);

  c.MarkerSize = d.MarkerFont.Present != 0 ? Times5(d.MarkerFont.Font.Size) : kDefaultMarkerSize;
  LoadSeriesStyles(d, c);
  c.PendingObjects = CountPatternObjects(d);
}
