// The manifest's SHA-256 against the FIPS 180-4 examples, with the message
// handed over in pieces of every awkward size (the padding falls at 55, 56
// and 64 bytes of a block), and asked for its digest more than once.
#include <gtest/gtest.h>

#include <string>

#include "sha256.h"

namespace {

std::string Digest(const std::string& message, size_t piece) {
  qpwview::Sha256 sha;
  for (size_t at = 0; at < message.size(); at += piece) sha.Update(message.data() + at, std::min(piece, message.size() - at));
  return sha.HexDigest();
}

TEST(Sha256, KnownDigestsWhateverThePieces) {
  const struct {
    std::string message, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: the length spills into a block
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases)
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{63}, size_t{64}, size_t{65}, size_t{1} << 20})
      EXPECT_EQ(Digest(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
}

// A digest leaves the sum running: the same digest again, and the digest
// of the whole message once the rest has come.
TEST(Sha256, DigestAgainAndGoOn) {
  qpwview::Sha256 sha;
  sha.Update("ab", 2);
  const std::string first = sha.HexDigest();
  EXPECT_EQ(first, "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603");
  EXPECT_EQ(sha.HexDigest(), first);
  sha.Update("c", 1);
  EXPECT_EQ(sha.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
