// LZW expansion of chart property records.  Codes widen one code before
// the next power of two, as
// TIFF writers expect.  Two guards go beyond a plain TIFF decoder: codes
// never exceed 12 bits (a full table is frozen, not grown), and a stream
// that does not begin with a clear code decodes as if one preceded it.
#include "chartdecode/lzw.h"

#include <cstring>

namespace {

constexpr uint16_t kMinWidth = 9;
constexpr uint16_t kMaxWidth = 12;

void SetWidth(LzwReader* r, uint16_t width) {
  r->Width = width;
  r->Mask = static_cast<uint16_t>((1u << width) - 1u);
}

uint8_t InputByte(const LzwReader* r, uint32_t index) { return index < r->Length ? r->Input[index] : 0; }

}  // namespace

void LzwReaderStart(LzwReader* r, const uint8_t* input, uint32_t length) {
  r->Input = input;
  r->Length = input != nullptr ? length : 0;
  r->ByteIndex = 0;
  r->BitOffset = 0;
  SetWidth(r, kMinWidth);
}

uint16_t LzwReadCode(LzwReader* r) {
  const uint64_t bitsNeeded = static_cast<uint64_t>(r->ByteIndex) * 8u + r->BitOffset + r->Width;
  if (bitsNeeded > static_cast<uint64_t>(r->Length) * 8u) return kLzwEndCode;
  // The code may end inside the first two bytes; a third byte past the
  // input is taken as zero, never read.
  const uint32_t window = (static_cast<uint32_t>(InputByte(r, r->ByteIndex)) << 16) |
                          (static_cast<uint32_t>(InputByte(r, r->ByteIndex + 1)) << 8) |
                          InputByte(r, r->ByteIndex + 2);
  const uint16_t code = static_cast<uint16_t>((window >> (24u - r->Width - r->BitOffset)) & r->Mask);
  r->BitOffset += r->Width;
  r->ByteIndex += r->BitOffset / 8u;
  r->BitOffset %= 8u;
  return code;
}

uint32_t LzwExpand(const uint8_t* input, uint32_t length, uint8_t* out, LzwWork* work, uint32_t limit) {
  LzwReader reader;
  LzwReader* r = &reader;
  LzwReaderStart(r, input, length);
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
  uint16_t code = LzwReadCode(r);

  while (code != kLzwEndCode) {
    if (code == kLzwClearCode || fresh) {
      while (code == kLzwClearCode) {  // repeated clears reset once
        SetWidth(r, kMinWidth);
        code = LzwReadCode(r);
      }
      if (code == kLzwEndCode) break;
      nextFree = kLzwFirstCode;
      fresh = false;
      lastFirst = static_cast<uint8_t>(code & 0xFFu);
      if (written < limit) out[written++] = lastFirst;
      prev = code;
      code = LzwReadCode(r);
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
      if (nextFree == r->Mask && r->Width < kMaxWidth) SetWidth(r, static_cast<uint16_t>(r->Width + 1u));
    }
    lastFirst = first;
    prev = code;
    code = LzwReadCode(r);
  }
  return written;
}
