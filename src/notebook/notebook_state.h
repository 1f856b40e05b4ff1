// The notebook part of the working record: what the open scan finds ahead
// of the first sheet and every later section reads (file type, where the
// style records start, font attributes, custom number formats, the graphs),
// kept for the whole document.
#pragma once

#include <cstdint>

#include "qpwfilter/filter.h"

// A custom number format as the cell output needs it: the display type,
// precision (decimal places, or the packed order of date fields) and flags.
struct NumFormat {
  uint16_t FormatId;
  uint16_t DisplayType;  // FMT_GENERAL, or FMT_CURRENCY $, FMT_PERCENT %, FMT_EXPONENTIAL E, FMT_CUSTOM date/time
  uint16_t Precision;
  uint16_t Pad;
  uint32_t DisplayFlags;
};
static_assert(sizeof(NumFormat) == 12);

inline constexpr uint16_t kNumFormatMax = 16;
inline constexpr uint16_t kFieldOrderCount = 25;
inline constexpr int kMaxFonts = 128;

struct NotebookState {
  uint32_t* GraphTable;  // header offsets of the graph-name records
  void* GraphTableHandle;
  uint16_t GraphTableCapacity;
  uint16_t FileTypeId;

  uint32_t StyleRecStart;  // header offset of the first style record, 0 for none
  uint16_t FontCount;
  uint16_t FontTable[kMaxFonts];  // attribute bits of each font record
  uint16_t NumFormatCount;
  NumFormat NumFormats[kNumFormatMax];
  uint16_t FieldOrderTable[kFieldOrderCount];
};
