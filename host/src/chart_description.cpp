// A chart's description from the chart state in the section block: what
// the drawing draws (its family through the drawing's own dispatch), from
// which cells, in which style, with which titles and value axis.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart_block.h"
#include "chartdraw/chart_dispatch.h"
#include "qpwhost/chart.h"

namespace qpwhost {

namespace {

using B = detail::ChartBlock;

// Joins two bytes, low one first, and takes the result as signed: FE FF reads as -2.
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 80 or more
  // would be shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
double F64(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, sizeof v);  // little-endian, as the module's own
  return v;
}

// A zero-terminated text of at most `size` bytes, in UTF-8.
std::string Text(const uint8_t* p, size_t size) {
  const auto* s = reinterpret_cast<const char*>(p);
  // A text that fills its field has no final zero, so strnlen ends it at `size` instead of running
  // into the next field.
  return Utf8FromWindows1252(std::string(s, strnlen(s, size)));
}

// 10^n by repeated multiplication, as the chart scale takes it.
double Pow10(int32_t n) {
  long double v = 1.0L;
  // At most one of the two loops runs. The limit of 400 keeps a wild exponent from looping for
  // ages, and lies beyond a double's range of about 10^308.
  for (int32_t i = 0; i < n && i < 400; ++i) v *= 10.0L;
  for (int32_t i = 0; i > n && i > -400; --i) v *= 0.1L;
  return static_cast<double>(v);
}

std::string ColumnLetters(uint32_t col) {
  std::string letters;
  // Letters have no zero digit, hence the -1 at each step. Column 27 gives B, then 27 / 26 - 1 = 0
  // gives A: "AB". Column 25 gives Z and -1, which ends the loop, so `v` must be signed.
  for (int64_t v = col; v >= 0; v = v / 26 - 1) letters.insert(letters.begin(), static_cast<char>('A' + v % 26));
  return letters;
}

// The chart state keeps no mark of an automatic axis once it is scaled,
// but the automatic scale leaves its rounded bounds as the data's
// extremes, and a manual one the extremes of the data themselves.  The
// axis is automatic when the scale chosen from those extremes is the one
// the chart holds: a manual axis that is just what the automatic scale
// would choose reads as automatic, and shows the same.
bool IsAutomaticScale(double high, double low, const ChartAxis& a) {
  if (!std::isfinite(high) || !std::isfinite(low)) return false;
  // The power of ten below a value: 250 gives 2, 0.05 gives -2. Exactly 1 gives -1, as ten tenths,
  // and 0 gives 0.
  auto exponent = [](double x) {
    double v = std::fabs(x);
    if (v == 0.0) return 0;
    int n = 0;
    if (v <= 1.0) {
      for (; v <= 1.0 && n > -400; v *= 10.0) --n;
    } else {
      for (; v >= 10.0 && n < 400; v *= 0.1) ++n;
    }
    return n;
  };
  const int e1 = exponent(high), e2 = exponent(low);
  // Once either bound has a positive exponent the larger one counts, otherwise the smaller, so
  // that with 0.5 and 0 the zero doesn't hide the -1.
  const int e = (e1 > 0 || e2 > 0) ? std::max(e1, e2) : std::min(e1, e2);
  double n = 4.0;
  const double unit = Pow10(e);
  if (high != 0.0) {
    // A rounded bound must be a whole number of units. With unit 100, 300 stays 300 and passes,
    // while 250 would become 300 and shows a manual axis.
    if (std::fabs(std::trunc(high / unit + 0.999) * unit - high) > std::fabs(high) * 1e-9) return false;
    n = std::trunc(high / unit + 1e-9);
  }
  if (low != 0.0) {
    // The low bound is rounded downwards: -100 passes, -30 would become -100 and fails. A positive
    // low such as 200 comes out as 100 and fails too.
    if (std::fabs(std::trunc(low / unit - 0.999) * unit - low) > std::fabs(low) * 1e-9) return false;
    n += std::trunc(std::fabs(low) / unit + 1e-9);
  }
  // `n` is the number of steps, brought into 4 to 20 by doubling or halving. An axis from 0 to 300
  // has 3 units, so 6 steps of 50.
  if (n == 0.0) n = 4.0;
  while (n < 4.0) n *= 2.0;
  while (n > 20.0) n /= 2.0;
  if (high == 0.0 && low == 0.0) high = 100.0;
  const double scale = Pow10(a.scaleExp);
  const double step = std::trunc(scale * (high - low) / n + 0.5);
  // The comparison is made in the chart's scaled whole numbers, so the tolerances allow for their
  // rounding.
  return std::fabs(scale * high - a.scaledHigh) < 1.0 && std::fabs(scale * low - a.scaledLow) < 1.0 &&
         std::fabs(step - a.scaledStep) <= 1.0;
}

// The first match wins: a legend both right of and below the plot counts as Right. A left edge of
// 0 means that no legend was placed.
LegendPlace PlaceOf(const int16_t legend[4], const int16_t plot[4]) {
  if (legend[0] == 0) return LegendPlace::None;
  if (legend[0] >= plot[2]) return LegendPlace::Right;
  if (legend[1] >= plot[3]) return LegendPlace::Below;
  if (legend[2] <= plot[0]) return LegendPlace::Left;
  if (legend[3] <= plot[1]) return LegendPlace::Above;
  return LegendPlace::Inside;
}

}  // namespace

const char* ChartKindName(ChartKind k) {
  switch (k) {
    case ChartKind::Bars: return "bars";
    case ChartKind::StackedBars: return "stacked-bars";
    case ChartKind::Lines: return "lines";
    case ChartKind::Markers: return "markers";
    case ChartKind::Areas: return "areas";
    case ChartKind::Pie: return "pie";
    case ChartKind::PiePerSeries: return "pie-per-series";
    case ChartKind::Nothing: return "nothing";
  }
  return "nothing";
}

const char* LegendPlaceName(LegendPlace p) {
  switch (p) {
    case LegendPlace::None: return "none";
    case LegendPlace::Right: return "right";
    case LegendPlace::Below: return "below";
    case LegendPlace::Left: return "left";
    case LegendPlace::Above: return "above";
    case LegendPlace::Inside: return "inside";
  }
  return "none";
}

const char* PieLabelsName(PieLabels l) {
  switch (l) {
    case PieLabels::None: return "none";
    case PieLabels::Percent: return "percent";
    case PieLabels::Value: return "value";
  }
  return "none";
}

uint32_t ChartSeries::Points() const {
  // Both ends belong to the range, so rows 2 to 5 in one column make 4 points. A reversed range
  // must leave here, or the unsigned subtraction would wrap.
  if (lastRow < firstRow || lastCol < firstCol) return 0;
  return (lastRow - firstRow + 1) * (lastCol - firstCol + 1);
}

void ChartSeries::CellOf(uint32_t k, uint32_t& row, uint32_t& col) const {
  // Points run down each column in turn: with rows 2 to 4, k = 4 is row 3 of the second column. A
  // reversed range counts as one row, which avoids dividing by zero.
  const uint32_t rows = lastRow >= firstRow ? lastRow - firstRow + 1 : 1;
  row = firstRow + k % rows;
  col = firstCol + k / rows;
}

// Rows and columns are stored from zero but written from one: rows 1 to 4 of column 1 give
// "B2:B5", a single cell just "B2".
std::string ChartSeries::Range() const {
  std::string first = ColumnLetters(firstCol);
  first += std::to_string(firstRow + 1);
  if (firstRow == lastRow && firstCol == lastCol) return first;
  first += ':';
  first += ColumnLetters(lastCol);
  first += std::to_string(lastRow + 1);
  return first;
}

namespace detail {

ChartDescription ReadChartDescription(const uint8_t* block, const std::vector<uint32_t>& palette,
                                      const std::vector<int>& sheetNumbers) {
  ChartDescription d;
  d.present = true;
  const int16_t type = I16(block + B::kChartType);
  d.type = static_cast<uint16_t>(type);
  const ChartDispatch dispatch = DispatchOf(type);
  switch (dispatch.Draw) {
    case ChartBody::Bars: d.kind = ChartKind::Bars; break;
    case ChartBody::StackedBars: d.kind = ChartKind::StackedBars; break;
    case ChartBody::Lines: d.kind = dispatch.NoLine ? ChartKind::Markers : ChartKind::Lines; break;
    case ChartBody::Areas: d.kind = ChartKind::Areas; break;
    case ChartBody::Pies: d.kind = IsPieGridType(type) ? ChartKind::PiePerSeries : ChartKind::Pie; break;
    case ChartBody::Nothing: d.kind = ChartKind::Nothing; break;
  }
  d.threeD = dispatch.ThreeD;

  auto indexOf = [&](int number) {
    const auto it = std::find(sheetNumbers.begin(), sheetNumbers.end(), number);
    return it == sheetNumbers.end() ? -1 : static_cast<int>(it - sheetNumbers.begin());
  };
  const int16_t chartSheet = I16(block + B::kChartSheet);
  d.sheetNumber = static_cast<uint8_t>(chartSheet);
  d.sheet = chartSheet >= 0 ? indexOf(chartSheet) : -1;
  d.points = static_cast<uint32_t>(std::clamp<int>(I16(block + B::kPointCount), 1, 64));

  // The limits match the tables in the block: 16 slots of 56 bytes end where the legend texts
  // begin, and 64 labels of 16 bytes end at the first title. A larger count would read into the
  // next table.
  const int count = std::clamp<int>(I16(block + B::kSeriesCount), 0, 16);
  for (int i = 0; i < count; ++i) {
    const uint8_t* s = block + B::kSeries + static_cast<size_t>(i) * B::kSlotSize;
    ChartSeries cs;
    cs.name = Text(block + B::kLegendText + static_cast<size_t>(i) * B::kLabelSize, B::kLabelSize);
    cs.sheetNumber = s[B::kSheet1];
    cs.sheet = indexOf(cs.sheetNumber);
    cs.drawn = cs.sheetNumber == chartSheet;
    const int16_t row1 = I16(s + B::kRow1), row2 = I16(s + B::kRow2);
    // Raised to 0 before the conversion, since a row of -1 would become 4294967295 as unsigned.
    cs.firstRow = static_cast<uint32_t>(std::max<int>(row1, 0));
    cs.lastRow = static_cast<uint32_t>(std::max<int>(row2, 0));
    cs.firstCol = s[B::kCol1];
    cs.lastCol = s[B::kCol2];
    cs.colourRef = U32(s + B::kColour);
    cs.edgeColourRef = U32(s + B::kEdgeColour);
    cs.colour = ResolveColour(cs.colourRef, palette);
    cs.edgeColour = ResolveColour(cs.edgeColourRef, palette);
    cs.pattern = s[B::kPattern];
    cs.hatch = cs.pattern == 154 ? -1 : cs.pattern % 6;
    cs.lineStyle = s[B::kLineStyle];
    cs.marker = I16(s + B::kMarker);
    d.series.push_back(std::move(cs));
  }
  for (uint32_t k = 0; k < d.points; ++k)
    d.categories.push_back(Text(block + B::kCategoryLabel + k * B::kLabelSize, B::kLabelSize));

  auto title = [&](size_t at) { return Text(block + at + B::kTitleText, B::kTitleTextSize); };
  d.titles = {title(B::kTitle), title(B::kSubtitle), title(B::kXTitle), title(B::kYTitle)};

  // Legend: drawn when the type keeps it and the section start placed it.
  int16_t plot[4], legend[4];
  for (int i = 0; i < 4; ++i) {
    plot[i] = I16(block + B::kPlotRect + 2 * i);
    legend[i] = I16(block + B::kLegendRect + 2 * i);
  }
  d.legend = !dispatch.NoLegend && legend[0] != 0 && d.kind != ChartKind::Nothing && count > 0;
  d.legendPlace = d.legend ? PlaceOf(legend, plot) : LegendPlace::None;

  ChartAxis& a = d.axis;
  a.scaleExp = static_cast<int32_t>(U32(block + B::kScaleExp));
  a.scaledHigh = static_cast<int32_t>(U32(block + B::kScaledHigh));
  a.scaledLow = static_cast<int32_t>(U32(block + B::kScaledLow));
  a.scaledStep = static_cast<int32_t>(U32(block + B::kScaledStep));
  // Scaled values are the real ones times 10^scaleExp: with exponent 2, a scaledHigh of 150 is
  // 1.5.
  const double unit = Pow10(-a.scaleExp);
  a.high = a.scaledHigh * unit;
  a.low = a.scaledLow * unit;
  a.step = a.scaledStep * unit;
  // Must follow the scaled fields above, which the check compares with the scale it works out.
  a.automatic = IsAutomaticScale(F64(block + B::kDataMax), F64(block + B::kDataMin), a);

  const uint8_t pie = block[B::kPieLabels];
  d.pieLabels = pie == 0 ? PieLabels::None : pie == 2 ? PieLabels::Percent : PieLabels::Value;
  return d;
}

void AddDrawnLegendTexts(const uint8_t* block, ChartDescription& d) {
  // Series and label slots share the index, as ReadChartDescription adds one series per slot.
  // Names already present are kept.
  for (size_t i = 0; i < d.series.size(); ++i)
    if (d.series[i].name.empty()) d.series[i].name = Text(block + B::kLegendText + i * B::kLabelSize, B::kLabelSize);
}

}  // namespace detail

}  // namespace qpwhost
