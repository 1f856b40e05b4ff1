// TIFF-style LZW encoding for the tests.  The code widths follow the TIFF
// writer's rule: after a new table entry, the width grows when the next
// entry would not fit, and the table is cleared once 4094 entries exist.
#include "lzw_encoder.h"

#include <unordered_map>

namespace qpwtest {

LzwCodeWriter& LzwCodeWriter::Put(uint16_t code, int width) {
  pending_ = (pending_ << width) | (code & ((1u << width) - 1u));
  pendingBits_ += width;
  while (pendingBits_ >= 8) {
    pendingBits_ -= 8;
    out_.push_back(static_cast<uint8_t>((pending_ >> pendingBits_) & 0xFFu));
  }
  pending_ &= (1u << pendingBits_) - 1u;
  return *this;
}

LzwCodeWriter& LzwCodeWriter::Put(std::initializer_list<uint16_t> codes, int width) {
  for (uint16_t c : codes) Put(c, width);
  return *this;
}

Bytes LzwCodeWriter::Finish() const {
  Bytes b = out_;
  if (pendingBits_ > 0) b.push_back(static_cast<uint8_t>((pending_ << (8 - pendingBits_)) & 0xFFu));
  return b;
}

namespace {

constexpr uint16_t kClear = 256, kEnd = 257, kFirst = 258, kFull = 4094;

uint32_t MaxCode(int width) { return (1u << width) - 1u; }

}  // namespace

Bytes LzwEncode(const uint8_t* data, size_t size) {
  LzwCodeWriter w;
  int width = 9;
  w.Put(kClear, width);
  if (size == 0) return w.Put(kEnd, width).Finish();

  std::unordered_map<uint32_t, uint16_t> table;  // (string code << 8 | byte) -> code
  uint32_t nextFree = kFirst;
  // After each entry: clear a full table, or widen when the next entry
  // would need another bit.
  auto added = [&] {
    if (nextFree == kFull) {
      w.Put(kClear, width);
      table.clear();
      nextFree = kFirst;
      width = 9;
    } else if (nextFree > MaxCode(width)) {
      ++width;
    }
  };

  uint16_t ent = data[0];
  for (size_t i = 1; i < size; ++i) {
    const uint32_t key = (static_cast<uint32_t>(ent) << 8) | data[i];
    if (auto it = table.find(key); it != table.end()) {
      ent = it->second;
      continue;
    }
    w.Put(ent, width);
    ent = data[i];
    table.emplace(key, static_cast<uint16_t>(nextFree++));
    added();
  }
  // The decoder defines an entry for the last code as well, so the end
  // code comes at the width that entry leads to.
  w.Put(ent, width);
  ++nextFree;
  added();
  w.Put(kEnd, width);
  return w.Finish();
}

}  // namespace qpwtest
