// The bits of CellFormat::flags (the module's FmtFlags) that say how a
// number, date or time is shown.  The displayed text and the XLSX format
// codes are both made from them.
#pragma once

#include <cstdint>

namespace qpwhost::fmtflags {

inline constexpr uint32_t kThousands = 0x8;
inline constexpr uint32_t kMonthNumberA = 0x100;
inline constexpr uint32_t kDashDate = 0x200;
inline constexpr uint32_t kDotDate = 0x400;
inline constexpr uint32_t kMonthFull = 0x1000;
inline constexpr uint32_t kMonthShort = 0x2000;
inline constexpr uint32_t kMonthNumber = 0x4000;
inline constexpr uint32_t kYearLong = 0x8000;
inline constexpr uint32_t kMinutes = 0x20000;
inline constexpr uint32_t kSeconds = 0x40000;
inline constexpr uint32_t kAmPm = 0x80000;
inline constexpr uint32_t kWeekdayLong = 0x400000;
inline constexpr uint32_t kWeekdayShort = 0x800000;

}  // namespace qpwhost::fmtflags
