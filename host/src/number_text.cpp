// The digit work of number_text.h.  Fixed-point texts come from the
// value's exact decimal digits where they fit in 64 bits (as whole numbers
// and the binary fractions of sums mostly do), and otherwise from its
// shortest text, rounded there.
#include "number_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qpwhost::detail {

namespace {

// A rounded fixed text never shows "-0.00": drops the sign of the text
// that starts at `from` when it has no digit other than zero.
void DropNegativeZero(std::string& out, size_t from) {
  if (out.size() > from && out[from] == '-' && !HasNonZeroDigit(out.data() + from, out.data() + out.size()))
    out.erase(from, 1);
}

// Inserts thousands separators into the integer digits of the plain
// decimal text that starts at `from`.
void Group(std::string& out, size_t from) {
  const size_t start = from + (out.size() > from && out[from] == '-' ? 1 : 0);
  size_t end = out.find('.', start);
  if (end == std::string::npos) end = out.size();
  if (end - start <= 3) return;
  const size_t commas = (end - start - 1) / 3;
  const size_t oldSize = out.size();
  out.resize(oldSize + commas);
  // Move the tail and the digits right to left, dropping a comma in
  // after every third digit counted from the decimal point.
  char* p = out.data();
  size_t src = oldSize, dst = out.size();
  while (src > end) p[--dst] = p[--src];
  size_t n = 0;
  while (src > start) {
    p[--dst] = p[--src];
    if (++n % 3 == 0 && src > start) p[--dst] = ',';
  }
}

// The exact value of a finite a > 0 that has a fraction, as n / 10^k,
// where it fits: n < 2^64, 1 <= k <= 27; false for whole numbers,
// subnormals and where it does not fit.  A unit in the last place of a is
// 2^-(k + ulpShift), that is 5^k / 2^ulpShift units of 10^-k: ulpShift is
// the count of zero bits below the mantissa's lowest one.
struct ExactParts {
  uint64_t n;
  int k;
  int ulpShift;
};

constexpr uint64_t kPow10[20] = {1ull,
                                 10ull,
                                 100ull,
                                 1000ull,
                                 10000ull,
                                 100000ull,
                                 1000000ull,
                                 10000000ull,
                                 100000000ull,
                                 1000000000ull,
                                 10000000000ull,
                                 100000000000ull,
                                 1000000000000ull,
                                 10000000000000ull,
                                 100000000000000ull,
                                 1000000000000000ull,
                                 10000000000000000ull,
                                 100000000000000000ull,
                                 1000000000000000000ull,
                                 10000000000000000000ull};

bool ExactFraction(double a, ExactParts& out) {
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0 || biased == 0x7FF) return false;
  uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  int e = biased - 1075;  // a = m * 2^e
  if (e >= 0) return false;
  const int tz = std::countr_zero(m);
  m >>= tz;
  e += tz;
  if (e >= 0) return false;  // a whole number: the callers take those elsewhere
  const int k = -e;
  if (k > 27) return false;
  uint64_t p5 = 1;
  for (int i = 0; i < k; ++i) p5 *= 5;  // 5^27 < 2^63
  if (m > UINT64_MAX / p5) return false;
  out = {m * p5, k, tz};
  return true;
}

// The count of decimal digits of n (1 for 0).
int DigitCount(uint64_t n) {
  // bit_width * log10(2), then one step up where n reaches the next power.
  const int guess = static_cast<int>((std::bit_width(n) * 1233) >> 12);  // at most 19
  return guess + (n >= kPow10[guess] ? 1 : 0) + (n == 0 ? 1 : 0);
}

// Decimal digits of n, written at `out`, two at a time from the last;
// returns their end.
char* WriteDigits(char* out, uint64_t n) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* const end = out + DigitCount(n);
  char* p = end;
  while (n >= 100) {
    const auto pair = static_cast<size_t>(n % 100) * 2;
    n /= 100;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  }
  if (n >= 10) {
    *--p = kPairs[n * 2 + 1];
    *--p = kPairs[n * 2];
  } else {
    *--p = static_cast<char>('0' + n);
  }
  return end;
}

// The plain decimal text of a >= 0 (finite) when its exact value has at
// most 15 significant digits, as whole numbers and the binary fractions of
// sums and formula results mostly have; null otherwise.  Such a text is
// also the shortest that reads back as a: one with fewer digits lies at
// least a unit of the last digit away, 10^-15 of a or more, and half a
// unit in the last place of a double is under 1.2 * 10^-16 of it.  So
// this gives what to_chars gives, without its search for the shortest.
char* ExactDecimal(char* out, double a) {
  static constexpr uint64_t kLimit = 1000000000000000ull;  // 10^15
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) {
    if (a != 0) return nullptr;  // subnormal
    *out++ = '0';
    return out;
  }
  uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  int e = biased - 1075;  // a = m * 2^e
  const int tz = std::countr_zero(m);
  m >>= tz;
  e += tz;
  uint64_t n = 0;
  int fraction = 0;  // digits after the point
  if (e >= 0) {
    if (e >= 50 || m >= (kLimit >> e)) return nullptr;
    n = m << e;
  } else {
    // m / 2^k with m odd is m * 5^k / 10^k: k digits after the point.
    fraction = -e;
    uint64_t p5 = 1;
    for (int i = 0; i < fraction; ++i) {
      p5 *= 5;
      if (p5 >= kLimit) return nullptr;
    }
    if (m >= kLimit / p5) return nullptr;
    n = m * p5;
  }
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  const auto count = static_cast<int>(r.ptr - digits);
  if (fraction == 0) return std::copy(digits, r.ptr, out);
  if (count <= fraction) {
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, fraction - count, '0');
    return std::copy(digits, r.ptr, out);
  }
  out = std::copy(digits, r.ptr - fraction, out);
  *out++ = '.';
  return std::copy(r.ptr - fraction, r.ptr, out);
}

// %.10g of a value with a fraction whose exact digits fit in 64 bits,
// rounded from those digits, at `out`; its end, or null with nothing
// written, for an exact tie
// (printf's rounding of ties is left to to_chars), for a value that %g
// writes with an exponent, or where the digits do not fit.
char* GeneralFromExact(char* out, double v) {
  ExactParts x;
  if (!ExactFraction(std::fabs(v), x)) return nullptr;
  const int count = DigitCount(x.n);
  int exp10 = count - 1 - x.k;  // the decimal exponent of the leading digit
  uint64_t r = x.n;
  int rk = x.k;  // r / 10^rk is the value
  if (count > 10) {
    const int drop = count - 10;
    const uint64_t unit = kPow10[drop];
    const uint64_t tail = x.n % unit, half = unit / 2;
    if (tail == half) return nullptr;
    r = x.n / unit + (tail > half ? 1 : 0);
    rk -= drop;
    if (r == kPow10[10]) {  // 9999999999.5 -> 10000000000: one digit more
      r /= 10;
      --rk;
      ++exp10;
    }
  }
  if (exp10 < -4 || exp10 >= 10) return nullptr;
  // Fixed notation with trailing zeros of the fraction dropped.
  if (rk < 0) return nullptr;  // cannot happen for exp10 < 10; kept as a guard
  while (rk > 0 && r % 10 == 0) {
    r /= 10;
    --rk;
  }
  char digits[24];
  char* const end = WriteDigits(digits, r);
  const auto n = static_cast<int>(end - digits);
  if (v < 0) *out++ = '-';
  if (rk == 0) return std::copy(digits, end, out);
  if (n <= rk) {
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, rk - n, '0');
    return std::copy(digits, end, out);
  }
  out = std::copy(digits, end - rk, out);
  *out++ = '.';
  return std::copy(end - rk, end, out);
}

// The rounding of a finite a >= 0 to `places` decimals, half away from
// zero on its shortest text, as r / 10^rk with rk <= places (the text's
// last places - rk decimals are zeros), found from a's exact digits where
// they fit in 64 bits; false where it cannot be found this way.
//
// When the exact value has at most 15 significant digits (n / 10^k with
// n < 10^15, as whole numbers and the binary fractions of sums mostly
// have), its exact digits are its shortest text (see ExactDecimal), so
// they are rounded on the first digit dropped.  Otherwise, when its exact
// digits still fit in 64 bits: the shortest text and the exact value lie
// within half a unit in the last place (u) of each other, so when the
// exact value is more than u away from every halfway point between two
// texts of `places` decimals, both round the same way, and the exact
// digits are rounded.  Left to the text: values nearer a halfway point,
// subnormals, whole numbers from 10^15 on and digits that do not fit.
bool RoundedExact(double a, int places, uint64_t& r, int& rk) {
  static constexpr uint64_t kLimit = 1000000000000000ull;  // 10^15
  uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  r = 0;
  rk = 0;
  if (biased == 0) return a == 0;  // subnormals go the long way
  uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  int e = biased - 1075;  // a = m * 2^e
  const int tz = std::countr_zero(m);
  m >>= tz;
  e += tz;
  if (e >= 0) {
    if (e >= 50 || m >= (kLimit >> e)) return false;
    r = m << e;
    return true;
  }
  const int k = -e;  // m / 2^k = m * 5^k / 10^k
  if (k > 27) return false;
  uint64_t p5 = 1;
  for (int i = 0; i < k; ++i) p5 *= 5;  // 5^27 < 2^63
  if (m > UINT64_MAX / p5) return false;
  const uint64_t n = m * p5;  // a = n / 10^k exactly
  using Wide = unsigned __int128;
  if (k <= places) {
    // On the grid of `places` decimals already.  With more than 15 digits
    // the shortest text may be shorter, and round elsewhere, unless a is
    // farther than u from the nearest halfway point, half a grid step
    // away: 10^places * 5^k * 2 under 2^tz * 10^k (u is 5^k / 2^tz units
    // of 10^-k, tz the zero bits below the mantissa's lowest one).
    if (n >= kLimit) {
      const Wide lhs = static_cast<Wide>(kPow10[places]) * p5 * 2;
      if (tz >= 100 || !(lhs < (static_cast<Wide>(kPow10[k]) << tz))) return false;
    }
    r = n;
    rk = k;
    return true;
  }
  const int drop = k - places;
  rk = places;
  if (n < kLimit) {
    // The exact digits are the shortest text: round on the first dropped.
    if (drop > 19) return true;  // n < 10^15 < half of 10^drop: zero
    const uint64_t unit = kPow10[drop];
    r = n / unit + (n % unit >= unit / 2 ? 1 : 0);
    return true;
  }
  if (drop > 19) return false;
  const uint64_t unit = kPow10[drop];
  const uint64_t tail = n % unit, half = unit / 2;
  const uint64_t d = tail >= half ? tail - half : half - tail;
  if (!((static_cast<Wide>(d) << tz) > p5)) return false;
  r = n / unit + (tail >= half ? 1 : 0);
  return true;
}

// Digits at `out` with a comma after every third counted from the end when
// `thousands`; returns their end.
char* PutGrouped(char* out, const char* digits, const char* end, bool thousands) {
  const auto count = static_cast<size_t>(end - digits);
  if (!thousands || count <= 3) return std::copy(digits, end, out);
  const size_t lead = count % 3 == 0 ? 3 : count % 3;
  out = std::copy(digits, digits + lead, out);
  for (const char* p = digits + lead; p != end; p += 3) {
    *out++ = ',';
    out = std::copy(p, p + 3, out);
  }
  return out;
}

// WriteFixed from the shortest text of v, rounded there; null when that
// text has more than 24 integer digits or does not fit its buffer.
char* FixedFromShortest(char* out, double v, int places, bool thousands) {
  char text[48];
  const auto t = std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::fixed);
  if (t.ec != std::errc()) return nullptr;
  const char* const end = t.ptr;
  const char* const dot = std::find(static_cast<const char*>(text), end, '.');
  const char* const fraction = dot == end ? end : dot + 1;
  const auto fractionLen = static_cast<int>(end - fraction);
  const auto intLen = static_cast<int>(dot - text);
  if (intLen > 24) return nullptr;
  // digits[0] is a spare for a carry out of the leading digit.
  char digits[48];
  digits[0] = '0';
  char* d = std::copy(static_cast<const char*>(text), dot, digits + 1);
  for (int i = 0; i < places; ++i) *d++ = i < fractionLen ? fraction[i] : '0';
  const char* first = digits + 1;
  if (fractionLen > places && fraction[places] >= '5') {
    char* p = d;
    while (p > digits + 1 && p[-1] == '9') *--p = '0';
    if (p == digits + 1) {
      digits[0] = '1';
      first = digits;
    } else {
      ++p[-1];
    }
  }
  const char* const intEnd = d - places;
  if (v < 0 && HasNonZeroDigit(first, d)) *out++ = '-';  // never "-0.00"
  out = PutGrouped(out, first, intEnd, thousands);
  if (places > 0) {
    *out++ = '.';
    out = std::copy(intEnd, static_cast<const char*>(d), out);
  }
  return out;
}

// Rounds half away from zero on the shortest decimal text of v, as a
// spreadsheet shows 0.125 with two decimals as 0.13 (printf rounds the
// binary value, which gives 0.12): the long way, for what WriteFixed
// leaves, and the yardstick of its tests.
void AppendRoundedFromText(std::string& out, double v, int decimals) {
  // Digits of the shortest text, then up to `decimals` places of fraction
  // and room for a carry: well inside the buffers for any finite double.
  char text[512];
  if (!std::isfinite(v)) {
    AppendPrinted(out, v, std::chars_format::fixed, decimals);
    return;
  }
  char* end = ExactDecimal(text, std::fabs(v));
  if (end == nullptr) {
    const auto r = std::to_chars(text, text + sizeof text, std::fabs(v), std::chars_format::fixed);
    if (r.ec != std::errc()) {
      AppendPrinted(out, v, std::chars_format::fixed, decimals);
      return;
    }
    end = r.ptr;
  }
  const char* dot = std::find(static_cast<const char*>(text), static_cast<const char*>(end), '.');
  const char* fracBegin = dot == end ? end : dot + 1;
  const auto fracLen = static_cast<size_t>(end - fracBegin);
  const auto places = static_cast<size_t>(decimals);
  // digits[0] is a spare for a carry out of the leading digit.
  char digits[600];
  size_t n = 1;
  digits[0] = '0';
  for (const char* p = text; p != dot; ++p) digits[n++] = *p;
  const size_t intLen = n - 1;
  for (size_t i = 0; i < places; ++i) digits[n++] = i < fracLen ? fracBegin[i] : '0';
  const bool up = fracLen > places && fracBegin[places] >= '5';
  size_t first = 1;
  if (up) {
    size_t i = n;
    while (i > 1 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 1) {
      digits[0] = '1';
      first = 0;
    } else {
      ++digits[i - 1];
    }
  }
  if (v < 0) out += '-';
  const size_t intEnd = 1 + intLen;
  out.append(digits + first, digits + intEnd);
  if (places > 0) {
    out += '.';
    out.append(digits + intEnd, digits + n);
  }
}

}  // namespace

// printf's %.*f, %.*e and %.*g of a double: to_chars with a precision is
// defined as that conversion.  A text too long for the buffer (fixed with
// hundreds of digits) goes through snprintf as before.
void AppendPrinted(std::string& out, double v, std::chars_format fmt, int precision) {
  char buf[512];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
  if (r.ec == std::errc()) {
    out.append(buf, r.ptr);
    return;
  }
  const char* conversion = fmt == std::chars_format::fixed ? "%.*f" : fmt == std::chars_format::scientific ? "%.*e" : "%.*g";
  const int n = std::snprintf(buf, sizeof buf, conversion, precision, v);
  if (n > 0) out.append(buf, static_cast<size_t>(std::min<int>(n, sizeof buf - 1)));
}

bool HasNonZeroDigit(const char* p, const char* end) {
  for (; p != end; ++p)
    if (*p >= '1' && *p <= '9') return true;
  return false;
}

char* WriteFixed(char* out, double v, int decimals, bool thousands) {
  if (!std::isfinite(v) || decimals < 0 || decimals > 15) return nullptr;
  uint64_t r;
  int rk;
  if (!RoundedExact(std::fabs(v), decimals, r, rk)) return FixedFromShortest(out, v, decimals, thousands);
  if (v < 0 && r != 0) *out++ = '-';  // never "-0.00"
  char digits[24];
  char* const end = WriteDigits(digits, r);
  // r / 10^rk: its integer digits (a 0 when it has none), then the decimals.
  const auto count = static_cast<int>(end - digits);
  const char* const intEnd = end - std::min(count, rk);
  if (intEnd == digits) *out++ = '0';
  else out = PutGrouped(out, digits, intEnd, thousands);
  if (decimals > 0) {
    *out++ = '.';
    out = std::fill_n(out, rk - (end - intEnd), '0');
    out = std::copy(intEnd, static_cast<const char*>(end), out);
    out = std::fill_n(out, decimals - rk, '0');
  }
  return out;
}

void AppendFixedFromText(std::string& out, double v, int decimals, bool thousands) {
  const size_t from = out.size();
  AppendRoundedFromText(out, v, decimals);
  DropNegativeZero(out, from);
  if (thousands) Group(out, from);
}

void AppendFixed(std::string& out, double v, int decimals, bool thousands) {
  char buf[kNumberRoom];
  if (char* end = WriteFixed(buf, v, decimals, thousands)) {
    out.append(buf, end);
    return;
  }
  AppendFixedFromText(out, v, decimals, thousands);
}

char* WriteGeneral(char* out, double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e10) {
    // What %.0f writes of it, but for the sign of -0.
    const auto whole = static_cast<int64_t>(v);
    if (whole < 0) *out++ = '-';
    return WriteDigits(out, static_cast<uint64_t>(whole < 0 ? -whole : whole));
  }
  if (std::isfinite(v))
    if (char* end = GeneralFromExact(out, v)) return end;
  // printf's %.10g: at most 17 characters ("-1.234567891e-308").
  char* const end = std::to_chars(out, out + kNumberRoom, v, std::chars_format::general, 10).ptr;
  std::replace(out, end, 'e', 'E');
  return end;
}

void AppendGeneral(std::string& out, double v) {
  char buf[kNumberRoom];
  char* end = WriteGeneral(buf, v);
  out.append(buf, end);
}

// The shortest text that reads back as the same double: plain digits for
// everyday magnitudes, an exponent for the very large and very small.
void AppendShortest(std::string& out, double v) {
  char buf[512];
  const double a = std::fabs(v);
  const bool plain = a == 0 || (a >= 1e-6 && a < 1e16);
  const auto r = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                       : std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace qpwhost::detail
