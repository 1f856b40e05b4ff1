// The digit work behind the displayed texts: the fixed-point texts made
// from a value's exact digits must be those that rounding its shortest
// text gives, and the general texts those of printf's %.10g, over values
// of every kind a notebook holds (whole numbers, binary fractions of sums,
// decimal fractions and their halfway points, the very large and small).
#include "number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qpwhost::detail;

std::vector<double> Values() {
  std::vector<double> v = {0.0,       -0.0,     0.5,       0.125,        2.675,   1.005,   0.045,
                           9.995,     99.95,    0.0049999, 0.00050000001, 1e15,    1e15 - 1, 1e15 + 2,
                           9007199254740993.0,  1e22,     1e300,    5e-324,  2.2250738585072014e-308,
                           123456789012.345678, 0.1 + 0.2, 1.0 / 3,  2.0 / 3, 1e-7,    999999.9999995};
  // Each side of every power of ten, whole and as binary fractions: the
  // digit count changes there.
  for (double p = 1; p < 1e20; p *= 10)
    for (const double w : {p - 1, p, p + 1}) v.insert(v.end(), {w, -w, w / 1024, w / 8 + 0.5});
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<int64_t> whole(-4000000000LL, 4000000000LL);
  std::uniform_int_distribution<int> bits(1, 40), places(0, 15), magnitude(-30, 30);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int i = 0; i < 40000; ++i) {
    const auto w = static_cast<double>(whole(rng));
    switch (i % 5) {
      case 0: v.push_back(w); break;                                 // whole numbers
      case 1: v.push_back(std::ldexp(w, -bits(rng))); break;         // sums of binary fractions
      case 2: v.push_back(w / std::pow(10.0, places(rng))); break;   // decimal fractions, often at halfway points
      case 3: v.push_back((w + 0.5) / std::pow(10.0, places(rng))); break;  // halfway points of the next place
      case 4: v.push_back(unit(rng) * std::pow(10.0, magnitude(rng))); break;  // any digits, any magnitude
    }
  }
  return v;
}

// AppendFixed takes the value's exact digits where it can; whatever way it
// takes, its text is the one that rounding the shortest text gives.  The
// everyday values (whole numbers and binary fractions) take the exact way.
TEST(NumberText, FixedFromExactDigitsIsTheRoundedShortestText) {
  const std::vector<double> values = Values();
  size_t everyday = 0, everydayExact = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    for (const int decimals : {0, 1, 2, 3, 4, 6, 10, 15}) {
      const bool thousands = (i + static_cast<size_t>(decimals)) % 2 == 0;
      std::string fast = "x", text = "x";  // both append to what is there
      AppendFixed(fast, v, decimals, thousands);
      AppendFixedFromText(text, v, decimals, thousands);
      ASSERT_EQ(fast, text) << v << " with " << decimals << (thousands ? " and separators" : "");
      if (i % 5 <= 1 && std::fabs(v) < 1e9) {
        char buf[kNumberRoom];
        ++everyday;
        everydayExact += WriteFixed(buf, v, decimals, thousands) != nullptr;
      }
    }
  }
  EXPECT_GT(everydayExact, everyday * 99 / 100);
}

// A few texts by hand: rounding half away from zero on the shortest text,
// separators, no negative zero.
TEST(NumberText, FixedTexts) {
  const struct {
    double v;
    int decimals;
    bool thousands;
    const char* text;
  } cases[] = {
      {0.125, 2, false, "0.13"},        {-0.125, 2, false, "-0.13"},  {2.675, 2, false, "2.68"},
      {-0.004, 2, false, "0.00"},       {-0.0, 0, false, "0"},        {999.5, 0, true, "1,000"},
      {-1234567.891, 2, true, "-1,234,567.89"}, {1234.5, 15, false, "1234.500000000000000"},
      {0.5, 0, false, "1"},             {123456789012345.0, 1, true, "123,456,789,012,345.0"},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendFixed(out, c.v, c.decimals, c.thousands);
    EXPECT_EQ(out, c.text) << c.v << " with " << c.decimals;
  }
}

TEST(NumberText, GeneralIsPrintfsTenDigits) {
  for (const double v : Values()) {
    if (v == std::trunc(v) && std::fabs(v) < 1e10) continue;  // whole numbers are written plainly
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10G", v);
    std::string out = "x";
    AppendGeneral(out, v);
    std::string expected = "x";
    expected += buf;
    ASSERT_EQ(out, expected) << v;
  }
}

}  // namespace
