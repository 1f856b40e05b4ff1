// The value-axis scale: a search for the decimal exponent that brings the
// axis range and step into 32-bit integers of a useful size, for an axis
// set by hand and for one chosen from the data; and the scan of the data
// sheet that gathers every series' extremes and sums.
//
// The exponent searches stop at ±400: beyond that every power of ten times
// a finite non-zero double is either far above the bounds compared (or,
// going down, far below them), so a further step could only continue for a
// range or step of 0 or one that is not finite, where no exponent helps.
#include "chartsetup/chart_scale.h"

#include <cmath>

#include "chartdata/fetch_cell.h"
#include "chartdata/label_text.h"
#include "stream/numeric.h"
#include "stream/stream.h"

namespace {

constexpr int32_t kExponentLimit = 400;
constexpr long double kScaledMax = 1000000.0L;

// Every intermediate value is held as a 64-bit double between steps.
double Times(int32_t k, double v) { return static_cast<double>(Pow10(k) * v); }
double Over(double v, int32_t k) { return static_cast<double>(v / Pow10(k)); }

int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

uint32_t Magnitude(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

// The interval count of the automatic axis.
double IntervalCount(double& high, double& low) {
  double n = 4.0;
  const int32_t e1 = DecimalExponent(high);
  const int32_t e2 = DecimalExponent(low);
  const int32_t e = (e1 > 0 || e2 > 0) ? (e1 > e2 ? e1 : e2) : (e1 < e2 ? e1 : e2);
  // A bound that would round past the largest double stays as it is.
  if (high != 0.0) {
    const double rounded = Times(e, std::trunc(Over(high, e) + 0.999));
    if (std::isfinite(rounded)) high = rounded;
    n = std::trunc(Over(high, e));
  }
  if (low != 0.0) {
    const double rounded = Times(e, std::trunc(Over(low, e) - 0.999));
    if (std::isfinite(rounded)) low = rounded;
    n = n + std::trunc(Over(std::fabs(low), e));
  }
  // Bounds rounded beyond the double range give no count to halve.
  if (!std::isfinite(n) || n == 0.0) n = 4.0;
  while (n < 4.0) n *= 2.0;
  while (n > 20.0) n /= 2.0;
  return n;
}

}  // namespace

int32_t DecimalExponent(double x) {
  const double a = std::fabs(x);
  if (!std::isfinite(a) || a == 0.0) return 0;
  int32_t n = 0;
  if (a <= 1.0) {
    while (std::fabs(x) <= 1.0) {
      x = x * 10.0;
      --n;
    }
    return n;
  }
  while (std::fabs(x) >= 10.0) {
    x = x * 0.1;
    ++n;
  }
  return n;
}

void ChooseManualScale(ChartState& c, double high, double low, double step) {
  const double range = std::fabs(high - low);
  int32_t exponent = 0;
  while (exponent < kExponentLimit) {
    if (range != 0.0 && Pow10(exponent) * range < 1.0L) {
      ++exponent;
      continue;
    }
    if (step == 0.0 || std::fabs(Pow10(exponent) * step) >= 1.0L) break;
    ++exponent;
  }
  while (exponent > -kExponentLimit) {
    if (range != 0.0 && Pow10(exponent) * range > kScaledMax) {
      --exponent;
      continue;
    }
    if (step == 0.0 || std::fabs(Pow10(exponent) * step) <= kScaledMax) break;
    --exponent;
  }
  c.ScaleExp = exponent;
  c.ScaledHigh = TruncToInt32(Times(exponent, high));
  c.ScaledLow = TruncToInt32(Times(exponent, low));
  c.ScaledStep = TruncToInt32(Times(exponent, step));
  if (c.ScaledStep == 0) c.ScaledStep = TruncToInt32(Times(exponent, high - low) * 0.2);
  // A range of fewer than five units has no fifth to step by: one unit.
  if (c.ScaledStep == 0) c.ScaledStep = 1;
}

void ChooseAutoScale(ChartState& c) {
  double high = c.DataMax;
  double low = c.DataMin;
  const double intervals = IntervalCount(high, low);
  c.AutoScale = 0;
  if (high == 0.0 && low == 0.0) high = 100.0;
  const double step = (high - low) / intervals;
  const double range = high - low;
  int32_t exponent = 0;
  while (exponent < kExponentLimit &&
         (Pow10(exponent) * range < 2.0L || std::fabs(Pow10(exponent) * step) < 1.0L))
    ++exponent;
  while (exponent > -kExponentLimit &&
         (Pow10(exponent) * range > kScaledMax || std::fabs(Pow10(exponent) * step) > kScaledMax))
    --exponent;
  c.DataMax = high;
  c.DataMin = low;
  c.ScaleExp = exponent;
  c.ScaledHigh = TruncToInt32(Times(exponent, high));
  c.ScaledLow = TruncToInt32(Times(exponent, low));
  c.ScaledStep = TruncToInt32(Times(exponent, step) + 0.5);
  c.ScaleSpan = Sub32(c.ScaledHigh, c.ScaledLow);
}

uint16_t ComputeChartScale(const ChartData& p) {
  ChartState& c = *p.Chart;
  const FetchedCell& d = *p.Cell;
  const int16_t series = c.SeriesCount < kMaxSeries ? c.SeriesCount : static_cast<int16_t>(kMaxSeries);
  for (int16_t i = 0; i < series; ++i) {
    c.Series[i].Max = c.Series[i].Min = 0.0;
    c.Series[i].AbsSumInt = 0;
  }
  if (c.ChartSheet >= 0 && c.ChartSheet < kMaxSheets) {
    StartDataScan(p);
    CellPlace at{};
    for (uint16_t got; (got = FetchCell(p, at)) != FetchEnd;) {
      const double v = d.CellValue;
      const int32_t n = d.CellValueInt;
      // A value that is no finite number has no place on an axis.
      if (got != FetchValue || !std::isfinite(v)) continue;
      if (at.Row < c.RangeMinRow || at.Row > c.RangeMaxRow || at.Sheet != c.ChartSheet || at.Col < c.RangeMinCol ||
          at.Col > c.RangeMaxCol)
        continue;
      // A value beyond 32 bits has the integer view -2147483648, which
      // stands for no value: for a value that is not negative it would
      // pull the axis of positive data down to -2147483648.
      if (n != INT32_MIN || v < 0.0) {
        if (n > c.DataMaxInt) c.DataMaxInt = n;
        if (n < c.DataMinInt) c.DataMinInt = n;
      }
      if (v > c.DataMax) c.DataMax = v;
      if (v < c.DataMin) c.DataMin = v;
      for (int16_t i = 0; i < series; ++i) {
        int16_t k = 0;
        if (!SeriesPosition(c, i, at, k)) continue;
        SeriesSlot& s = c.Series[i];
        s.AbsSum += std::fabs(v);
        s.AbsSumInt = static_cast<int32_t>(static_cast<uint32_t>(s.AbsSumInt) + Magnitude(n));
        if (v > s.Max) s.Max = v;
        if (v < s.Min) s.Min = v;
      }
    }
  }
  if (IsStackedType(c.ChartType)) {
    double maxSum = 0.0, minSum = 0.0;
    for (int16_t i = 0; i < series; ++i) {
      maxSum += c.Series[i].Max;
      minSum += c.Series[i].Min;
    }
    if (maxSum > c.DataMax) c.DataMax = maxSum;
    if (minSum < c.DataMin) c.DataMin = minSum;
  } else {
    if (c.DataMaxInt > c.DataMax) c.DataMax = c.DataMaxInt;
    if (c.DataMinInt < c.DataMin) c.DataMin = c.DataMinInt;
  }
  if (c.AutoScale == 1) {
    ChooseAutoScale(c);
    // The sums were gathered at exponent 0; the drawing reads the cells at
    // the chosen one.
    const double scale = static_cast<double>(Pow10(c.ScaleExp));
    for (int16_t i = 0; i < series; ++i) c.Series[i].AbsSum *= scale;
  }
  if (c.ScaleSpan == 0) c.ScaleSpan = 100;
  return 0;
}
