// Nettle finishes a sum in place (padding, then a fresh start), so the
// digest is taken from a copy and the running sum is never finished.
#include "sha256.h"

#include <cstdint>

namespace qpwview {

Sha256::Sha256() { sha256_init(&ctx_); }

void Sha256::Update(const void* data, size_t size) { sha256_update(&ctx_, size, static_cast<const uint8_t*>(data)); }

std::string Sha256::HexDigest() const {
  sha256_ctx finished = ctx_;
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&finished, sizeof digest, digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof digest);
  for (const uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

}  // namespace qpwview
