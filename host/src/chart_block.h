// The chart state as the host reads it from the section block: the module
// keeps it at a fixed place in the block, in a fixed layout (a test pins
// these offsets to the module's own record), and the host copies the
// block out with VwGetSectionData once the chart section has started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qpwhost/host.h"

namespace qpwhost::detail {

// Byte offsets within the section block.
struct ChartBlock {
  static constexpr size_t kState = 8;  // the chart state, after the section kind and its neighbours
  static constexpr size_t kSeriesCount = kState + 4, kPointCount = kState + 6, kChartSheet = kState + 10;
  static constexpr size_t kScaleExp = kState + 20, kScaledHigh = kState + 24, kScaledLow = kState + 28;
  static constexpr size_t kDataMax = kState + 40, kDataMin = kState + 48, kScaledStep = kState + 56;
  static constexpr size_t kPieLabels = kState + 60, kChartType = kState + 80;
  static constexpr size_t kPlotRect = kState + 82, kLegendRect = kState + 90;  // left, top, right, bottom
  static constexpr size_t kSeries = kState + 104, kSlotSize = 56;
  // Within a series slot.
  static constexpr size_t kRow1 = 0, kCol1 = 2, kSheet1 = 3, kRow2 = 4, kCol2 = 6;
  static constexpr size_t kEdgeColour = 8, kColour = 12, kPattern = 16, kLineStyle = 17, kMarker = 18;
  static constexpr size_t kLegendText = kState + 1000, kCategoryLabel = kState + 1256, kLabelSize = 16;
  // Titles: a 16-bit size, then 40 bytes of text.
  static constexpr size_t kXTitle = kState + 2280, kYTitle = kState + 2322, kTitle = kState + 2364,
                          kSubtitle = kState + 2406, kTitleText = 2, kTitleTextSize = 40;
  static constexpr size_t kEnd = kState + 2512;  // the end of the chart state
};

// The description held by a section block (VW_SECTIONDATA_SIZE bytes);
// `palette` resolves palette colours, `sheetNumbers` gives each sheet
// section's sheet number (by sheet index).
ChartDescription ReadChartDescription(const uint8_t* block, const std::vector<uint32_t>& palette,
                                      const std::vector<int>& sheetNumbers);
// Fills the empty series names from a block taken after the drawing, which
// has put there the label texts it found above the ranges.
void AddDrawnLegendTexts(const uint8_t* block, ChartDescription& d);

}  // namespace qpwhost::detail
