// Force-included in the WebAssembly build.  The C++ library of the
// Emscripten that Debian 12 ships (LLVM 13's libc++) predates two C++20/17
// pieces the module and the host use:
//   std::bit_cast, given here by the compiler's builtin;
//   std::to_chars of a double, given here by the C library's printf (exact
//   in musl) and strtod: with a precision it is printf's %.*f, %.*e, %.*g,
//   as the standard defines it; without one, the fewest significant digits
//   that read back as the same double, in fixed or scientific notation.
#pragma once

#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace qpwcompat {

inline std::to_chars_result Put(char* first, char* last, const char* text, size_t n) {
  if (static_cast<size_t>(last - first) < n) return {last, std::errc::value_too_large};
  std::memcpy(first, text, n);
  return {first + n, std::errc()};
}

inline std::to_chars_result Printed(char* first, char* last, double v, std::chars_format fmt, int precision) {
  const char* conversion = fmt == std::chars_format::fixed        ? "%.*f"
                           : fmt == std::chars_format::scientific ? "%.*e"
                                                                  : "%.*g";
  char buf[1100];
  const int n = std::snprintf(buf, sizeof buf, conversion, precision, v);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return {last, std::errc::value_too_large};
  return Put(first, last, buf, static_cast<size_t>(n));
}

// The shortest text; `fmt` fixed, scientific, or general for whichever of
// the two is shorter (fixed on a tie).
inline std::to_chars_result Shortest(char* first, char* last, double v, std::chars_format fmt) {
  if (v != v || v == __builtin_inf() || v == -__builtin_inf()) return Printed(first, last, v, std::chars_format::general, 6);
  char e[40];
  int digits = 1;
  for (; digits < 17; ++digits) {
    std::snprintf(e, sizeof e, "%.*e", digits - 1, v);
    if (std::strtod(e, nullptr) == v) break;
  }
  std::snprintf(e, sizeof e, "%.*e", digits - 1, v);
  // e is [-]d[.ddd]e(+|-)xx: the significant digits and the exponent.
  const bool negative = e[0] == '-';
  const char* p = e + (negative ? 1 : 0);
  char sig[20];
  int n = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') sig[n++] = *p;
  const int exp = std::atoi(p + 1);
  while (n > 1 && sig[n - 1] == '0') --n;  // "1.000e+02" when 1 digit did not do it: cannot, but harmless
  char sci[48];
  int s = 0;
  if (negative) sci[s++] = '-';
  sci[s++] = sig[0];
  if (n > 1) {
    sci[s++] = '.';
    for (int i = 1; i < n; ++i) sci[s++] = sig[i];
  }
  s += std::snprintf(sci + s, sizeof sci - s, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
  char fixed[400];
  int f = 0;
  if (negative) fixed[f++] = '-';
  if (v == 0) {
    fixed[f++] = '0';
  } else if (exp >= 0) {
    for (int i = 0; i <= exp; ++i) fixed[f++] = i < n ? sig[i] : '0';
    if (n > exp + 1) {
      fixed[f++] = '.';
      for (int i = exp + 1; i < n; ++i) fixed[f++] = sig[i];
    }
  } else {
    fixed[f++] = '0';
    fixed[f++] = '.';
    for (int i = 0; i < -exp - 1; ++i) fixed[f++] = '0';
    for (int i = 0; i < n; ++i) fixed[f++] = sig[i];
  }
  if (fmt == std::chars_format::scientific || (fmt != std::chars_format::fixed && s < f))
    return Put(first, last, sci, static_cast<size_t>(s));
  return Put(first, last, fixed, static_cast<size_t>(f));
}

}  // namespace qpwcompat

namespace std {
inline to_chars_result to_chars(char* first, char* last, double v) {
  return qpwcompat::Shortest(first, last, v, chars_format::general);
}
inline to_chars_result to_chars(char* first, char* last, double v, chars_format fmt) {
  return qpwcompat::Shortest(first, last, v, fmt);
}
inline to_chars_result to_chars(char* first, char* last, double v, chars_format fmt, int precision) {
  return qpwcompat::Printed(first, last, v, fmt, precision);
}
}  // namespace std
#endif
