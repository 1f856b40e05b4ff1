// Label text is 8-bit Windows-1252; everything the host hands out is UTF-8.
// glibc's iconv does the conversion.  Bytes that Windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+FFFD rather than
// ending the text.
#include <errno.h>
#include <iconv.h>

#include <cstdint>
#include <cstring>

#include "document_impl.h"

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

void detail::Utf8InPlace(std::string& text, std::string& scratch) {
  if (IsAscii(text)) return;
  Utf8FromWindows1252(text, scratch);
  text.swap(scratch);
}

}  // namespace qpwhost
