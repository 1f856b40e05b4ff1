// The one UTF-8 rule: which byte sequences are characters, and how a
// reader steps over the bytes that are not.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qpwhost/utf8.h"

namespace {

using Chars = std::vector<std::pair<char32_t, int>>;  // code point and bytes taken
// Expected code point for a byte that belongs to no character. The text may also hold a real
// U+FFFD, so the code point alone does not show an error: the real one takes three bytes and is
// valid, a bad byte takes one and is not.
constexpr char32_t kBad = qpwhost::kReplacementCharacter;

// Steps by the size each call returns, so a size of 0 would never end the loop. One bad step makes
// the whole string invalid; an empty string takes no step and stays valid.
Chars Decode(const std::string& s, bool& valid) {
  Chars out;
  valid = true;
  for (size_t i = 0; i < s.size();) {
    const qpwhost::Utf8Char c = qpwhost::DecodeUtf8(s, i);
    out.emplace_back(c.codePoint, c.size);
    valid = valid && c.valid;
    i += c.size;
  }
  return out;
}

// In the malformed rows each bad byte gives its own replacement, and decoding resumes at the very
// next byte: C3 C3 A9 is one bad byte, then U+00E9 from the last two.
TEST(Utf8, WellFormedAndMalformedSequences) {
  const struct {
    const char* what;
    std::string bytes;
    Chars chars;
    bool valid;
  } cases[] = {
      {"empty", "", {}, true},
      {"ASCII ends", std::string("\x00\x7F", 2), {{0, 1}, {0x7F, 1}}, true},
      {"two bytes, lowest and highest", "\xC2\x80\xDF\xBF", {{0x80, 2}, {0x7FF, 2}}, true},
      {"three bytes, lowest and highest", "\xE0\xA0\x80\xEF\xBF\xBF", {{0x800, 3}, {0xFFFF, 3}}, true},
      {"four bytes, lowest and highest", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {{0x10000, 4}, {0x10FFFF, 4}}, true},
      {"beside the surrogates", "\xED\x9F\xBF\xEE\x80\x80", {{0xD7FF, 3}, {0xE000, 3}}, true},
      {"a real U+FFFD is valid", "\xEF\xBF\xBD", {{0xFFFD, 3}}, true},
      {"mixed text", "caf\xC3\xA9 \xE2\x82\xAC", {{'c', 1}, {'a', 1}, {'f', 1}, {0xE9, 2}, {' ', 1}, {0x20AC, 3}}, true},
      {"overlong two bytes", "\xC0\x80\xC1\xBF", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}, false},
      {"overlong three bytes", "\xE0\x9F\xBF", {{kBad, 1}, {kBad, 1}, {kBad, 1}}, false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}, false},
      {"high surrogate", "\xED\xA0\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}}, false},
      {"low surrogate", "\xED\xBF\xBF", {{kBad, 1}, {kBad, 1}, {kBad, 1}}, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}, false},
      {"lead F5", "\xF5\x80\x80\x80", {{kBad, 1}, {kBad, 1}, {kBad, 1}, {kBad, 1}}, false},
      {"byte FF", "a\xFF", {{'a', 1}, {kBad, 1}}, false},
      {"stray continuation bytes", "\x80\xBF", {{kBad, 1}, {kBad, 1}}, false},
      {"cut at the end", "a\xC3", {{'a', 1}, {kBad, 1}}, false},
      {"cut three-byte sequence", "\xE2\x82", {{kBad, 1}, {kBad, 1}}, false},
      {"cut four-byte sequence", "\xF0\x9F\x98", {{kBad, 1}, {kBad, 1}, {kBad, 1}}, false},
      {"cut by ASCII", "\xE2\x82" "A", {{kBad, 1}, {kBad, 1}, {'A', 1}}, false},
      {"lead then a lead", "\xC3\xC3\xA9", {{kBad, 1}, {0xE9, 2}}, false},
  };
  for (const auto& c : cases) {
    bool valid = false;
    EXPECT_EQ(Decode(c.bytes, valid), c.chars) << c.what;
    EXPECT_EQ(valid, c.valid) << c.what;
    EXPECT_EQ(qpwhost::IsUtf8(c.bytes), c.valid) << c.what;
    EXPECT_EQ(qpwhost::Utf8Chars(c.bytes), c.chars.size()) << c.what;
    size_t prefix = 0;
    // The expected prefix grows by one character's bytes per round: for the mixed text 0, 1, 2, 3,
    // 5, 6, 9. The last round asks for one character more than there are and must still get the
    // whole size.
    for (size_t n = 0; n <= c.chars.size() + 1; ++n) {
      EXPECT_EQ(qpwhost::Utf8PrefixSize(c.bytes, n), prefix) << c.what << ", " << n << " characters";
      if (n < c.chars.size()) prefix += static_cast<size_t>(c.chars[n].second);
    }
    // Malformed input cannot round-trip, since each bad byte would come back as the three bytes of
    // U+FFFD.
    if (c.valid) {
      std::string again;
      for (const auto& [cp, size] : c.chars) qpwhost::AppendUtf8(again, cp);
      EXPECT_EQ(again, c.bytes) << c.what;
    }
  }
}

// Every scalar value reads back from its encoding, and of all sequences of
// two and three bytes exactly those that are the shortest encoding of a
// scalar value are accepted: no overlong form and no surrogate slips through.
TEST(Utf8, EveryScalarValueAndEveryShortSequence) {
  std::string bytes;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates are appended as U+FFFD, so they would not read back as themselves.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    bytes.clear();
    qpwhost::AppendUtf8(bytes, cp);
    const qpwhost::Utf8Char c = qpwhost::DecodeUtf8(bytes, 0);
    ASSERT_TRUE(c.valid && c.codePoint == cp && c.size == bytes.size()) << std::hex << static_cast<uint32_t>(cp);
  }
  size_t accepted = 0;
  // Two-byte sequences are covered as the first two of the three bytes.
  for (uint32_t v = 0x800000; v <= 0xFFFFFF; ++v) {  // three bytes, the first at least 0x80
    bytes.assign({static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)});
    const qpwhost::Utf8Char c = qpwhost::DecodeUtf8(bytes, 0);
    if (!c.valid || c.size == 1) continue;
    std::string again;
    qpwhost::AppendUtf8(again, c.codePoint);
    // An overlong form would come back shorter: E0 9F BF, if taken as U+07FF, would be written
    // again as DF BF.
    ASSERT_EQ(again, bytes.substr(0, c.size)) << std::hex << v;
    // Two-byte characters are left out of the count because each turns up 256 times, once per
    // third byte.
    if (c.size == 3) ++accepted;
  }
  // 65536 - 2048 - 2048 = 61440. The comparison above rules out wrong acceptances; this count
  // rules out wrong rejections.
  EXPECT_EQ(accepted, size_t{0x10000 - 0x800 - 0x800});  // U+0800..U+FFFF without the surrogates
}

TEST(Utf8, AppendingWhatIsNoScalarValueGivesTheReplacementCharacter) {
  // Both ends of the surrogate range, the first value past U+10FFFF and the largest 32-bit value.
  for (const char32_t cp : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out = "x";
    qpwhost::AppendUtf8(out, cp);
    EXPECT_EQ(out, "x\xEF\xBF\xBD") << std::hex << static_cast<uint32_t>(cp);
  }
}

}  // namespace
