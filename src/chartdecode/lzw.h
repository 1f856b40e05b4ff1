// Expansion of a chart property record: an LZW code stream of variable-width
// codes packed most significant bit first, with a clear and an end code and
// codes that widen one code early, as TIFF writers produce.  The caller
// owns the dictionary block and the bit reader lives on the expansion's
// own stack, so any number of expansions run at once in any threads.
#pragma once

#include <cstdint>

inline constexpr uint16_t kLzwClearCode = 256;
inline constexpr uint16_t kLzwEndCode = 257;
inline constexpr uint16_t kLzwFirstCode = 258;
inline constexpr uint16_t kLzwTableSize = 4096;  // codes of at most 12 bits
inline constexpr uint16_t kLzwStackSize = 4000;

// The dictionary block, taken zero-filled from BlockAlloc by the caller.
struct LzwWork {
  uint16_t Prefix[kLzwTableSize];  // the code of the string a code extends
  uint8_t Suffix[kLzwTableSize];   // the last byte of a code's string
  uint8_t Stack[kLzwStackSize];    // a string built back to front, from the top
};
static_assert(sizeof(LzwWork) == 16288);

// The bit reader: where the next code starts in the input and how wide it
// is.  It takes three input bytes at the current byte as one big-endian
// number and cuts the code out of it.
struct LzwReader {
  const uint8_t* Input;
  uint32_t Length;
  uint32_t ByteIndex;
  uint32_t BitOffset;  // 0..7 within Input[ByteIndex]
  uint16_t Width;
  uint16_t Mask;
};

// Points the bit reader at `length` input bytes, byte 0 bit 0, 9-bit codes.
void LzwReaderStart(LzwReader* r, const uint8_t* input, uint32_t length);

// The next code of the current width.  A code that would need bits past the
// end of the input reads as the end code, so decoding stops there.
uint16_t LzwReadCode(LzwReader* r);

// Expands the code stream into `out`, writing at most `limit` bytes, and
// returns the count written.  A string that would not fit whole is dropped
// and decoding goes on to the end code.
uint32_t LzwExpand(const uint8_t* input, uint32_t length, uint8_t* out, LzwWork* work, uint32_t limit);
