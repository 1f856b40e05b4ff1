// Label number and date texts.  Integers are turned into digits through
// their unsigned magnitude, so that -2147483648 (what a number too large
// for 32 bits truncates to) is written rather than negated into overflow.
#include "chartdata/label_text.h"

#include <limits>

#include "qpwfilter/filter.h"

namespace {

constexpr double kOneTenth = 0.1;

// The digits of a magnitude, most significant first; returns their count.
int16_t Digits(uint64_t magnitude, char* out) {
  char reversed[20];
  int16_t n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0);
  for (int16_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  out[n] = 0;
  return n;
}

uint64_t Magnitude(int64_t v) { return v < 0 ? 0u - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

int16_t SignedText(int64_t v, char* out) {
  int16_t n = 0;
  if (v < 0) out[n++] = '-';
  return static_cast<int16_t>(n + Digits(Magnitude(v), out + n));
}

void TwoDigits(uint32_t v, char* out) {
  out[0] = static_cast<char>('0' + (v / 10u) % 10u);
  out[1] = static_cast<char>('0' + v % 10u);
}

constexpr int32_t kLastDateSerial = 73050;  // 31 December 2099
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

long double Pow10(int32_t n) {
  long double v = 1.0L;
  if (n > 0) {
    // Once the product is infinite it stays so.
    for (int32_t i = 0; i < n && v <= std::numeric_limits<long double>::max(); ++i) v *= 10.0L;
  } else {
    const long double tenth = kOneTenth;
    for (int32_t i = n; i < 0 && v != 0.0L; ++i) v *= tenth;
  }
  return v;
}

int16_t IntText(int32_t v, char* out) { return SignedText(v, out); }

int16_t CellLabelText(int32_t v, char* out, uint16_t fmtKind) {
  switch (fmtKind) {
    case FMT_CURRENCY:
      out[0] = '$';
      return static_cast<int16_t>(1 + IntText(v, out + 1));
    case FMT_PERCENT: {
      // The 32-bit product, wrapped as the value it stands for would be.
      const auto percent = static_cast<int32_t>(static_cast<uint32_t>(v) * 100u);
      const int16_t n = IntText(percent, out);
      out[n] = '%';
      out[n + 1] = 0;
      return static_cast<int16_t>(n + 1);
    }
    case FMT_DATE: return DateText(v, out);
    default: return IntText(v, out);
  }
}

int16_t DateText(int32_t serial, char* out) {
  if (serial < 0 || serial > kLastDateSerial) return -1;
  int32_t y = serial / 365;
  if ((y + 3) / 4 >= serial % 365) --y;
  const int32_t leapDays = y <= 0 ? 0 : (y - 1) / 4 + 1;
  int32_t d = serial - 365 * y - leapDays - 1;
  if (d < 0) return -1;
  int32_t month = 0;
  for (; month < 12; ++month) {
    const int32_t length = month == 1 && y % 4 == 0 ? 29 : kMonthDays[month];
    if (d < length) break;
    d -= length;
  }
  if (month == 12) return -1;
  const int32_t year = 1900 + y;  // 1899 to 2099
  TwoDigits(static_cast<uint32_t>(month + 1), out);
  out[2] = '/';
  TwoDigits(static_cast<uint32_t>(d + 1), out + 3);
  out[5] = '/';
  TwoDigits(static_cast<uint32_t>(year % 100), out + 6);
  out[8] = 0;
  return 8;
}

int16_t ScaledNumberText(int32_t v, char* out, int32_t s) {
  if (s == 0) return IntText(v, out);
  int16_t n = 0;
  if (v < 0) out[n++] = '-';
  const uint32_t m = static_cast<uint32_t>(Magnitude(v));
  int32_t i = 0;  // digits of m minus one
  uint32_t p = 1;
  while (m / p >= 10u) {
    p *= 10u;
    ++i;
  }
  const uint32_t f = m / p;
  int32_t shown = i < 3 ? i : 3;
  uint32_t dropped = 1;
  for (int32_t k = 0; k < i - shown; ++k) dropped *= 10u;
  const uint32_t r = (m - f * p) / dropped;
  out[n++] = static_cast<char>('0' + f);
  out[n++] = '.';
  while (shown != 0 && Pow10(shown - 1) > static_cast<long double>(r)) {
    out[n++] = '0';
    --shown;
  }
  n = static_cast<int16_t>(n + Digits(r, out + n));
  const int64_t e = static_cast<int64_t>(i) - s;
  if (e != 0) {
    out[n++] = 'e';
    n = static_cast<int16_t>(n + SignedText(e, out + n));
  }
  return n;
}
