// qpwhost UTF-8: the one rule by which the host, qpwview and the browser
// page decide what well-formed UTF-8 is and read characters out of it.
//
// A character is the shortest encoding of a Unicode scalar value: U+0000
// to U+10FFFF without the surrogates U+D800 to U+DFFF (the byte sequences
// C2..DF 80..BF; E0 A0..BF; E1..EC, EE..EF 80..BF; ED 80..9F; F0 90..BF;
// F1..F3 80..BF; F4 80..8F, each lead followed by 80..BF as often as its
// length needs).  Anything else is malformed: a stray continuation byte, a
// lead of C0, C1 or F5..FF, an overlong form, a surrogate, a value above
// U+10FFFF, a sequence cut short.  Each malformed byte stands alone, one
// byte long, for U+FFFD, so that a reader always moves on and every byte
// belongs to exactly one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qpwhost {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
  char32_t codePoint = 0;  // kReplacementCharacter for a malformed byte
  uint8_t size = 0;        // bytes taken: 1 to 4 (1 for a malformed byte)
  bool valid = false;      // well-formed; false for a malformed byte
};

// The character that starts at s[at]; `at` must be below s.size().
Utf8Char DecodeUtf8(std::string_view s, size_t at);

// Whether every byte of `s` belongs to a well-formed character.
bool IsUtf8(std::string_view s);

// The characters of `s` (a malformed byte counts as one).
size_t Utf8Chars(std::string_view s);

// The bytes of the first `chars` characters of `s`: a prefix that never
// cuts a character in two.
size_t Utf8PrefixSize(std::string_view s, size_t chars);

// Appends the encoding of a scalar value; anything else (a surrogate, a
// value above U+10FFFF) is appended as U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace qpwhost
