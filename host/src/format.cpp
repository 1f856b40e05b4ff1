// The texts of a cell: what the notebook shows (DisplayText) and the plain
// value (RawText), both written from the description of the cell's format
// (number_format.cpp) and its value.
//
// Choices a reader should know:
// - General shows integers plainly and other numbers with up to 10
//   significant digits, switching to 1.5E+12 style for very large or small
//   magnitudes, as a spreadsheet column does.
// - Dates count days from the date base the module sent (serial 0 is the
//   day whose Julian day number is the base: 30 December 1899); a value
//   whose date falls outside the years 1..9999 is shown as a general number.
// - Values that are not numbers (NaN, infinities) show as ERR, as does a
//   percentage too large to show.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "format_memo.h"
#include "number_text.h"
#include "qpwhost/format.h"
#include "qpwhost/host.h"

namespace qpwhost {

namespace {

using detail::AppendFixed;
using detail::AppendGeneral;
using detail::AppendInt;
using detail::AppendPrinted;
using detail::AppendTwoDigits;

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

// Room for any displayed text of a number: the longest, a date with every
// field spelled out or a fixed number with separators, is under 80 bytes.
constexpr size_t kTextRoom = 128;

constexpr int64_t kFirstJdn = 1721426;  // 1 January 0001
constexpr int64_t kLastJdn = 5373484;   // 31 December 9999

// A fixed or scientific number with its currency sign, percent sign and
// parentheses.
void AppendNumber(std::string& out, double v, const NumberFormat& f) {
  const double x = f.percent ? v * 100.0 : v;
  if (!std::isfinite(x)) {  // a value too large to show as a percentage
    out = "ERR";
    return;
  }
  const size_t from = out.size();
  if (f.currency) out += '$';
  const double shown = f.parentheses ? std::fabs(x) : x;
  if (f.kind == NumberKind::Scientific) {
    const size_t digits = out.size();
    AppendPrinted(out, shown, std::chars_format::scientific, f.decimals);
    const size_t e = out.find('e', digits);
    if (e != std::string::npos) out[e] = 'E';
  } else {
    AppendFixed(out, shown, f.decimals, f.thousands);
  }
  if (f.percent) out += '%';
  if (f.parentheses && x < 0 && detail::HasNonZeroDigit(out.data() + from, out.data() + out.size())) {
    out.insert(from, 1, '(');
    out += ')';
  }
}

// AppendNumber at `out`, which has kTextRoom bytes; its end, or null with
// nothing written where the digits must go the long way (AppendNumber).
char* WriteNumber(char* out, double v, const NumberFormat& f) {
  const double x = f.percent ? v * 100.0 : v;
  if (!std::isfinite(x)) return std::copy_n("ERR", 3, out);  // a value too large to show as a percentage
  // A place is kept for the opening parenthesis, which depends on the digits.
  char* const start = out + 1;
  char* p = start;
  if (f.currency) *p++ = '$';
  const double shown = f.parentheses ? std::fabs(x) : x;
  if (f.kind == NumberKind::Scientific) {
    const auto r = std::to_chars(p, out + kTextRoom - 2, shown, std::chars_format::scientific, f.decimals);
    if (r.ec != std::errc()) return nullptr;
    std::replace(p, r.ptr, 'e', 'E');
    p = r.ptr;
  } else {
    p = detail::WriteFixed(p, shown, f.decimals, f.thousands);
    if (p == nullptr) return nullptr;
  }
  if (f.percent) *p++ = '%';
  if (f.parentheses && x < 0 && detail::HasNonZeroDigit(start, p)) {
    *out = '(';
    *p++ = ')';
    return p;
  }
  // No parenthesis: the text moves to the front.
  return std::copy(start, p, out);
}

// ---- Dates ------------------------------------------------------------------

struct CivilDate {
  int year, month, day, weekday;  // weekday 0 = Sunday
};

CivilDate FromJdn(int64_t jdn) {
  // Gregorian calendar from a Julian day number (Richards' algorithm).
  const int64_t f = jdn + 1401 + (((4 * jdn + 274277) / 146097) * 3) / 4 - 38;
  const int64_t e = 4 * f + 3;
  const int64_t g = (e % 1461) / 4;
  const int64_t h = 5 * g + 2;
  CivilDate d{};
  d.day = static_cast<int>((h % 153) / 5 + 1);
  d.month = static_cast<int>((h / 153 + 2) % 12 + 1);
  d.year = static_cast<int>(e / 1461 - 4716 + (12 + 2 - d.month) / 12);
  d.weekday = static_cast<int>((jdn + 1) % 7);
  return d;
}

// A serial split into a day and the seconds of that day (rounded).
struct Moment {
  CivilDate date;
  int seconds;
};

bool ToMoment(double v, uint32_t dateBase, Moment& m) {
  if (!std::isfinite(v)) return false;
  double day = std::floor(v);
  double secs = std::round((v - day) * 86400.0);
  if (secs >= 86400.0) {
    day += 1;
    secs = 0;
  }
  const double jdn = static_cast<double>(dateBase) + day;
  if (jdn < static_cast<double>(kFirstJdn) || jdn > static_cast<double>(kLastJdn)) return false;
  m.date = FromJdn(static_cast<int64_t>(jdn));
  m.seconds = static_cast<int>(secs);
  return true;
}

char* PutTwoDigits(char* out, int v) {
  *out++ = static_cast<char>('0' + v / 10 % 10);
  *out++ = static_cast<char>('0' + v % 10);
  return out;
}

char* PutName(char* out, const char* name, size_t size) { return std::copy_n(name, size, out); }
char* PutName(char* out, const char* name) { return PutName(out, name, std::strlen(name)); }

char* PutClock(char* out, int seconds, const ClockFormat& clock) {
  int hour = seconds / 3600;
  const int minute = seconds / 60 % 60, second = seconds % 60;
  const char* marker = hour < 12 ? " AM" : " PM";
  if (clock.twelveHour) {
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  out = PutTwoDigits(out, hour);
  if (clock.minutes) {
    *out++ = ':';
    out = PutTwoDigits(out, minute);
  }
  if (clock.seconds) {
    *out++ = ':';
    out = PutTwoDigits(out, second);
  }
  if (clock.twelveHour) out = PutName(out, marker, 3);
  return out;
}

char* PutPart(char* out, DatePart part, const Moment& m, const ClockFormat& clock) {
  const CivilDate& d = m.date;
  switch (part) {
    case DatePart::WeekdayShort: return PutName(out, kWeekdayNames[d.weekday], 3);
    case DatePart::WeekdayLong: return PutName(out, kWeekdayNames[d.weekday]);
    case DatePart::MonthNumber: return PutTwoDigits(out, d.month);
    case DatePart::MonthShort: return PutName(out, kMonthNames[d.month - 1], 3);
    case DatePart::MonthLong: return PutName(out, kMonthNames[d.month - 1]);
    case DatePart::DayPadded: return PutTwoDigits(out, d.day);
    case DatePart::Day: return d.day < 10 ? (*out = static_cast<char>('0' + d.day), out + 1) : PutTwoDigits(out, d.day);
    case DatePart::YearShort: return PutTwoDigits(out, d.year % 100);
    case DatePart::YearLong: return PutTwoDigits(PutTwoDigits(out, d.year / 100), d.year % 100);  // years 1..9999: "%04d"
    case DatePart::Time: return PutClock(out, m.seconds, clock);
  }
  return out;
}

const char* SeparatorText(PartSeparator s) {
  switch (s) {
    case PartSeparator::None: return "";
    case PartSeparator::Dot: return ".";
    case PartSeparator::Slash: return "/";
    case PartSeparator::Dash: return "-";
    case PartSeparator::Space: return " ";
    case PartSeparator::CommaSpace: return ", ";
  }
  return "";
}

// The fields of a date or time at `out` (kTextRoom bytes); returns the end.
char* WriteDateTime(char* out, const Moment& m, const NumberFormat& f) {
  for (const DateField& field : f.Fields()) {
    out = PutName(out, SeparatorText(field.before));
    out = PutPart(out, field.part, m, f.clock);
  }
  return out;
}

bool ValueOf(const Cell& c, double& v) {
  if (c.type == CellType::Integer) {
    v = c.integer;
    return true;
  }
  if (c.type == CellType::Number) {
    v = c.number;
    return true;
  }
  return false;
}

// The texts and the moment with the format's description from `describe`
// (DescribeFormat itself, or a document's memo of the formats it met).
template <typename Describe>
void DisplayTextWith(const Cell& c, uint32_t dateBase, std::string& out, Describe describe) {
  if (c.type == CellType::Label) {
    out = c.text;
    return;
  }
  double v = 0;
  if (!ValueOf(c, v)) {
    out.clear();
    return;
  }
  if (!std::isfinite(v)) {
    out = "ERR";
    return;
  }
  // The text is put together in a buffer and given to `out` in one go.
  const NumberFormat& f = describe(c.format);
  char buf[kTextRoom];
  char* end = buf;
  switch (f.kind) {
    case NumberKind::General:
      if (c.type == CellType::Integer)
        end = detail::WriteGeneral(buf, c.integer);  // what the general format shows of a whole number: its digits
      else
        end = detail::WriteGeneral(buf, v);
      break;
    case NumberKind::Fixed:
    case NumberKind::Scientific:
      end = WriteNumber(buf, v, f);
      if (end == nullptr) {
        out.clear();
        return AppendNumber(out, v, f);
      }
      break;
    case NumberKind::DateTime: {
      Moment m{};
      end = ToMoment(v, dateBase, m) ? WriteDateTime(buf, m, f) : detail::WriteGeneral(buf, v);
      break;
    }
  }
  out.assign(buf, end);
}

template <typename Describe>
CellMoment MomentWith(const Cell& c, uint32_t dateBase, Describe describe) {
  CellMoment out;
  double v = 0;
  if (!ValueOf(c, v)) return out;
  const SerialKind serial = describe(c.format).serial;
  Moment m{};
  if (serial == SerialKind::None || !ToMoment(v, dateBase, m)) return out;
  // A date format shows the time of day of a serial that has one.
  if (serial == SerialKind::Time) out.kind = MomentKind::Time;
  else if (serial == SerialKind::DateAndTime || m.seconds != 0) out.kind = MomentKind::DateTime;
  else out.kind = MomentKind::Date;
  if (out.kind != MomentKind::Time) {
    out.year = static_cast<int16_t>(m.date.year);
    out.month = static_cast<uint8_t>(m.date.month);
    out.day = static_cast<uint8_t>(m.date.day);
  }
  if (out.kind != MomentKind::Date) {
    out.hour = static_cast<uint8_t>(m.seconds / 3600);
    out.minute = static_cast<uint8_t>(m.seconds / 60 % 60);
    out.second = static_cast<uint8_t>(m.seconds % 60);
  }
  return out;
}

template <typename Describe>
void RawTextWith(const Cell& c, uint32_t dateBase, std::string& out, Describe describe) {
  out.clear();
  if (c.type == CellType::Label) {
    out = c.text;
    return;
  }
  if (c.type == CellType::Empty) return;
  const CellMoment m = MomentWith(c, dateBase, describe);
  if (m.kind == MomentKind::None) {
    if (c.type == CellType::Integer) return AppendInt(out, c.integer);
    if (!std::isfinite(c.number)) {
      out = std::isnan(c.number) ? "nan" : (c.number > 0 ? "inf" : "-inf");
      return;
    }
    return detail::AppendShortest(out, c.number);
  }
  // ISO 8601; years 1..9999 take four digits, as "%04d-%02d-%02d".
  if (m.kind != MomentKind::Time) {
    AppendTwoDigits(out, m.year / 100);
    AppendTwoDigits(out, m.year % 100);
    out += '-';
    AppendTwoDigits(out, m.month);
    out += '-';
    AppendTwoDigits(out, m.day);
  }
  if (m.kind == MomentKind::DateTime) out += 'T';
  if (m.kind != MomentKind::Date) {
    AppendTwoDigits(out, m.hour);
    out += ':';
    AppendTwoDigits(out, m.minute);
    out += ':';
    AppendTwoDigits(out, m.second);
  }
}

}  // namespace

void DisplayText(const Cell& c, uint32_t dateBase, std::string& out) { DisplayTextWith(c, dateBase, out, DescribeFormat); }
void RawText(const Cell& c, uint32_t dateBase, std::string& out) { RawTextWith(c, dateBase, out, DescribeFormat); }
CellMoment MomentOf(const Cell& c, uint32_t dateBase) { return MomentWith(c, dateBase, DescribeFormat); }

void detail::DisplayText(const Cell& c, uint32_t dateBase, FormatMemo& formats, std::string& out) {
  DisplayTextWith(c, dateBase, out, [&formats](const CellFormat& f) -> const NumberFormat& { return formats.Of(f); });
}
void detail::RawText(const Cell& c, uint32_t dateBase, FormatMemo& formats, std::string& out) {
  RawTextWith(c, dateBase, out, [&formats](const CellFormat& f) -> const NumberFormat& { return formats.Of(f); });
}

std::string DisplayText(const Cell& c, uint32_t dateBase) {
  std::string out;
  DisplayText(c, dateBase, out);
  return out;
}

std::string RawText(const Cell& c, uint32_t dateBase) {
  std::string out;
  RawText(c, dateBase, out);
  return out;
}

const char* FormatKindName(uint16_t kind) {
  switch (kind) {
    case FMT_GENERAL: return "general";
    case FMT_CURRENCY: return "currency";
    case FMT_PERCENT: return "percent";
    case FMT_EXPONENTIAL: return "exponential";
    case FMT_NUMERIC: return "fixed";
    case FMT_CUSTOM: return "custom";
    case FMT_DATE: return "date";
    case FMT_TIME: return "time";
    default: return "unknown";
  }
}

const char* AlignName(uint16_t align) {
  switch (align) {
    case ALIGN_RIGHT: return "right";
    case ALIGN_CENTRE: return "centre";
    default: return "left";
  }
}

}  // namespace qpwhost
