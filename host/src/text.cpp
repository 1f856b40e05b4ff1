// Label text is 8-bit Windows-1252; everything the host hands out is UTF-8.
// glibc's iconv does the conversion.  Bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD rather than
// ending the text.  Also here: reading UTF-8 back, by the one rule
// qpwhost/utf8.h gives.
#include <errno.h>
#include <iconv.h>

#include <cstdint>
#include <cstring>

#include "document_impl.h"
#include "qpwhost/utf8.h"

namespace qpwhost {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Eight bytes at a time: a label is mostly a few words of ASCII.
bool IsAscii(const std::string& s) {
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const char* p = s.data();
  const size_t n = s.size();
  uint64_t w = 0;
  if (n < 8) {
    std::memcpy(&w, p, n);
    return (w & kHighs) == 0;
  }
  uint64_t any = 0;
  for (size_t i = 0; i + 8 <= n; i += 8) {
    std::memcpy(&w, p + i, 8);
    any |= w;
  }
  std::memcpy(&w, p + n - 8, 8);  // the tail, overlapping the words before
  return ((any | w) & kHighs) == 0;
}

}  // namespace

std::string Utf8FromWindows1252(const std::string& bytes) {
  std::string out;
  Utf8FromWindows1252(bytes, out);
  return out;
}

void Utf8FromWindows1252(const std::string& bytes, std::string& out) {
  if (IsAscii(bytes)) {
    out = bytes;
    return;
  }
  // One converter per thread: iconv descriptors carry state and are not shared.
  thread_local iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
  out.clear();
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter (a C library without the table): keep ASCII, mark the rest.
    for (unsigned char c : bytes) {
      if (c < 0x80)
        out += static_cast<char>(c);
      else
        out += kReplacement;
    }
    return;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.resize(bytes.size() * 3 + 4);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == EILSEQ || errno == EINVAL) {
      // An undefined byte: put the replacement character in and go on.
      if (dstLeft < 3) break;
      for (int i = 0; i < 3; ++i) *dst++ = kReplacement[i];
      dstLeft -= 3;
      ++in;
      --inLeft;
      continue;
    }
    break;  // E2BIG cannot happen: three output bytes per input byte is enough
  }
  out.resize(out.size() - dstLeft);
}

Utf8Char DecodeUtf8(std::string_view s, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[at + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  constexpr Utf8Char kMalformed{kReplacementCharacter, 1, false};
  // The length a lead byte announces, and the range its first continuation
  // byte must fall in: narrower after E0 and F0 (no overlong forms), ED (no
  // surrogates) and F4 (nothing above U+10FFFF).
  size_t size = 0;
  if (lead >= 0xC2 && lead <= 0xDF) size = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) size = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) size = 4;
  else return kMalformed;
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (s.size() - at < size || byte(1) < low || byte(1) > high) return kMalformed;
  char32_t cp = lead & (0x7Fu >> size);
  for (size_t k = 1; k < size; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return kMalformed;
    cp = cp << 6 | (byte(k) & 0x3Fu);
  }
  return {cp, static_cast<uint8_t>(size), true};
}

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = DecodeUtf8(s, i);
    if (!c.valid) return false;
    i += c.size;
  }
  return true;
}

size_t Utf8Chars(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) i += DecodeUtf8(s, i).size;
  return n;
}

size_t Utf8PrefixSize(std::string_view s, size_t chars) {
  size_t i = 0;
  for (size_t n = 0; i < s.size() && n < chars; ++n) i += DecodeUtf8(s, i).size;
  return i;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void detail::Utf8InPlace(std::string& text, std::string& scratch) {
  if (IsAscii(text)) return;
  Utf8FromWindows1252(text, scratch);
  text.swap(scratch);
}

}  // namespace qpwhost
