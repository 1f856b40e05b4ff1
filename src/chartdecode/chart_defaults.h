// The chart image: a chart's properties as 2349 little-endian 16-bit words,
// stored in the notebook as their XOR with a fixed default image so that an
// unchanged property stores as zero.  The block offsets below are the
// image layout that both the default image and the conversion use.
#pragma once

#include <cstdint>

inline constexpr uint32_t kChartImageSize = 4698;
inline constexpr uint32_t kChartImageWords = kChartImageSize / 2;

namespace chartimage {
inline constexpr uint32_t kFormatWord = 0;
inline constexpr uint32_t kTypeWord = 2;
inline constexpr uint32_t kAxis[3] = {8, 260, 512};  // value, second value, category
inline constexpr uint32_t kAxisSize = 252;
inline constexpr uint32_t kBox = 1016;
inline constexpr uint32_t kText[5] = {1054, 1196, 1338, 1622, 1764};  // 1480 is an unused slot
inline constexpr uint32_t kTextSize = 142;
inline constexpr uint32_t kExtraWords = 1914;  // three words
inline constexpr uint32_t kPlot = 1952;
inline constexpr uint32_t kLegend = 1994;
inline constexpr uint32_t kPie = 2110;
inline constexpr uint32_t kView = 2196;
inline constexpr uint32_t kFrame = 2206;
inline constexpr uint32_t kWalls = 2230;
inline constexpr uint32_t kProjection = 2298;
inline constexpr uint32_t kMisc = 2394;
inline constexpr uint32_t kMarkerFont = 2402;
inline constexpr uint32_t kSeriesMarker = 2458;  // 4 bytes per series
inline constexpr uint32_t kSeriesFill = 2522;    // 20 bytes per series
inline constexpr uint32_t kSeriesLine = 2842;    // 8 bytes per series
inline constexpr uint32_t kSeriesShades = 2970;  // 100 bytes per series
inline constexpr uint32_t kSeriesWords = 4570;   // 6 bytes per series
inline constexpr uint32_t kSeriesLast = 4666;    // 2 bytes per series
inline constexpr uint32_t kFillSize = 20;
inline constexpr uint32_t kFontSize = 48;
}  // namespace chartimage

static_assert(chartimage::kSeriesLast + 16 * 2 == kChartImageSize);

// Fills `area` (4698 bytes) with the default chart image.
void BuildChartDefaults(uint8_t* area);
