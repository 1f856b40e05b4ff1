// LZW expansion of chart property records.  The bit reader takes three
// input bytes at the current byte as one big-endian number and cuts the
// code out of it; codes widen one code before the next power of two, as
// TIFF writers expect.  Two guards go beyond a plain TIFF decoder: codes
// never exceed 12 bits (a full table is frozen, not grown), and a stream
// that does not begin with a clear code decodes as if one preceded it.
#include "chartdecode/lzw.h"

#include <cstring>

namespace {

constexpr uint16_t kMinWidth = 9;
constexpr uint16_t kMaxWidth = 12;

// The bit reader: process-wide, meaningful only during one expansion.
const uint8_t* gInput = nullptr;
uint32_t gLength = 0;
uint32_t gByteIndex = 0;
uint32_t gBitOffset = 0;  // 0..7 within gInput[gByteIndex]
uint16_t gWidth = kMinWidth;
uint16_t gMask = (1u << kMinWidth) - 1;

void SetWidth(uint16_t width) {
  gWidth = width;
  gMask = static_cast<uint16_t>((1u << width) - 1u);
}

uint8_t InputByte(uint32_t index) { return index < gLength ? gInput[index] : 0; }

}  // namespace

void LzwReaderStart(const uint8_t* input, uint32_t length) {
  gInput = input;
  gLength = input != nullptr ? length : 0;
  gByteIndex = 0;
  gBitOffset = 0;
  SetWidth(kMinWidth);
}

uint16_t LzwReadCode() {
  const uint64_t bitsNeeded = static_cast<uint64_t>(gByteIndex) * 8u + gBitOffset + gWidth;
  if (bitsNeeded > static_cast<uint64_t>(gLength) * 8u) return kLzwEndCode;
  // The code may end inside the first two bytes; a third byte past the
  // input is taken as zero, never read.
  const uint32_t window = (static_cast<uint32_t>(InputByte(gByteIndex)) << 16) |
                          (static_cast<uint32_t>(InputByte(gByteIndex + 1)) << 8) |
                          InputByte(gByteIndex + 2);
  const uint16_t code = static_cast<uint16_t>((window >> (24u - gWidth - gBitOffset)) & gMask);
  gBitOffset += gWidth;
  gByteIndex += gBitOffset / 8u;
  gBitOffset %= 8u;
  return code;
}

uint32_t LzwExpand(const uint8_t* input, uint32_t length, uint8_t* out, LzwWork* work, uint32_t limit) {
  LzwReaderStart(input, length);
  // The whole table is reset, not only the byte codes: a code read before
  // it is defined walks whatever its entry holds, and a zero entry keeps
  // that walk short and inside the table.
  std::memset(work->Prefix, 0, sizeof work->Prefix);
  std::memset(work->Suffix, 0, sizeof work->Suffix);
  for (uint16_t i = 0; i < 256; ++i) work->Suffix[i] = static_cast<uint8_t>(i);

  uint32_t written = 0;
  uint16_t nextFree = kLzwFirstCode;
  uint16_t prev = 0;
  uint8_t lastFirst = 0;  // first byte of the last string
  bool fresh = true;      // the next code starts a string table
  uint16_t code = LzwReadCode();

  while (code != kLzwEndCode) {
    if (code == kLzwClearCode || fresh) {
      while (code == kLzwClearCode) {  // repeated clears reset once
        SetWidth(kMinWidth);
        code = LzwReadCode();
      }
      if (code == kLzwEndCode) break;
      nextFree = kLzwFirstCode;
      fresh = false;
      lastFirst = static_cast<uint8_t>(code & 0xFFu);
      if (written < limit) out[written++] = lastFirst;
      prev = code;
      code = LzwReadCode();
      continue;
    }

    // Every defined prefix is below its own code and codes stay below 4096,
    // so a string is at most 3840 bytes long and the stack never fills.
    uint16_t top = kLzwStackSize;
    uint16_t c = code;
    if (c >= nextFree) {
      work->Stack[--top] = lastFirst;
      c = prev;
    }
    while (c >= kLzwFirstCode && top > 1) {
      work->Stack[--top] = work->Suffix[c];
      c = work->Prefix[c];
    }
    if (c >= kLzwFirstCode) break;  // a string longer than the stack: give up here
    const uint8_t first = work->Suffix[c];
    work->Stack[--top] = first;

    const uint32_t len = kLzwStackSize - top;
    if (len <= limit - written) {
      std::memcpy(out + written, work->Stack + top, len);
      written += len;
    }

    if (nextFree < kLzwTableSize) {
      work->Prefix[nextFree] = prev < nextFree ? prev : static_cast<uint16_t>(nextFree - 1u);
      work->Suffix[nextFree] = first;
      ++nextFree;
      if (nextFree == gMask && gWidth < kMaxWidth) SetWidth(static_cast<uint16_t>(gWidth + 1u));
    }
    lastFirst = first;
    prev = code;
    code = LzwReadCode();
  }
  return written;
}
