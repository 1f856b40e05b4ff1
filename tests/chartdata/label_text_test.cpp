// Label texts: powers of ten by repeated multiplication, integer digits
// (down to -2147483648), labels in a cell's number format, dates of the
// 1900 system with their range, and scaled axis values.
#include "chartdata/label_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "qpwfilter/filter.h"

namespace {

TEST(Pow10, RepeatedMultiplication) {
  EXPECT_EQ(Pow10(0), 1.0L);
  EXPECT_EQ(Pow10(3), 1000.0L);
  // The factor for negative exponents is the double 0.1 widened to long double, not 0.1L, so the
  // expected values are built the same way. Two such factors carry their error into the product,
  // which then no longer rounds to the double 0.01.
  EXPECT_EQ(Pow10(-1), static_cast<long double>(0.1));
  EXPECT_EQ(Pow10(-2), static_cast<long double>(0.1) * static_cast<long double>(0.1));
  EXPECT_NE(static_cast<double>(Pow10(-2)), 0.01);
}

TEST(Pow10, FarPowersEndAtInfinityOrZero) {
  EXPECT_TRUE(std::isinf(Pow10(1000000000)));
  EXPECT_EQ(Pow10(-1000000000), 0.0L);
  // INT32_MIN has no positive counterpart in int32_t, so its exponent cannot simply be negated to
  // count the factors.
  EXPECT_TRUE(std::isinf(Pow10(INT32_MAX)));
  EXPECT_EQ(Pow10(INT32_MIN), 0.0L);
}

std::string Int(int32_t v) {
  char buf[kNumberTextSize];
  const int16_t n = IntText(v, buf);
  // Each case also checks that the returned count is the text length without its terminator.
  EXPECT_EQ(n, static_cast<int16_t>(std::strlen(buf)));
  return buf;
}

TEST(IntText, Cases) {
  EXPECT_EQ(Int(0), "0");
  EXPECT_EQ(Int(-45), "-45");
  EXPECT_EQ(Int(7), "7");
  EXPECT_EQ(Int(2147483647), "2147483647");
  EXPECT_EQ(Int(INT32_MIN), "-2147483648");
}

struct LabelFixture : ::testing::Test {
  std::string Label(int32_t v, uint16_t kind) {
    char buf[kNumberTextSize];
    // The fill makes a write visible when no text is produced, and the final zero keeps the
    // untouched buffer readable as a string.
    std::memset(buf, 'x', sizeof buf);
    buf[sizeof buf - 1] = 0;
    const int16_t n = CellLabelText(v, buf, kind);
    if (n < 0) return "(none) " + std::string(buf);
    EXPECT_EQ(n, static_cast<int16_t>(std::strlen(buf)));
    return buf;
  }
};

TEST_F(LabelFixture, ByFormatKind) {
  EXPECT_EQ(Label(12, FMT_CURRENCY), "$12");
  EXPECT_EQ(Label(-12, FMT_CURRENCY), "$-12");
  EXPECT_EQ(Label(3, FMT_PERCENT), "300%");
  EXPECT_EQ(Label(0, FMT_PERCENT), "0%");
  EXPECT_EQ(Label(7, FMT_GENERAL), "7");
  EXPECT_EQ(Label(7, FMT_NUMERIC), "7");
  EXPECT_EQ(Label(7, FMT_TIME), "7");
  EXPECT_EQ(Label(34700, FMT_DATE), "01/01/95");
  EXPECT_EQ(Label(INT32_MIN, FMT_CURRENCY), "$-2147483648");
}

TEST_F(LabelFixture, PercentProductWrapsIn32Bits) {
  // 21474837 × 100 = 2147483700, which wraps to -2147483596.
  EXPECT_EQ(Label(21474837, FMT_PERCENT), "-2147483596%");
  // -2147483648 × 100 is -50 × 2^32, so the low 32 bits are all zero.
  EXPECT_EQ(Label(INT32_MIN, FMT_PERCENT), "0%");
}

TEST_F(LabelFixture, UnconvertibleDateWritesNothing) {
  const std::string untouched = "(none) " + std::string(kNumberTextSize - 1, 'x');
  EXPECT_EQ(Label(-1, FMT_DATE), untouched);
  EXPECT_EQ(Label(73051, FMT_DATE), untouched);
}

std::string Date(int32_t serial) {
  char buf[kNumberTextSize] = "untouched";
  const int16_t n = DateText(serial, buf);
  // A refusal counts only if the return is exactly -1 and the buffer kept its text; any other
  // negative result comes back as "bad" and fails the comparison.
  if (n < 0) return n == -1 && std::string(buf) == "untouched" ? "-1" : "bad";
  EXPECT_EQ(n, 8);
  return buf;
}

TEST(DateText, Table) {
  // 1900 counts as a leap year here, so serial 60 is 02/29/00 and 366 still lies in that year. The
  // two-digit year hides the century: 1 and 36526 give the same text, as do 0 and 73050, the two
  // ends of the range.
  const struct {
    int32_t Serial;
    const char* Text;
  } cases[] = {
      {1, "01/01/00"},     {60, "02/29/00"},    {61, "03/01/00"},    {366, "12/31/00"},
      {367, "01/01/01"},   {34700, "01/01/95"}, {36526, "01/01/00"}, {0, "12/31/99"},
      {73050, "12/31/99"}, {36585, "02/29/00"}, {36951, "03/01/01"},
  };
  for (const auto& c : cases) EXPECT_EQ(Date(c.Serial), c.Text) << c.Serial;
}

TEST(DateText, EveryConvertedSerialIsTheNextDay) {
  // Walking the whole range, each serial gives a valid date one day after
  // the one before (the month and day never repeat or jump).
  char prev[kNumberTextSize];
  ASSERT_EQ(DateText(0, prev), 8);
  for (int32_t serial = 1; serial <= 73050; ++serial) {
    char buf[kNumberTextSize];
    ASSERT_EQ(DateText(serial, buf), 8) << serial;
    const int month = std::atoi(buf), day = std::atoi(buf + 3);
    const int pmonth = std::atoi(prev), pday = std::atoi(prev + 3);
    // December wraps to January, as 12 % 12 + 1 is 1. The year is not compared.
    const bool next = (month == pmonth && day == pday + 1) || (day == 1 && month == pmonth % 12 + 1);
    ASSERT_TRUE(next) << serial << ": " << prev << " then " << buf;
    std::memcpy(prev, buf, sizeof buf);
  }
}

TEST(DateText, OutsideTheRangeGivesNoText) {
  for (int32_t serial : {-1, -36520, 73051, 100000, INT32_MIN, INT32_MAX}) EXPECT_EQ(Date(serial), "-1") << serial;
}

std::string Scaled(int32_t v, int32_t s) {
  char buf[kNumberTextSize];
  const int16_t n = ScaledNumberText(v, buf, s);
  EXPECT_EQ(n, static_cast<int16_t>(std::strlen(buf)));
  return buf;
}

TEST(ScaledNumberText, Table) {
  // The exponent is the digit count less one, less S: 12345 with S = 2 gives 4 - 2 = 2. Longer
  // values are cut to four digits, not rounded, so 99999 gives 9.999. A zero exponent is left out,
  // and S = 0 prints the plain integer.
  const struct {
    int32_t V, S;
    const char* Text;
  } cases[] = {
      {1234, 0, "1234"},     {12345, 2, "1.234e2"}, {10500, 1, "1.050e3"}, {105, 1, "1.05e1"},
      {12, 1, "1.2"},        {5, 1, "5.0e-1"},      {0, 1, "0.0e-1"},      {10, -3, "1.00e4"},
      {-250, -1, "-2.50e3"}, {1000, 3, "1.0000"} /* a zero r: n + 1 zeros */,    {99999, 1, "9.999e3"}, {-7, 0, "-7"},
  };
  for (const auto& c : cases) EXPECT_EQ(Scaled(c.V, c.S), c.Text) << c.V << " s=" << c.S;
}

TEST(ScaledNumberText, ExtremesNeitherOverflowNorOverrun) {
  EXPECT_EQ(Scaled(INT32_MIN, 2), "-2.147e7");
  EXPECT_EQ(Scaled(INT32_MIN, 0), "-2147483648");
  // The exponent is 9 - 2147483647 here and 9 + 2147483648 in the next case, which no longer fits
  // in 32 bits.
  EXPECT_EQ(Scaled(INT32_MIN, INT32_MAX), "-2.147e-2147483638");
  EXPECT_EQ(Scaled(INT32_MAX, INT32_MIN), "2.147e2147483657");
}

}  // namespace
