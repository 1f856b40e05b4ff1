// An LZW encoder of the TIFF kind for building chart property records:
// codes of 9 to 12 bits packed most significant bit first, a clear code
// first, one code early widening, a clear code when the table is full, and
// an end code.  The code writer also packs hand-made code streams.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "notebook_writer.h"

namespace qpwtest {

class LzwCodeWriter {
 public:
  LzwCodeWriter& Put(uint16_t code, int width);
  // Codes of one width.
  LzwCodeWriter& Put(std::initializer_list<uint16_t> codes, int width = 9);
  Bytes Finish() const;  // the last byte padded with zero bits

 private:
  Bytes out_;
  uint32_t pending_ = 0;
  int pendingBits_ = 0;
};

Bytes LzwEncode(const uint8_t* data, size_t size);
inline Bytes LzwEncode(const Bytes& raw) { return LzwEncode(raw.data(), raw.size()); }

}  // namespace qpwtest
