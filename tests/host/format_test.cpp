// The formatting engine: displayed and raw text for every format class,
// the built-in date and time formats, custom formats from their parsed
// fields, and the Windows-1252 label conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "qpwhost/format.h"
#include "qpwhost/host.h"

namespace {

using qpwhost::Cell;
using qpwhost::CellType;

// Julian day number that serial 0 stands for. A serial plus this base gives the Julian day of a
// date, so 2440588 (1 January 1970) is serial 25569 here.
constexpr uint32_t kBase = 2415019;  // serial 0 = 30 December 1899
constexpr double kJan1st1995 = 34700;

// Builds a Number cell with the three format fields the engine picks its output by. The defaults,
// all 0, give the general format.
Cell Num(double v, uint16_t kind = 0, uint16_t detail = 0, uint32_t flags = 0) {
  Cell c;
  c.type = CellType::Number;
  c.number = v;
  c.format.kind = kind;
  c.format.detail = detail;
  c.format.flags = flags;
  return c;
}

// Sets only the integer and leaves `number` at 0, so code that read the wrong member of an Integer
// cell would yield 0 and fail the rows that use this helper.
Cell Int(int32_t v, uint16_t kind = 0, uint16_t detail = 0, uint32_t flags = 0) {
  Cell c = Num(0, kind, detail, flags);
  c.type = CellType::Integer;
  c.integer = v;
  return c;
}

// Field order words: 3 bits per field, weekday, month, day, year, hour.
constexpr uint16_t Order(int weekday, int month, int day, int year, int hour) {
  // A field's value is its place in the written date, counted from 1, and 0 leaves it out.
  // Order(0, 2, 1, 3, 0) is 2<<3 | 1<<6 | 3<<9 = 16 + 64 + 1536 = 0x0650: day, month, year, the
  // same word the D1 row below spells in hex. Nothing is masked, so an argument above 7 would
  // spill into the next field.
  return static_cast<uint16_t>(weekday | month << 3 | day << 6 | year << 9 | hour << 12);
}

// One cell with both texts expected of it. `what` appears only in failure messages; it is worth
// keeping distinct, because the generated tests are named by index and not by this text.
struct Case {
  const char* what;
  Cell cell;
  const char* display;
  const char* raw;
};

class Formatting : public ::testing::TestWithParam<Case> {};

// Both checks are EXPECT, so a wrong displayed text does not hide a wrong raw one. The two differ
// in purpose: the displayed text follows the cell's format, while the raw one keeps the value's
// full precision and uses the format only to tell dates and times from plain numbers.
TEST_P(Formatting, DisplayAndRaw) {
  const Case& c = GetParam();
  EXPECT_EQ(qpwhost::DisplayText(c.cell, kBase), c.display) << c.what;
  EXPECT_EQ(qpwhost::RawText(c.cell, kBase), c.raw) << c.what;
}

// Several rows sit where plain printf rounding would differ: 0.125 is an exact tie at two decimals
// and must give 0.13, not the even 0.12. Others sit on overflow: 1e308 times 100 is infinite,
// hence ERR, while its raw text stays a number. Times are fractions of 86400 seconds: 0.6 is 51840
// seconds, or 14:24:00, and 0.9999999 is 86399.99, which rounds to a full day and wraps to
// 00:00:00. A value that rounds to zero loses its minus sign and its parentheses.
const Case kCases[] = {
    // General
    {"integer cell", Int(42), "42", "42"},
    {"negative integer cell", Int(-2), "-2", "-2"},
    {"fraction", Num(3.5), "3.5", "3.5"},
    {"ten significant digits", Num(1.0 / 3), "0.3333333333", "0.3333333333333333"},
    {"whole number as double", Num(123456789), "123456789", "123456789"},
    {"large magnitude", Num(1234567890123.0), "1.23456789E+12", "1234567890123"},
    {"small magnitude", Num(0.00000012), "1.2E-07", "1.2e-07"},
    {"negative zero", Num(-0.0), "0", "-0"},
    {"sum that does not round trip in ten digits", Num(0.1 + 0.2), "0.3", "0.30000000000000004"},
    // Currency: FmtDetail decimals, flag 8 thousands, negatives in parentheses
    {"currency", Num(1234.5, 1, 2, 8), "$1,234.50", "1234.5"},
    {"negative currency", Num(-1234.5, 1, 2, 8), "($1,234.50)", "-1234.5"},
    {"currency no decimals", Num(1234567, 1, 0, 8), "$1,234,567", "1234567"},
    {"currency rounds halves away from zero", Num(0.125, 1, 2, 8), "$0.13", "0.125"},
    {"rounding carries into a new digit", Num(999.995, 1, 2, 8), "$1,000.00", "999.995"},
    {"negative half rounds away from zero", Num(-2.5, 1, 0, 8), "($3)", "-2.5"},
    {"negative currency rounding to zero", Num(-0.001, 1, 2, 8), "$0.00", "-0.001"},
    {"custom currency without separators", Num(1234.5, 1, 2, 0), "$1234.50", "1234.5"},
    // Percent
    {"percent one decimal", Num(0.125, 2, 1), "12.5%", "0.125"},
    {"percent of an integer cell", Int(3, 2, 0), "300%", "3"},
    {"negative percent", Num(-0.5, 2, 0), "-50%", "-0.5"},
    {"percent too large to show", Num(1e308, 2, 0), "ERR", "1e+308"},
    // Exponential
    {"exponential", Num(12345, 3, 2), "1.23E+04", "12345"},
    {"negative small exponential", Num(-0.00012, 3, 1), "-1.2E-04", "-0.00012"},
    // Fixed and comma
    {"fixed three decimals", Num(3.14159, 4, 3), "3.142", "3.14159"},
    {"fixed no decimals", Num(2.71828, 4, 0), "3", "2.71828"},
    {"comma", Num(1234567.891, 4, 2, 8), "1,234,567.89", "1234567.891"},
    {"negative comma", Num(-1234.4, 4, 0, 8), "-1,234", "-1234.4"},
    {"comma under a thousand", Num(999.5, 4, 1, 8), "999.5", "999.5"},
    {"comma at six digits", Num(123456, 4, 0, 8), "123,456", "123456"},
    {"comma rounding into a new group", Num(-999999.5, 4, 0, 8), "-1,000,000", "-999999.5"},
    {"comma on a huge value", Num(1e20, 4, 1, 8), "100,000,000,000,000,000,000.0", "1e+20"},
    {"currency of ten digits", Num(-1234567890, 1, 2, 8), "($1,234,567,890.00)", "-1234567890"},
    {"fixed negative zero", Num(-0.0001, 4, 2), "0.00", "-0.0001"},
    // Rounding on the value's exact digits when they are few, on its shortest text otherwise
    {"binary fraction rounds half up", Num(1234567.890625, 4, 5), "1234567.89063", "1234567.890625"},
    {"leading zeros of a small binary fraction", Num(std::ldexp(1.0, -20), 4, 6), "0.000001", "9.5367431640625e-07"},
    {"negative binary fraction below the rounding digit", Num(-0.0078125, 4, 3, 8), "-0.008", "-0.0078125"},
    {"whole number past fifteen digits", Num(1e15 + 1, 4, 0, 8), "1,000,000,000,000,001", "1000000000000001"},
    {"integer cell in a fixed format", Int(-32768, 4, 2, 8), "-32,768.00", "-32768"},
    // A custom number format without $, % or E: kind 0 with its decimals
    {"custom N,0.00", Num(1234.5, 0, 2, 8), "1,234.50", "1234.5"},
    // Built-in dates (FmtDetail field order, FmtFlags bits)
    {"D1 day-month-year", Num(kJan1st1995, 6, 0x0650, 0x00212200), "01-Jan-95", "1995-01-01"},
    {"D2 day-month", Num(kJan1st1995 + 44, 6, 0x0050, 0x00202200), "14-Feb", "1995-02-14"},
    {"D3 month-year", Num(kJan1st1995, 6, 0x0408, 0x00012200), "Jan-95", "1995-01-01"},
    {"D4 month/day/year", Num(kJan1st1995 + 364, 6, 0x0688, 0x00214100), "12/31/95", "1995-12-31"},
    {"D5 month/day", Num(kJan1st1995, 6, 0x0088, 0x00204100), "01/01", "1995-01-01"},
    {"date of an integer cell", Int(36526, 6, 0x0688, 0x00214100), "01/01/00", "2000-01-01"},
    {"date with a time of day", Num(kJan1st1995 + 0.5, 6, 0x0650, 0x00212200), "01-Jan-95", "1995-01-01T12:00:00"},
    {"serial 0 is 30 December 1899", Num(0, 6, 0x0688, 0x00214100), "12/30/99", "1899-12-30"},
    {"serial 61 is 1 March 1900", Num(61, 6, 0x0688, 0x00214100), "03/01/00", "1900-03-01"},
    {"negative serial", Num(-1, 6, 0x0688, 0x00214100), "12/29/99", "1899-12-29"},
    {"leap day 2024", Num(45351, 6, 0x0650, 0x00212200), "29-Feb-24", "2024-02-29"},
    {"date beyond year 9999 shows as a number", Num(1e9, 6, 0x0650, 0x00212200), "1000000000", "1000000000"},
    // Built-in times (value is the fraction of the day)
    {"time hh:mm:ss AM/PM", Num(0.6, 7, 0x1000, 0x000C0000), "02:24:00 PM", "14:24:00"},
    {"time hh:mm AM/PM", Num(0.6, 7, 0x1000, 0x000A0000), "02:24 PM", "14:24:00"},
    {"time 24h hh:mm:ss", Num(0.6 + 5.0 / 86400, 7, 0x1000, 0x00040000), "14:24:05", "14:24:05"},
    {"time 24h hh:mm", Num(0.6, 7, 0x1000, 0x00020000), "14:24", "14:24:00"},
    {"midnight on a 12-hour clock", Num(0, 7, 0x1000, 0x000C0000), "12:00:00 AM", "00:00:00"},
    {"noon on a 12-hour clock", Num(0.5, 7, 0x1000, 0x000A0000), "12:00 PM", "12:00:00"},
    {"a second short of midnight rounds up", Num(0.9999999, 7, 0x1000, 0x00040000), "00:00:00", "00:00:00"},
    // Custom date and time formats (kind 5, fields as the parser packs them)
    {"custom Tdd.mm.yy", Num(kJan1st1995, 5, Order(0, 2, 1, 3, 0), 0x200000 + 0x10000 + 0x4000 + 0x400 + 0x100),
     "01.01.95", "1995-01-01"},
    {"custom Tmm/dd/yy", Num(kJan1st1995 + 40, 5, Order(0, 1, 2, 3, 0), 0x200000 + 0x10000 + 0x4000 + 0x100),
     "02/10/95", "1995-02-10"},
    {"custom Tdd-mon-yyyy", Num(kJan1st1995, 5, Order(0, 2, 1, 3, 0), 0x200000 + 0x8000 + 0x2000 + 0x800),
     "01-Jan-1995", "1995-01-01"},
    {"custom Tweekday, month d, yyyy",
     Num(kJan1st1995, 5, Order(1, 2, 3, 4, 0), 0x400000 + 0x200000 + 0x8000 + 0x1000 + 0x800),
     "Sunday, January 1, 1995", "1995-01-01"},
    {"custom Twday dd", Num(kJan1st1995 + 1, 5, Order(1, 0, 2, 0, 0), 0x800000 + 0x200000 + 0x800), "Mon 02",
     "1995-01-02"},
    {"custom Thh:mi", Num(kJan1st1995 + 0.25, 5, Order(0, 0, 0, 0, 1), 0x20000), "06:00", "06:00:00"},
    {"custom Thh:mm:ss AMPM", Num(0.75, 5, Order(0, 0, 0, 0, 1), 0x80000 + 0x40000), "06:00:00 PM", "18:00:00"},
    {"custom date then time", Num(kJan1st1995 + 0.25, 5, Order(0, 2, 1, 3, 4), 0x200000 + 0x8000 + 0x4000 + 0x100 + 0x20000),
     "01/01/1995 06:00", "1995-01-01T06:00:00"},
    // Not numbers
    {"NaN", Num(std::numeric_limits<double>::quiet_NaN()), "ERR", "nan"},
    {"infinity", Num(-std::numeric_limits<double>::infinity(), 1, 2, 8), "ERR", "-inf"},
};

// Makes one test per row, numbered by its place in the table, so inserting a row in the middle
// renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(Table, Formatting, ::testing::ValuesIn(kCases));

// The moment a date or time cell holds, as Python's dates take it: which
// form, and the fields, with the day a rounded time of day carries into.
TEST(Formatting, MomentOfADateOrTimeCell) {
  using K = qpwhost::MomentKind;
  // The orders and flags here are those of the D1 date row and the 24-hour hh:mm:ss row in the
  // table above.
  constexpr uint16_t kDate = 6, kDateOrder = 0x0650, kTime = 7, kTimeOrder = 0x1000;
  constexpr uint32_t kDateFlags = 0x00212200, kTimeFlags = 0x00040000;
  // Day, month, year, then the hour in fourth place: a format that shows both a date and a time.
  // That is why its midnight case expects DateTime, where the date-only format at midnight expects
  // Date.
  const uint16_t kDateTimeOrder = Order(0, 2, 1, 3, 4);
  const uint32_t kDateTimeFlags = 0x200000 + 0x8000 + 0x4000 + 0x100 + 0x20000;
  // The text looks like a date on purpose: the cell's type must decide, so the expected kind is
  // None.
  Cell label;
  label.type = CellType::Label;
  label.text = "1995-01-01";
  // Fields that do not apply are expected to be 0: the date part of a Time, and everything for
  // None. A time of day is measured upward from the whole day below, so serial -0.25 is 0.75 past
  // day -1, or 18:00. Serial 0.9999999 past 1 January rounds to 24:00:00, which must carry into 2
  // January and then count as a plain Date. The year 1 rows are neighbouring days, 1721426 and
  // 1721425, on either side of the lower limit.
  const struct {
    const char* what;
    Cell cell;
    K kind;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {"date at midnight", Num(kJan1st1995, kDate, kDateOrder, kDateFlags), K::Date, 1995, 1, 1, 0, 0, 0},
      {"date with a time of day", Num(kJan1st1995 + 0.75, kDate, kDateOrder, kDateFlags), K::DateTime, 1995, 1, 1, 18, 0, 0},
      {"date and time format at midnight", Num(kJan1st1995, 5, kDateTimeOrder, kDateTimeFlags), K::DateTime, 1995, 1, 1, 0, 0, 0},
      {"integer cell", Int(36526, kDate, kDateOrder, kDateFlags), K::Date, 2000, 1, 1, 0, 0, 0},
      {"rounds into the next day", Num(kJan1st1995 + 0.9999999, kDate, kDateOrder, kDateFlags), K::Date, 1995, 1, 2, 0, 0, 0},
      {"time of day alone", Num(kJan1st1995 + 0.6 + 5.0 / 86400, kTime, kTimeOrder, kTimeFlags), K::Time, 0, 0, 0, 14, 24, 5},
      {"time of a negative serial", Num(-0.25, kTime, kTimeOrder, kTimeFlags), K::Time, 0, 0, 0, 18, 0, 0},
      {"first day of year 1", Num(1721426.0 - kBase, kDate, kDateOrder, kDateFlags), K::Date, 1, 1, 1, 0, 0, 0},
      {"before year 1", Num(1721425.0 - kBase, kDate, kDateOrder, kDateFlags), K::None, 0, 0, 0, 0, 0, 0},
      {"after year 9999", Num(1e9, kDate, kDateOrder, kDateFlags), K::None, 0, 0, 0, 0, 0, 0},
      {"not a number", Num(std::nan(""), kTime, kTimeOrder, kTimeFlags), K::None, 0, 0, 0, 0, 0, 0},
      {"no date format", Num(kJan1st1995, 4, 2), K::None, 0, 0, 0, 0, 0, 0},
      {"label", label, K::None, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const qpwhost::CellMoment m = qpwhost::MomentOf(c.cell, kBase);
    EXPECT_EQ(m.kind, c.kind) << c.what;
    // Comparing the six fields as one vector makes a failure print the whole moment, not just the
    // first field that differs.
    EXPECT_EQ(std::vector<int>({m.year, m.month, m.day, m.hour, m.minute, m.second}),
              std::vector<int>({c.year, c.month, c.day, c.hour, c.minute, c.second}))
        << c.what;
  }
}

// Both cells carry a number or date format that must be ignored, because the type is looked at
// before the format. The second cell never sets a type, so it also relies on a default Cell being
// empty.
TEST(Formatting, LabelsAndEmptyCells) {
  Cell label;
  label.type = CellType::Label;
  label.text = "Total € 5";
  label.format.kind = 1;  // a label shows its text whatever its format says
  EXPECT_EQ(qpwhost::DisplayText(label, kBase), "Total € 5");
  EXPECT_EQ(qpwhost::RawText(label, kBase), "Total € 5");
  Cell empty;
  empty.format.kind = 6;
  EXPECT_EQ(qpwhost::DisplayText(empty, kBase), "");
  EXPECT_EQ(qpwhost::RawText(empty, kBase), "");
}

// Serial 0 is used so that the result is the base day itself: 2440588 must come out as 1 January
// 1970, where kBase gives 30 December 1899 for the same cell.
TEST(Formatting, DateBaseShiftsTheCalendar) {
  // The base is the Julian day of serial 0; a different base moves every date.
  const Cell c = Num(0, 6, 0x0688, 0x00214100);
  EXPECT_EQ(qpwhost::RawText(c, 2440588), "1970-01-01");
  EXPECT_EQ(qpwhost::DisplayText(c, 2440588), "01/01/70");
}

// The general and scientific texts must be what printf's %.10g and %.*E
// give, over every magnitude and both signs.
TEST(Formatting, GeneralAndExponentialMatchPrintf) {
  // The fixed seed makes a failure repeatable with the same standard library. The distributions
  // are not specified bit for bit, so another library may draw other values.
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  // The range reaches past both ends of normal doubles: 10^-320 is subnormal, and a mantissa of 5
  // with exponent 308 overflows to infinity, which the loop skips.
  std::uniform_int_distribution<int> exponent(-320, 308);
  // `fmt` must take exactly an int precision and then a double, as "%.*g" does; the compiler can't
  // check this through the parameter.
  auto printed = [](const char* fmt, int precision, double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, fmt, precision, v);
    return std::string(buf);
  };
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    if (!std::isfinite(v)) continue;
    // Whole values below 1e10 are left out of the general comparison. Among them is negative zero,
    // which printf writes as -0 and DisplayText as 0; the table above covers that case and
    // ordinary whole numbers.
    if (!(v == std::trunc(v) && std::fabs(v) < 1e10)) {
      std::string general = printed("%.*g", 10, v);
      // In the text of a finite number an 'e' can only be the exponent mark, so changing the first
      // one found is enough: 1.2e-07 becomes 1.2E-07.
      if (const size_t e = general.find('e'); e != std::string::npos) general[e] = 'E';
      ASSERT_EQ(qpwhost::DisplayText(Num(v), kBase), general) << v;
    }
    // Cycles through 0 to 15 decimals. ASSERT is used in this loop so that one fault stops the
    // test instead of reporting thousands of times.
    const int decimals = i % 16;
    ASSERT_EQ(qpwhost::DisplayText(Num(v, 3, static_cast<uint16_t>(decimals)), kBase), printed("%.*E", decimals, v))
        << v << " with " << decimals;
    ++checked;
  }
  // Guards against a loop that passes by skipping. Only exponent 308 can overflow, one of 629
  // values, so a few dozen skips in 20000 are expected at most.
  EXPECT_GT(checked, 19000);
}

// The forms that write into a caller's string replace what it held.
TEST(Formatting, IntoAStringReplacesItsText) {
  // Longer than the results that follow, so text that was overwritten but not cut to length would
  // show at the end. The same string is then reused for every call, each starting from the
  // previous result.
  std::string out = "left over from a longer cell";
  qpwhost::DisplayText(Num(1234.5, 1, 2, 8), kBase, out);
  EXPECT_EQ(out, "$1,234.50");
  qpwhost::RawText(Num(kJan1st1995 + 0.5, 6, 0x0650, 0x00212200), kBase, out);
  EXPECT_EQ(out, "1995-01-01T12:00:00");
  // An empty cell has nothing to write, yet the old date must still be cleared.
  qpwhost::DisplayText(Cell{}, kBase, out);
  EXPECT_EQ(out, "");
  qpwhost::Utf8FromWindows1252("caf\xE9", out);
  EXPECT_EQ(out, "caf\xC3\xA9");
  // Pure ASCII needs no conversion, but this path too must replace the text left by the call
  // before.
  qpwhost::Utf8FromWindows1252("ok", out);
  EXPECT_EQ(out, "ok");
}

TEST(LabelText, Windows1252ToUtf8) {
  EXPECT_EQ(qpwhost::Utf8FromWindows1252("plain"), "plain");
  EXPECT_EQ(qpwhost::Utf8FromWindows1252("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(qpwhost::Utf8FromWindows1252("\x80 5"), "\xE2\x82\xAC 5");                // euro sign
  EXPECT_EQ(qpwhost::Utf8FromWindows1252("\x93q\x94"), "\xE2\x80\x9Cq\xE2\x80\x9D");  // curly quotes
  // The highest byte value maps to U+00FF, two bytes in UTF-8. In the next check the literal is
  // split after \x81 because 'b' is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(qpwhost::Utf8FromWindows1252("\xFF"), "\xC3\xBF");
  // Bytes Windows-1252 leaves undefined become U+FFFD and the text goes on.
  EXPECT_EQ(qpwhost::Utf8FromWindows1252("a\x81" "b"), "a\xEF\xBF\xBD" "b");
  // The length is given explicitly because a plain literal would end at the zero byte; the
  // conversion must carry that byte through and keep what follows it.
  EXPECT_EQ(qpwhost::Utf8FromWindows1252(std::string("x\0y", 3)), std::string("x\0y", 3));
}

// The ASCII check looks at whole words and a tail word: one non-ASCII byte
// is found at every offset of texts around the word sizes.
TEST(LabelText, OneNonAsciiByteIsConvertedWhereverItStands) {
  // Lengths up to 25 cover texts shorter than a word, exact multiples and tails; with 8-byte
  // words, 25 is three words and one byte.
  for (size_t length = 1; length <= 25; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::string label(length, 'a');
      label[at] = '\xE9';
      // The expected text is one byte longer than the label, as E9 becomes C3 A9: for length 4 and
      // offset 2 it is "aa", the two bytes, then one more 'a'. The last count can't wrap below
      // zero, since `at` stays under `length`.
      std::string expected(at, 'a');
      expected += "\xC3\xA9";
      expected.append(length - at - 1, 'a');
      EXPECT_EQ(qpwhost::Utf8FromWindows1252(label), expected) << "length " << length << ", at " << at;
    }
    // The counterpart with no such byte: at each length plain ASCII must come back unchanged, with
    // nothing lost or added at the tail.
    EXPECT_EQ(qpwhost::Utf8FromWindows1252(std::string(length, 'a')), std::string(length, 'a'));
  }
}

}  // namespace
