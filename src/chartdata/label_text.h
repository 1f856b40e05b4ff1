// Texts that chart labels make from numbers: powers of ten for the value
// scale, plain integers, category labels in a cell's number format, dates
// of the 1900 system, and scaled axis values as a short mantissa with a
// decimal exponent.  Each writes a zero-terminated text into the caller's
// buffer and returns its length without the zero.
#pragma once

#include <cstdint>

// Room for the longest text any of these writes, with its zero: 18
// characters of an axis value under an extreme scale exponent
// ("-2.147e-2147483638").
inline constexpr int kNumberTextSize = 24;

// 10^n by repeated multiplication (by 10.0, or by the double nearest to one
// tenth), in extended precision; negative powers carry the error of that
// repetition, which truncations of scaled values depend on.  Powers far
// beyond the floating-point range give infinity or 0 at once.
long double Pow10(int32_t n);

// The decimal digits of v, with a minus sign when negative; at most 11
// characters.
int16_t IntText(int32_t v, char* out);

// A category label from a number cell, by the FmtKind its style gives:
// "$" and the digits for currency, the digits of 100 v and "%" for percent,
// the date for a date format, the digits otherwise.  At most 12
// characters; -1 and nothing written when a date cannot be converted.
int16_t CellLabelText(int32_t v, char* out, uint16_t fmtKind);

// The 1900-system date serial as mm/dd/yy (8 characters); -1 and nothing
// written for a serial outside 0 (31 December 1899) to 73050 (31 December
// 2099).
int16_t DateText(int32_t serial, char* out);

// v × 10^-s, truncated, as the leading digit, a point, up to three more
// digits and "e" with the exponent when it is not 0 ("1.234e2" for 12345
// with s = 2); the plain digits when s is 0.
int16_t ScaledNumberText(int32_t v, char* out, int32_t s);
