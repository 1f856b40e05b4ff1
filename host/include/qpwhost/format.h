// qpwhost number formats: the format fields the module sends with a cell
// (FmtKind, FmtDetail, FmtFlags) decoded once into a description of what
// the notebook shows.  The displayed text (DisplayText), the plain value
// text (RawText) and the spreadsheet format code (XlsxFormatCode) are all
// made from this description, so they read a format the same way.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "qpwhost/host.h"

// What this header declares is the library's interface: exported from
// libqpwhost.so, whose other symbols are hidden.
#pragma GCC visibility push(default)
namespace qpwhost {

enum class NumberKind : uint8_t {
  General,     // integers plainly, other numbers with up to 10 significant digits
  Fixed,       // `decimals` places
  Scientific,  // one digit, `decimals` places and an exponent: 1.23E+04
  DateTime,    // the fields of a serial date and time
};

// One field of a date or time pattern.
enum class DatePart : uint8_t {
  WeekdayShort,  // Sun
  WeekdayLong,   // Sunday
  MonthNumber,   // 01
  MonthShort,    // Jan
  MonthLong,     // January
  DayPadded,     // 01
  Day,           // 1
  YearShort,     // 95
  YearLong,      // 1995
  Time,          // the time of day, as NumberFormat::clock says
};

// What stands between a field and the one before it.
enum class PartSeparator : uint8_t {
  None,        // the first field
  Dot,         // "."
  Slash,       // "/"
  Dash,        // "-"
  Space,       // " "
  CommaSpace,  // ", "
};

struct DateField {
  DatePart part = DatePart::Day;
  PartSeparator before = PartSeparator::None;
};

// The time-of-day field: two-digit hours, then minutes and seconds as far
// as the format goes; a 12-hour clock adds " AM" or " PM".
struct ClockFormat {
  bool minutes = false;
  bool seconds = false;
  bool twelveHour = false;
};

// How the plain value text reads a value whose format is a date or time
// kind, whatever fields the format shows.
enum class SerialKind : uint8_t {
  None,         // not a date or time: a number
  Date,         // a date, with its time of day when it has one
  Time,         // a time of day alone
  DateAndTime,  // a date and its time of day, shown also at midnight
};

struct NumberFormat {
  NumberKind kind = NumberKind::General;
  // Fixed and Scientific.
  uint8_t decimals = 0;      // 0..15
  bool thousands = false;    // Fixed: separators in the integer digits
  bool currency = false;     // "$" before the digits
  bool percent = false;      // the value times 100, "%" after the digits
  bool parentheses = false;  // negatives in parentheses instead of a minus sign
  // DateTime: the fields in the order shown, each with its separator.
  std::array<DateField, 5> fields{};
  uint8_t fieldCount = 0;
  ClockFormat clock;
  SerialKind serial = SerialKind::None;

  std::span<const DateField> Fields() const { return {fields.data(), fieldCount}; }
};

// The description of a cell's format fields.  A custom number format
// without "$", "%" or "E" arrives as the general kind with its decimals
// and is Fixed; a date or time format that names no field shows as
// General (its serial kind still says it is a date or time).
NumberFormat DescribeFormat(const CellFormat&);

// What a cell with a date or time format holds, as the calendar reads it:
// the form RawText writes it in and its fields.  Python's dates and times
// are made from it, so they are the plain text's, field for field.
enum class MomentKind : uint8_t {
  None,      // no date or time: another format, or a value that is not finite
             // or whose date falls outside the years 1 to 9999 (a number)
  Date,      // a date at midnight, in a format of SerialKind::Date
  DateTime,  // a date and its time of day
  Time,      // a time of day alone (SerialKind::Time)
};

struct CellMoment {
  MomentKind kind = MomentKind::None;
  int16_t year = 0;               // Date, DateTime: 1..9999
  uint8_t month = 0, day = 0;     // Date, DateTime: 1..12, 1..31
  uint8_t hour = 0, minute = 0, second = 0;  // DateTime, Time: the serial's fraction of a day, to the second
};

// The moment of a number or integer cell, its format read by
// DescribeFormat; `dateBase` is the Julian day number of serial 0.
CellMoment MomentOf(const Cell&, uint32_t dateBase);

// The XLSX number format code of a description: "General", "0.00",
// "#,##0", "$#,##0.00;($#,##0.00)", "0.0%", "0.000E+00", "dd-mmm-yy",
// "hh:mm AM/PM", "dddd, mmmm d, yyyy", "dd\.mm\.yy", ...
std::string XlsxFormatCode(const NumberFormat&);

// The names qpwview's JSON, the Python package and the browser page give a
// cell's format kind ("general", "currency", "percent", "exponential",
// "fixed", "custom", "date", "time"; "unknown" for any other) and its
// alignment ("left", "right", "centre"; "left" for any other).
const char* FormatKindName(uint16_t kind);
const char* AlignName(uint16_t align);

}  // namespace qpwhost

#pragma GCC visibility pop
