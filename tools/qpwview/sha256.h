// SHA-256 for the manifest's checksum of each notebook: Nettle's, behind
// the two calls the workers need.
#pragma once

#include <nettle/sha2.h>

#include <cstddef>
#include <string>

namespace qpwview {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  // The digest of everything given so far, as 64 lowercase hexadecimal
  // digits.  It leaves the sum as it was: asking again gives the same
  // digest, and more data may follow.
  std::string HexDigest() const;

 private:
  sha256_ctx ctx_;
};

}  // namespace qpwview
