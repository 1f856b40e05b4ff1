// The bits of CellFormat::flags under the names this header has always
// given them, for callers that use them; the values are the module's own
// (FMT_FLAG_* in qpwfilter/filter.h), defined once there.
#pragma once

#include <cstdint>

#include "qpwfilter/filter.h"

namespace qpwhost::fmtflags {

inline constexpr uint32_t kThousands = FMT_FLAG_THOUSANDS;
inline constexpr uint32_t kMonthNumberA = FMT_FLAG_MONTH_NUMBER;
inline constexpr uint32_t kDashDate = FMT_FLAG_DASHES;
inline constexpr uint32_t kDotDate = FMT_FLAG_DOTS;
inline constexpr uint32_t kMonthFull = FMT_FLAG_MONTH_FULL;
inline constexpr uint32_t kMonthShort = FMT_FLAG_MONTH_SHORT;
inline constexpr uint32_t kMonthNumber = FMT_FLAG_MONTH_DIGITS;
inline constexpr uint32_t kYearLong = FMT_FLAG_YEAR_LONG;
inline constexpr uint32_t kMinutes = FMT_FLAG_MINUTES;
inline constexpr uint32_t kSeconds = FMT_FLAG_SECONDS;
inline constexpr uint32_t kAmPm = FMT_FLAG_AMPM;
inline constexpr uint32_t kWeekdayLong = FMT_FLAG_WEEKDAY_LONG;
inline constexpr uint32_t kWeekdayShort = FMT_FLAG_WEEKDAY_SHORT;

}  // namespace qpwhost::fmtflags
