// Little-endian reads from the chart image and from property sub-records,
// byte by byte so that no alignment or host byte order is assumed.
#pragma once

#include <bit>
#include <cstdint>

inline uint16_t Le16(const uint8_t* a, uint32_t off) {
  return static_cast<uint16_t>(a[off] | static_cast<uint16_t>(a[off + 1] << 8));
}

inline uint32_t Le32(const uint8_t* a, uint32_t off) {
  return static_cast<uint32_t>(Le16(a, off)) | (static_cast<uint32_t>(Le16(a, off + 2)) << 16);
}

inline double LeF64(const uint8_t* a, uint32_t off) {
  return std::bit_cast<double>(static_cast<uint64_t>(Le32(a, off)) | (static_cast<uint64_t>(Le32(a, off + 4)) << 32));
}

inline float LeF32(const uint8_t* a, uint32_t off) { return std::bit_cast<float>(Le32(a, off)); }
