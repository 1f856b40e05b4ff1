// What a cell's format fields mean, decoded once: the rules of the
// notebook's number formats live here, and the texts and format codes are
// written from the description (format.cpp for the texts).
//
// - Currency writes "$" and negatives in parentheses: ($1,234.50).  Fixed,
//   comma and percent formats write negatives with a minus sign.
//   Thousands separators come with FMT_FLAG_THOUSANDS (the built-in
//   currency and comma formats always have it).
// - A date or time format packs the order of its fields into FmtDetail, 3
//   bits per field (weekday, month, day, year, hour; 0 leaves a field
//   out), and FmtFlags say how each is written: month as a number, short or
//   full name; year of 2 or 4 digits; minutes, seconds, AM/PM.  A time
//   format shows no date fields.
// - Between date fields: "." when the format says so, "/" between numeric
//   months, "-" in the built-in month-name formats, and words (blanks and
//   commas) when names are spelled out; a blank beside the time.
#include <algorithm>
#include <utility>

#include "qpwhost/format.h"

namespace qpwhost {

namespace {

bool IsDateTime(uint16_t kind) { return kind == FMT_CUSTOM || kind == FMT_DATE || kind == FMT_TIME; }

// The serial kind of a date or time format, from its fields as they are
// stored: date fields make a date, time fields (or a time format) a time.
SerialKind SerialOf(const CellFormat& f) {
  const bool hasDate = f.kind != FMT_TIME && (f.detail & 0x0FFFu) != 0;
  const bool hasTime =
      f.kind == FMT_TIME || (f.detail & 0x7000u) != 0 || (f.flags & (FMT_FLAG_MINUTES | FMT_FLAG_SECONDS)) != 0;
  if (!hasDate && hasTime) return SerialKind::Time;
  return hasTime ? SerialKind::DateAndTime : SerialKind::Date;
}

void DescribeDateTime(const CellFormat& f, NumberFormat& n) {
  uint16_t order = f.detail;
  const uint32_t flags = f.flags;
  if (f.kind == FMT_TIME) order = static_cast<uint16_t>(order & 0x7000u);      // a time shows no date fields
  if (order == 0 && !(flags & (FMT_FLAG_MINUTES | FMT_FLAG_SECONDS))) return;  // no field: General
  n.kind = NumberKind::DateTime;
  auto pos = [&](int group) { return static_cast<int>((order >> (3 * group)) & 7u); };

  struct Placed {
    int position;  // 1..5 in the format's order, 6 for a time the order does not place
    DatePart part;
  };
  Placed placed[5];
  size_t count = 0;
  if (pos(0) != 0)
    placed[count++] = {pos(0), (flags & FMT_FLAG_WEEKDAY_LONG) ? DatePart::WeekdayLong : DatePart::WeekdayShort};
  if (pos(1) != 0)
    placed[count++] = {pos(1), (flags & FMT_FLAG_MONTH_FULL)    ? DatePart::MonthLong
                               : (flags & FMT_FLAG_MONTH_SHORT) ? DatePart::MonthShort
                                                                : DatePart::MonthNumber};
  if (pos(2) != 0) placed[count++] = {pos(2), (flags & FMT_FLAG_MONTH_FULL) ? DatePart::Day : DatePart::DayPadded};
  if (pos(3) != 0) placed[count++] = {pos(3), (flags & FMT_FLAG_YEAR_LONG) ? DatePart::YearLong : DatePart::YearShort};
  if (pos(4) != 0 || (flags & (FMT_FLAG_MINUTES | FMT_FLAG_SECONDS))) {
    placed[count++] = {pos(4) != 0 ? pos(4) : 6, DatePart::Time};
    n.clock = {(flags & (FMT_FLAG_MINUTES | FMT_FLAG_SECONDS)) != 0, (flags & FMT_FLAG_SECONDS) != 0,
               (flags & FMT_FLAG_AMPM) != 0};
  }
  // Stable: fields that claim the same position keep the order above.
  for (size_t i = 1; i < count; ++i)
    for (size_t j = i; j > 0 && placed[j].position < placed[j - 1].position; --j) std::swap(placed[j], placed[j - 1]);

  const bool words =
      (flags & (FMT_FLAG_MONTH_FULL | FMT_FLAG_WEEKDAY_LONG | FMT_FLAG_WEEKDAY_SHORT)) != 0 && !(flags & FMT_FLAG_DOTS);
  const PartSeparator sep = (flags & FMT_FLAG_DOTS)                                     ? PartSeparator::Dot
                            : (flags & (FMT_FLAG_MONTH_DIGITS | FMT_FLAG_MONTH_NUMBER)) ? PartSeparator::Slash
                            : (flags & FMT_FLAG_DASHES) || !words                       ? PartSeparator::Dash
                                                                                        : PartSeparator::Space;
  for (size_t i = 0; i < count; ++i) {
    PartSeparator before = PartSeparator::None;
    if (i > 0) {
      const Placed& prev = placed[i - 1];
      const Placed& cur = placed[i];
      if (prev.part == DatePart::Time || cur.part == DatePart::Time)
        before = PartSeparator::Space;
      else if (words && (flags & FMT_FLAG_WEEKDAY_LONG) && pos(0) != 0 && prev.position == pos(0))
        before = PartSeparator::CommaSpace;  // "Sunday, January 1"
      else if (words && pos(3) != 0 && cur.position == pos(3) && prev.position == pos(2))
        before = PartSeparator::CommaSpace;  // "January 1, 1995"
      else
        before = sep;
    }
    n.fields[i] = {placed[i].part, before};
  }
  n.fieldCount = static_cast<uint8_t>(count);
}

const char* DatePartCode(DatePart p) {
  switch (p) {
    case DatePart::WeekdayShort: return "ddd";
    case DatePart::WeekdayLong: return "dddd";
    case DatePart::MonthNumber: return "mm";
    case DatePart::MonthShort: return "mmm";
    case DatePart::MonthLong: return "mmmm";
    case DatePart::DayPadded: return "dd";
    case DatePart::Day: return "d";
    case DatePart::YearShort: return "yy";
    case DatePart::YearLong: return "yyyy";
    case DatePart::Time: return "hh";
  }
  return "";
}

const char* SeparatorCode(PartSeparator s) {
  switch (s) {
    case PartSeparator::None: return "";
    case PartSeparator::Dot: return "\\.";  // a bare "." would be a decimal point
    case PartSeparator::Slash: return "/";
    case PartSeparator::Dash: return "-";
    case PartSeparator::Space: return " ";
    case PartSeparator::CommaSpace: return ", ";
  }
  return "";
}

}  // namespace

NumberFormat DescribeFormat(const CellFormat& f) {
  NumberFormat n;
  const auto decimals = static_cast<uint8_t>(std::min<uint16_t>(f.detail, 15));
  const bool thousands = (f.flags & FMT_FLAG_THOUSANDS) != 0;
  auto fixed = [&](NumberKind kind) {
    n.kind = kind;
    n.decimals = decimals;
    n.thousands = kind == NumberKind::Fixed && thousands;
  };
  switch (f.kind) {
    case FMT_GENERAL:
      // A custom number format without "$", "%" or "E" arrives as kind 0
      // with its decimals; the built-in general format has none of these.
      if (f.detail != 0 || thousands) fixed(NumberKind::Fixed);
      break;
    case FMT_CURRENCY:
      fixed(NumberKind::Fixed);
      n.currency = true;
      n.parentheses = true;
      break;
    case FMT_PERCENT:
      fixed(NumberKind::Fixed);
      n.percent = true;
      break;
    case FMT_EXPONENTIAL: fixed(NumberKind::Scientific); break;
    case FMT_NUMERIC: fixed(NumberKind::Fixed); break;
    case FMT_CUSTOM:
    case FMT_DATE:
    case FMT_TIME: DescribeDateTime(f, n); break;
    default: break;
  }
  if (IsDateTime(f.kind)) n.serial = SerialOf(f);
  return n;
}

std::string XlsxFormatCode(const NumberFormat& n) {
  std::string code;
  switch (n.kind) {
    case NumberKind::General: return "General";
    case NumberKind::Fixed:
    case NumberKind::Scientific: {
      if (n.currency) code += '$';
      code += n.thousands && n.kind == NumberKind::Fixed ? "#,##0" : "0";
      if (n.decimals > 0) code.append(1, '.').append(n.decimals, '0');
      if (n.kind == NumberKind::Scientific) code += "E+00";
      if (n.percent) code += '%';
      if (n.parentheses) {
        std::string positive = code;
        code.append(";(").append(positive).append(")");
      }
      return code;
    }
    case NumberKind::DateTime:
      for (const DateField& f : n.Fields()) {
        code += SeparatorCode(f.before);
        code += DatePartCode(f.part);
        if (f.part != DatePart::Time) continue;
        if (n.clock.minutes) code += ":mm";
        if (n.clock.seconds) code += ":ss";
        if (n.clock.twelveHour) code += " AM/PM";
      }
      return code;
  }
  return "General";
}

}  // namespace qpwhost
