// SHA-256 (FIPS 180-4), for the manifest's checksum of each notebook.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qpwview {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // The digest as 64 lowercase hexadecimal digits; the object is spent.
  std::string HexDigest();

 private:
  void Block(const uint8_t* p);
  std::array<uint32_t, 8> h_;
  uint8_t buffer_[64];
  size_t used_ = 0;
  uint64_t bytes_ = 0;
};

}  // namespace qpwview
