// A custom number format as the cell output needs it: the display type,
// precision (decimal places, or the packed order of date fields) and flags.
#pragma once

#include <cstdint>

struct NumFormat {
  uint16_t FormatId;
  uint16_t DisplayType;  // 0, 1 $, 2 %, 3 E, 5 date/time
  uint16_t Precision;
  uint16_t Pad;
  uint32_t DisplayFlags;
};
static_assert(sizeof(NumFormat) == 12);

inline constexpr uint16_t kNumFormatMax = 16;
inline constexpr uint16_t kFieldOrderCount = 25;
