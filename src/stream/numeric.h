// The one place where outside values change width.  Floating-point values
// truncate toward zero; a value that does not fit in 32 bits, or is not a
// number, becomes -2147483648, and a 16-bit target then keeps its low 16
// bits.  Integer narrowing wraps on purpose, in unsigned arithmetic.
#pragma once

#include <cmath>
#include <cstdint>

inline int32_t TruncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;  // also NaN
  return static_cast<int32_t>(v);
}

inline int16_t WrapToInt16(int32_t v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
}

inline int16_t TruncToInt16(double v) { return WrapToInt16(TruncToInt32(v)); }

inline uint16_t Low16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFFu); }
inline uint16_t High16(uint32_t v) { return static_cast<uint16_t>(v >> 16); }

// True when the 11 exponent bits of an IEEE double are all ones (NaN or
// infinity), as the notebook marks a formula result that is no number.
inline bool IsNotFinite(const uint8_t bytes[8]) {
  const uint16_t top = static_cast<uint16_t>(bytes[6] | (bytes[7] << 8));  // sign, exponent, 4 fraction bits
  return (top & 0x7FF0u) == 0x7FF0u;
}
