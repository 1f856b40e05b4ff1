// The value-axis scale.  Axis values are held as 32-bit integers, a value v
// as v × 10^ScaleExp truncated, with the exponent chosen so that the axis
// range and step come out between 1 (2 for a range chosen from the data)
// and 1,000,000.
#pragma once

#include <cstdint>

#include "chartdata/chart_state.h"
#include "chartdata/fetch_cell.h"

// floor(log10 |x|), except that a power of ten of 1 or less gives one less
// (1 gives -1, 0.1 gives -2); 0 and values that are not finite give 0.
int32_t DecimalExponent(double x);

// The scale of an axis set by hand.
void ChooseManualScale(ChartState& c, double high, double low, double step);

// The scale chosen from the data's extremes DataMax and DataMin.
void ChooseAutoScale(ChartState& c);

// Scans the data sheet once for the extremes and sums of every series and,
// under an automatic axis, chooses the scale.  Always 0.
uint16_t ComputeChartScale(const ChartData& p);
