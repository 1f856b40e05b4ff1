// Numbers as text: the digit work behind the displayed and plain texts.
// Texts are built in place at the end of a string the caller reuses, so
// that a cell costs no allocation once the strings have grown.  Numbers go
// through std::to_chars, which writes exactly what printf writes for the
// same conversion and precision, without its locale and stream machinery;
// fixed-point texts round half away from zero on the value's decimal
// digits, as a spreadsheet shows them.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qpwhost::detail {

// Fields of a date or time: 0..99, as "%02d".
inline void AppendTwoDigits(std::string& out, int v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

inline void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// printf's %.*f, %.*e or %.*g of v.
void AppendPrinted(std::string& out, double v, std::chars_format fmt, int precision);

// Whether [p, end) holds a digit other than zero.
bool HasNonZeroDigit(const char* p, const char* end);

// Room enough for any text of WriteFixed and WriteGeneral.
inline constexpr size_t kNumberRoom = 64;

// `decimals` places (0..15), rounded half away from zero on the shortest
// text of v, never "-0.00", with thousands separators when asked.
void AppendFixed(std::string& out, double v, int decimals, bool thousands);
// The same written at `out` (kNumberRoom bytes) from the value's exact
// digits, as nearly every value allows; returns the text's end, or null
// with nothing written where the text must be rounded itself (values
// not finite, very near a halfway point, too large or too small).
char* WriteFixed(char* out, double v, int decimals, bool thousands);
// AppendFixed by rounding the shortest text itself, for every value: what
// WriteFixed leaves, and the yardstick its tests hold it to.
void AppendFixedFromText(std::string& out, double v, int decimals, bool thousands);

// As a general column shows a number: whole numbers under 10^10 plainly,
// others as %.10g with a capital E.
void AppendGeneral(std::string& out, double v);
// The same written at `out` (kNumberRoom bytes); returns its end.
char* WriteGeneral(char* out, double v);

// The shortest text that reads back as the same double.
void AppendShortest(std::string& out, double v);

}  // namespace qpwhost::detail
