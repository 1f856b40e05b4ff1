// The description of a cell's format: the XLSX codes made from it, the
// serial kind the plain text follows, and the agreement of the two
// renderings: a format code read as a spreadsheet reads it shows what the
// displayed text shows, over formats and values drawn at random.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "format_memo.h"
#include "qpwhost/format.h"
#include "qpwhost/host.h"

namespace {

using qpwhost::CellFormat;
using qpwhost::SerialKind;

constexpr uint32_t kBase = 2415019;  // serial 0 = 30 December 1899

// Field order words: 3 bits per field, weekday, month, day, year, hour.
constexpr uint16_t Order(int weekday, int month, int day, int year, int hour) {
  return static_cast<uint16_t>(weekday | month << 3 | day << 6 | year << 9 | hour << 12);
}

CellFormat Fmt(uint16_t kind, uint16_t detail = 0, uint32_t flags = 0) { return CellFormat{kind, detail, flags, 0, 0}; }

struct CodeCase {
  const char* what;
  CellFormat format;
  const char* code;
  SerialKind serial;
};

const CodeCase kCodeCases[] = {
    {"general", Fmt(0), "General", SerialKind::None},
    {"custom number with decimals", Fmt(0, 2, 8), "#,##0.00", SerialKind::None},
    {"custom number with separators only", Fmt(0, 0, 8), "#,##0", SerialKind::None},
    {"currency", Fmt(1, 2, 8), "$#,##0.00;($#,##0.00)", SerialKind::None},
    {"custom currency without separators", Fmt(1, 0, 0), "$0;($0)", SerialKind::None},
    {"percent", Fmt(2, 1), "0.0%", SerialKind::None},
    {"percent with separators", Fmt(2, 0, 8), "#,##0%", SerialKind::None},
    {"exponential ignores the separator flag", Fmt(3, 3, 8), "0.000E+00", SerialKind::None},
    {"fixed", Fmt(4, 2), "0.00", SerialKind::None},
    {"decimals stop at fifteen", Fmt(4, 40), "0.000000000000000", SerialKind::None},
    {"D1", Fmt(6, 0x0650, 0x00212200), "dd-mmm-yy", SerialKind::Date},
    {"D2", Fmt(6, 0x0050, 0x00202200), "dd-mmm", SerialKind::Date},
    {"D3", Fmt(6, 0x0408, 0x00012200), "mmm-yy", SerialKind::Date},
    {"D4", Fmt(6, 0x0688, 0x00214100), "mm/dd/yy", SerialKind::Date},
    {"D5", Fmt(6, 0x0088, 0x00204100), "mm/dd", SerialKind::Date},
    {"time hh:mm:ss AM/PM", Fmt(7, 0x1000, 0x000C0000), "hh:mm:ss AM/PM", SerialKind::Time},
    {"time hh:mm", Fmt(7, 0x1000, 0x00020000), "hh:mm", SerialKind::Time},
    {"a time format shows no date fields", Fmt(7, 0x1650, 0x00020000), "hh:mm", SerialKind::Time},
    {"a date format naming no field", Fmt(6, 0, 0), "General", SerialKind::Date},
    {"custom Tdd.mm.yy", Fmt(5, Order(0, 2, 1, 3, 0), 0x200000 + 0x10000 + 0x4000 + 0x400 + 0x100), "dd\\.mm\\.yy",
     SerialKind::Date},
    {"custom Tweekday, month d, yyyy", Fmt(5, Order(1, 2, 3, 4, 0), 0x400000 + 0x200000 + 0x8000 + 0x1000 + 0x800),
     "dddd, mmmm d, yyyy", SerialKind::Date},
    {"custom Twday dd", Fmt(5, Order(1, 0, 2, 0, 0), 0x800000 + 0x200000 + 0x800), "ddd dd", SerialKind::Date},
    {"custom date then time",
     Fmt(5, Order(0, 2, 1, 3, 4), 0x200000 + 0x8000 + 0x4000 + 0x100 + 0x20000), "dd/mm/yyyy hh:mm",
     SerialKind::DateAndTime},
    {"custom time before the date", Fmt(5, Order(0, 3, 2, 0, 1), 0x4000 + 0x80000 + 0x20000), "hh:mm AM/PM dd/mm",
     SerialKind::DateAndTime},
    {"custom minutes without an hour field", Fmt(5, 0, 0x20000), "hh:mm", SerialKind::Time},
    {"a kind the module never sends", Fmt(9, 2, 8), "General", SerialKind::None},
};

TEST(NumberFormat, CodesAndSerialKinds) {
  for (const CodeCase& c : kCodeCases) {
    const qpwhost::NumberFormat n = qpwhost::DescribeFormat(c.format);
    EXPECT_EQ(qpwhost::XlsxFormatCode(n), c.code) << c.what;
    EXPECT_EQ(static_cast<int>(n.serial), static_cast<int>(c.serial)) << c.what;
  }
}

// ---- A format code read as a spreadsheet reads it ---------------------------------

// Days since 30 December 1899 as a civil date, counted from 1970 (a
// calendar of its own, not the host's).
struct Civil {
  int year, month, day, weekday;  // weekday 0 = Sunday
};

Civil CivilOf(int64_t serial) {
  int64_t z = serial - 25569 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
  const int wd = static_cast<int>(((serial - 25569) % 7 + 7 + 4) % 7);  // 1 January 1970 was a Thursday
  return {y, m, d, wd};
}

std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// A date and time code: runs of d, m, y, h, s, "AM/PM", "\x" and other
// characters as themselves; "mm" after an hour is minutes.
std::string ShowDate(const std::string& code, double v) {
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  const auto day = static_cast<int64_t>(std::floor(v));
  const auto secs = static_cast<int>(std::lround((v - static_cast<double>(day)) * 86400));
  const Civil c = CivilOf(day);
  const bool twelve = code.find("AM/PM") != std::string::npos;
  std::string out;
  char last = 0;  // the last field letter met
  for (size_t i = 0; i < code.size();) {
    const char ch = code[i];
    if (code.compare(i, 5, "AM/PM") == 0) {
      out += secs < 12 * 3600 ? "AM" : "PM";
      i += 5;
      continue;
    }
    if (ch == '\\' && i + 1 < code.size()) {
      out += code[i + 1];
      i += 2;
      continue;
    }
    size_t run = 1;
    while (i + run < code.size() && code[i + run] == ch) ++run;
    switch (ch) {
      case 'd':
        out += run >= 4 ? kDays[c.weekday] : run == 3 ? std::string(kDays[c.weekday], 3)
                                           : run == 2 ? Two(c.day)
                                                      : std::to_string(c.day);
        break;
      case 'm':
        if (run <= 2 && last == 'h') out += Two(secs / 60 % 60);
        else out += run >= 4 ? kMonths[c.month - 1] : run == 3 ? std::string(kMonths[c.month - 1], 3) : Two(c.month);
        break;
      case 'y': out += run >= 4 ? std::to_string(c.year) : Two(c.year % 100); break;
      case 'h': {
        int h = secs / 3600;
        if (twelve) h = h % 12 == 0 ? 12 : h % 12;
        out += Two(h);
        break;
      }
      case 's': out += Two(secs % 60); break;
      default: out.append(run, ch); break;
    }
    if (ch == 'd' || ch == 'm' || ch == 'y' || ch == 'h' || ch == 's') last = ch;
    i += run;
  }
  return out;
}

std::string Digits(unsigned __int128 n) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
    n /= 10;
  } while (n != 0);
  return s;
}

// A number code section: text around one run of "#,0." placeholders, an
// optional "E+00", "%" scaling by 100.  `thousandths` is the value in
// thousandths (exact for the values drawn), rounded half away from zero.
std::string ShowNumberSection(const std::string& section, double v, int64_t thousandths) {
  const size_t begin = section.find_first_of("#0");
  size_t end = section.find_first_not_of("#,0.", begin);
  if (end == std::string::npos) end = section.size();
  const std::string run = section.substr(begin, end - begin);
  const bool thousands = run.find(',') != std::string::npos;
  const size_t dot = run.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(run.size() - dot - 1);
  const bool scientific = section.compare(end, 4, "E+00") == 0;
  std::string after = section.substr(scientific ? end + 4 : end);
  std::string digits;
  if (scientific) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*E", decimals, v);
    digits = b;
  } else {
    unsigned __int128 units = static_cast<unsigned __int128>(thousandths < 0 ? -thousandths : thousandths);
    if (decimals >= 3) {
      for (int i = 3; i < decimals; ++i) units *= 10;
    } else {
      unsigned __int128 step = 1;
      for (int i = decimals; i < 3; ++i) step *= 10;
      units = (units + step / 2) / step;
    }
    std::string d = Digits(units);
    if (static_cast<int>(d.size()) <= decimals) d.insert(0, static_cast<size_t>(decimals + 1) - d.size(), '0');
    std::string whole = d.substr(0, d.size() - static_cast<size_t>(decimals));
    if (thousands)
      for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), 1, ',');
    digits = whole;
    if (decimals > 0) digits.append(1, '.').append(d, d.size() - static_cast<size_t>(decimals));
    if (thousandths < 0 && d.find_first_not_of('0') != std::string::npos) digits.insert(0, 1, '-');
  }
  return section.substr(0, begin) + digits + after;
}

std::string ShowNumber(const std::string& code, double v, int64_t thousandths) {
  const size_t semi = code.find(';');
  const bool percent = code.find('%') != std::string::npos;
  if (percent) {
    v *= 100;
    thousandths *= 100;
  }
  if (semi == std::string::npos) return ShowNumberSection(code, v, thousandths);
  // A negative section: the value without its sign, unless it shows as zero.
  const std::string negative = ShowNumberSection(code.substr(semi + 1), std::fabs(v), thousandths < 0 ? -thousandths : thousandths);
  const std::string positive = ShowNumberSection(code.substr(0, semi), std::fabs(v), thousandths < 0 ? -thousandths : thousandths);
  return v < 0 && positive.find_first_of("123456789") != std::string::npos ? negative : positive;
}

// A month number right after an hour that shows no minutes ("hh mm") is
// minutes to a spreadsheet; the workbook has always been written so, and
// such a format is left out here.
bool MonthReadsAsMinutes(const qpwhost::NumberFormat& n) {
  const auto fields = n.Fields();
  for (size_t i = 1; i < fields.size(); ++i)
    if (fields[i - 1].part == qpwhost::DatePart::Time && !n.clock.minutes &&
        fields[i].part == qpwhost::DatePart::MonthNumber)
      return true;
  return false;
}

TEST(NumberFormat, XlsxCodeShowsWhatTheNotebookShows) {
  std::mt19937_64 rng(20240611);
  const uint32_t kBits[] = {0x8,    0x100,   0x200,   0x400,   0x1000,   0x2000,  0x4000,
                            0x8000, 0x20000, 0x40000, 0x80000, 0x400000, 0x800000};
  int numbers = 0, dates = 0;
  for (int i = 0; i < 40000; ++i) {
    const auto kind = static_cast<uint16_t>(rng() % 8);
    uint16_t detail = 0;
    if (kind >= FMT_CUSTOM) {
      for (int g = 0; g < 5; ++g)
        if (rng() % 2) detail = static_cast<uint16_t>(detail | (rng() % 6) << (3 * g));
    } else {
      detail = static_cast<uint16_t>(rng() % 18);
    }
    uint32_t flags = 0;
    for (uint32_t b : kBits)
      if (rng() % 3 == 0) flags |= b;
    qpwhost::Cell cell;
    cell.type = qpwhost::CellType::Number;
    cell.format = Fmt(kind, detail, flags);
    const qpwhost::NumberFormat n = qpwhost::DescribeFormat(cell.format);
    const std::string code = qpwhost::XlsxFormatCode(n);
    if (code == "General") continue;
    std::string shown;
    if (n.kind == qpwhost::NumberKind::DateTime) {
      if (MonthReadsAsMinutes(n)) continue;
      // From 1 March 1900, where the two calendars agree, at whole seconds.
      const auto day = static_cast<double>(61 + rng() % 2958000);
      cell.number = day + static_cast<double>(rng() % 86400) / 86400.0;
      shown = ShowDate(code, cell.number);
      ++dates;
    } else {
      // Eighths, whose thousandths are whole: no rounding but the format's own.
      const auto eighths = static_cast<int64_t>(rng() % 16000000001ull) - 8000000000;
      cell.number = static_cast<double>(eighths) / 8;
      shown = ShowNumber(code, cell.number, eighths * 125);
      ++numbers;
    }
    ASSERT_EQ(qpwhost::DisplayText(cell, kBase), shown)
        << "code " << code << " of kind " << kind << ", detail 0x" << std::hex << detail << ", flags 0x" << flags
        << std::dec << ", value " << cell.number;
  }
  EXPECT_GT(numbers, 15000);
  EXPECT_GT(dates, 10000);
}

// A document describes each format its cells use once: the descriptions it
// keeps are those DescribeFormat gives, also when more formats come than it
// has room for and formats push one another out.
TEST(NumberFormat, KeptDescriptionsAreThoseOfTheFormats) {
  std::mt19937_64 rng(7);
  std::vector<CellFormat> formats = {Fmt(0xFFFF, 0xFFFF, 0xFFFFFFFFu), Fmt(0), Fmt(0, 0, 8)};
  while (formats.size() < 300) {
    const auto kind = static_cast<uint16_t>(rng() % 8);
    formats.push_back(Fmt(kind, static_cast<uint16_t>(kind >= FMT_CUSTOM ? rng() % 0x8000 : rng() % 18),
                          static_cast<uint32_t>(rng() & 0xC0F708u)));
  }
  qpwhost::detail::FormatMemo memo;
  for (int i = 0; i < 20000; ++i) {
    // Mostly the first few dozen, as in a sheet, now and then any of them.
    const CellFormat& f = formats[rng() % 8 == 0 ? rng() % formats.size() : rng() % 40];
    const qpwhost::NumberFormat& kept = memo.Of(f);
    const qpwhost::NumberFormat fresh = qpwhost::DescribeFormat(f);
    ASSERT_EQ(qpwhost::XlsxFormatCode(kept), qpwhost::XlsxFormatCode(fresh))
        << "kind " << f.kind << ", detail 0x" << std::hex << f.detail << ", flags 0x" << f.flags;
    ASSERT_EQ(kept.serial, fresh.serial);
  }
}

}  // namespace
