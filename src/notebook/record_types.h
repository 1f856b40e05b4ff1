// Record types that more than one reader acts on.
#pragma once

#include <cstdint>

inline constexpr uint16_t kRecSheetStart = 202;
inline constexpr uint16_t kRecEndOfData = 0xFFFF;  // a type read past the end of the data

// Records that end the sheets: the chart records that follow the last one.
inline bool IsEndOfSheets(uint16_t type) {
  switch (type) {
    case 401: case 403: case 404: case 405: case 406: case 407: case 409: case 412: case 414:
      return true;
    default:
      return false;
  }
}
