// The formatting engine: the text a cell shows in the notebook, made from
// its value and the number-format fields the module sent (FmtKind,
// FmtDetail, FmtFlags), and the plain value text for exports.
//
// Choices a reader should know:
// - General shows integers plainly and other numbers with up to 10
//   significant digits, switching to 1.5E+12 style for very large or small
//   magnitudes, as a spreadsheet column does.
// - Currency writes "$", thousands separators when FmtFlags has 0x8 (the
//   built-in currency formats always do) and negatives in parentheses:
//   ($1,234.50).  Fixed, comma and percent formats write negatives with a
//   minus sign.
// - Dates count days from the date base the module sent (serial 0 is the
//   day whose Julian day number is the base: 30 December 1899); a value
//   whose date falls outside the years 1..9999 is shown as a general number.
// - Values that are not numbers (NaN, infinities) show as ERR.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qpwhost/host.h"

namespace qpwhost {

namespace {

// FmtFlags bits of date and time formats.
constexpr uint32_t kThousands = 0x8;
constexpr uint32_t kMonthNumberA = 0x100;
constexpr uint32_t kDashDate = 0x200;
constexpr uint32_t kDotDate = 0x400;
constexpr uint32_t kMonthFull = 0x1000;
constexpr uint32_t kMonthShort = 0x2000;
constexpr uint32_t kMonthNumber = 0x4000;
constexpr uint32_t kYearLong = 0x8000;
constexpr uint32_t kMinutes = 0x20000;
constexpr uint32_t kSeconds = 0x40000;
constexpr uint32_t kAmPm = 0x80000;
constexpr uint32_t kWeekdayLong = 0x400000;
constexpr uint32_t kWeekdayShort = 0x800000;

constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

constexpr int64_t kFirstJdn = 1721426;  // 1 January 0001
constexpr int64_t kLastJdn = 5373484;   // 31 December 9999

std::string Printf(const char* fmt, int decimals, double v) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, fmt, decimals, v);
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(std::min<int>(n, sizeof buf - 1)));
}

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// Insert thousands separators into the integer digits of a plain decimal text.
std::string Group(const std::string& digits) {
  size_t start = digits[0] == '-' ? 1 : 0;
  size_t end = digits.find('.');
  if (end == std::string::npos) end = digits.size();
  std::string out = digits.substr(0, start);
  for (size_t i = start; i < end; ++i) {
    out += digits[i];
    const size_t left = end - i - 1;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out + digits.substr(end);
}

// A rounded fixed text never shows "-0.00".
std::string DropNegativeZero(std::string s) {
  if (!s.empty() && s[0] == '-' && s.find_first_of("123456789") == std::string::npos) s.erase(0, 1);
  return s;
}

int Decimals(uint16_t detail) { return detail > 15 ? 15 : detail; }

// Rounds half away from zero on the shortest decimal text of v, as a
// spreadsheet shows 0.125 with two decimals as 0.13 (printf rounds the
// binary value, which gives 0.12).
std::string RoundedFixed(double v, int decimals) {
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
  if (!std::isfinite(v) || r.ec != std::errc()) return Printf("%.*f", decimals, v);
  const std::string text(buf, r.ptr);
  const size_t dot = text.find('.');
  std::string digits = text.substr(0, dot);
  std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  const auto places = static_cast<size_t>(decimals);
  const bool up = fraction.size() > places && fraction[places] >= '5';
  fraction.resize(places, '0');
  digits += fraction;
  if (up) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i - 1];
  }
  std::string out = v < 0 ? "-" : "";
  out += digits.substr(0, digits.size() - places);
  if (places > 0) out += "." + digits.substr(digits.size() - places);
  return out;
}

std::string Fixed(double v, int decimals, bool thousands) {
  std::string s = DropNegativeZero(RoundedFixed(v, decimals));
  return thousands ? Group(s) : s;
}

std::string General(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e10) return DropNegativeZero(Printf("%.*f", 0, v));
  std::string s = Printf("%.*g", 10, v);
  const size_t e = s.find('e');
  if (e != std::string::npos) s[e] = 'E';
  return s;
}

std::string Currency(double v, int decimals, bool thousands) {
  const std::string body = Fixed(std::fabs(v), decimals, thousands);
  const bool negative = v < 0 && body.find_first_of("123456789") != std::string::npos;
  return negative ? "($" + body + ")" : "$" + body;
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

struct Field {
  int position;  // 1..5 in the format's order
  std::string text;
  bool isTime;
};

std::string TimeText(int seconds, uint32_t flags) {
  int hour = seconds / 3600;
  const int minute = seconds / 60 % 60, second = seconds % 60;
  const bool ampm = (flags & kAmPm) != 0;
  const char* marker = hour < 12 ? " AM" : " PM";
  if (ampm) {
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::string s = TwoDigits(hour);
  if (flags & (kMinutes | kSeconds)) s += ":" + TwoDigits(minute);
  if (flags & kSeconds) s += ":" + TwoDigits(second);
  if (ampm) s += marker;
  return s;
}

// Renders the fields a date or time format names, in the order packed in
// `order` (3 bits per field: weekday, month, day, year, hour).
std::string DateTimeText(const Moment& m, uint16_t order, uint32_t flags) {
  auto pos = [&](int group) { return static_cast<int>((order >> (3 * group)) & 7u); };
  std::vector<Field> fields;
  const CivilDate& d = m.date;
  if (pos(0) != 0) {
    std::string w = kWeekdayNames[d.weekday];
    fields.push_back({pos(0), (flags & kWeekdayLong) ? w : w.substr(0, 3), false});
  }
  if (pos(1) != 0) {
    std::string t;
    if (flags & kMonthFull)
      t = kMonthNames[d.month - 1];
    else if (flags & kMonthShort)
      t = std::string(kMonthNames[d.month - 1]).substr(0, 3);
    else
      t = TwoDigits(d.month);
    fields.push_back({pos(1), t, false});
  }
  if (pos(2) != 0) fields.push_back({pos(2), (flags & kMonthFull) ? std::to_string(d.day) : TwoDigits(d.day), false});
  if (pos(3) != 0) {
    char y[16];
    if (flags & kYearLong)
      std::snprintf(y, sizeof y, "%04d", d.year);
    else
      std::snprintf(y, sizeof y, "%02d", d.year % 100);
    fields.push_back({pos(3), y, false});
  }
  if (pos(4) != 0 || (flags & (kMinutes | kSeconds)))
    fields.push_back({pos(4) != 0 ? pos(4) : 6, TimeText(m.seconds, flags), true});
  std::stable_sort(fields.begin(), fields.end(),
                   [](const Field& a, const Field& b) { return a.position < b.position; });

  // Separators between date fields: "." when the format says so, "/"
  // between numeric months, "-" in the built-in month-name formats, and
  // words (blanks and commas) when names are spelled out.
  const bool words = (flags & (kMonthFull | kWeekdayLong | kWeekdayShort)) != 0 && !(flags & kDotDate);
  const char* sep = (flags & kDotDate)                             ? "."
                    : (flags & (kMonthNumber | kMonthNumberA))     ? "/"
                    : (flags & kDashDate) || !words                ? "-"
                                                                   : " ";
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      const Field& prev = fields[i - 1];
      const Field& cur = fields[i];
      if (prev.isTime || cur.isTime)
        out += " ";
      else if (words && (flags & kWeekdayLong) && prev.position == pos(0) && pos(0) != 0)
        out += ", ";
      else if (words && cur.position == pos(3) && pos(3) != 0 && prev.position == pos(2))
        out += ", ";
      else
        out += sep;
    }
    out += fields[i].text;
  }
  return out;
}

bool IsDateTime(uint16_t kind) { return kind == FMT_CUSTOM || kind == FMT_DATE || kind == FMT_TIME; }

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

// The shortest text that reads back as the same double: plain digits for
// everyday magnitudes, an exponent for the very large and very small.
std::string Shortest(double v) {
  char buf[512];
  const double a = std::fabs(v);
  const bool plain = a == 0 || (a >= 1e-6 && a < 1e16);
  const auto r = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                       : std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string DisplayText(const Cell& c, uint32_t dateBase) {
  if (c.type == CellType::Label) return c.text;
  double v = 0;
  if (!ValueOf(c, v)) return {};
  if (!std::isfinite(v)) return "ERR";
  const CellFormat& f = c.format;
  const int dec = Decimals(f.detail);
  const bool thousands = (f.flags & kThousands) != 0;
  switch (f.kind) {
    case FMT_GENERAL:
      // A custom number format without "$", "%" or "E" arrives as kind 0
      // with its decimals; the built-in general format has none of these.
      if (f.detail != 0 || thousands) return Fixed(v, dec, thousands);
      return General(v);
    case FMT_CURRENCY: return Currency(v, dec, thousands);
    case FMT_PERCENT: return Fixed(v * 100.0, dec, thousands) + "%";
    case FMT_EXPONENTIAL: return Printf("%.*E", dec, v);
    case FMT_NUMERIC: return Fixed(v, dec, thousands);
    case FMT_CUSTOM:
    case FMT_DATE:
    case FMT_TIME: {
      Moment m{};
      if (!ToMoment(v, dateBase, m)) return General(v);
      uint16_t order = f.detail;
      if (f.kind == FMT_TIME) order = static_cast<uint16_t>(order & 0x7000u);  // a time shows no date fields
      if (order == 0 && !(f.flags & (kMinutes | kSeconds))) return General(v);
      return DateTimeText(m, order, f.flags);
    }
    default: return General(v);
  }
}

std::string RawText(const Cell& c, uint32_t dateBase) {
  if (c.type == CellType::Label) return c.text;
  if (c.type == CellType::Empty) return {};
  if (c.type == CellType::Integer && !IsDateTime(c.format.kind)) return std::to_string(c.integer);
  double v = 0;
  ValueOf(c, v);
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
  Moment m{};
  if (!IsDateTime(c.format.kind) || !ToMoment(v, dateBase, m)) {
    return c.type == CellType::Integer ? std::to_string(c.integer) : Shortest(v);
  }
  const uint16_t order = c.format.detail;
  const bool hasDate = c.format.kind != FMT_TIME && (order & 0x0FFFu) != 0;
  // Time fields in the format make a time or date-time; a date format whose
  // value carries a fraction of a day keeps it as a date-time.
  const bool formatTime =
      c.format.kind == FMT_TIME || (order & 0x7000u) != 0 || (c.format.flags & (kMinutes | kSeconds)) != 0;
  char date[32], time[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", m.date.year, m.date.month, m.date.day);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", m.seconds / 3600, m.seconds / 60 % 60, m.seconds % 60);
  if (!hasDate && formatTime) return time;
  if (formatTime || m.seconds != 0) return std::string(date) + "T" + time;
  return date;
}

}  // namespace qpwhost
