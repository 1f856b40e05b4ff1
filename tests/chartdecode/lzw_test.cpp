// The LZW expansion on hand-made code streams: the code cases a TIFF
// decoder must get right, the output limit, and streams that break the
// rules (no leading clear, no end code, more codes than the table holds).
#include "chartdecode/lzw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "lzw_encoder.h"

namespace {

using qpwtest::Bytes;
using qpwtest::LzwCodeWriter;

struct Expansion {
  std::unique_ptr<LzwWork> work = std::make_unique<LzwWork>();
  Bytes out;
  uint32_t written = 0;

  const Bytes& Run(const Bytes& in, uint32_t limit, uint32_t room = 0) {
    out.assign(room != 0 ? room : limit, 0xEE);
    written = LzwExpand(in.data(), static_cast<uint32_t>(in.size()), out.data(), work.get(), limit);
    out.resize(written);
    return out;
  }
};

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The width the decoder reads the next code with, given its next free code.
int WidthFor(uint32_t nextFree) {
  if (nextFree < 511) return 9;
  if (nextFree < 1023) return 10;
  if (nextFree < 2047) return 11;
  return 12;
}

TEST(LzwReadCode, CutsNineBitCodesAndEndsWhereTheBitsRunOut) {
  // 256 and 65 as two 9-bit codes: 100000000 001000001, padded to 3 bytes.
  const Bytes in = {0x80, 0x10, 0x40};
  LzwReader r;
  LzwReaderStart(&r, in.data(), static_cast<uint32_t>(in.size()));
  EXPECT_EQ(LzwReadCode(&r), 256);
  EXPECT_EQ(LzwReadCode(&r), 65);
  EXPECT_EQ(LzwReadCode(&r), kLzwEndCode);  // 6 bits are left, a code needs 9
  EXPECT_EQ(LzwReadCode(&r), kLzwEndCode);
}

struct StreamCase {
  const char* Name;
  Bytes In;
  uint32_t Limit;
  Bytes Expected;
};

TEST(LzwExpand, HandMadeStreams) {
  const StreamCase cases[] = {
      {"one literal", LzwCodeWriter().Put({256, 65, 257}).Finish(), 100, B("A")},
      {"code used before it is defined", LzwCodeWriter().Put({256, 65, 258, 257}).Finish(), 100, B("AAA")},
      {"defined code", LzwCodeWriter().Put({256, 65, 66, 258, 259, 257}).Finish(), 100, B("ABABBA")},
      // After the clear, 258 is free again: it is read as 'C' + 'C', not "AB".
      {"clear mid-stream", LzwCodeWriter().Put({256, 65, 66, 258, 256, 67, 258, 257}).Finish(), 100,
       B("ABABCCC")},
      {"repeated clears", LzwCodeWriter().Put({256, 256, 256, 65, 257}).Finish(), 100, B("A")},
      {"end right after the clear", LzwCodeWriter().Put({256, 257, 65}).Finish(), 100, {}},
      {"no leading clear decodes as if one came first", LzwCodeWriter().Put({65, 66, 258, 257}).Finish(), 100,
       B("ABAB")},
      {"input ends without an end code", LzwCodeWriter().Put({256, 65, 66, 258}).Finish(), 100, B("ABAB")},
      {"all-zero input is a run of zero literals", Bytes(9, 0), 100, Bytes(8, 0)},
      {"empty input", {}, 100, {}},
      // "AA" would pass the limit of 2: it is dropped whole, 'B' still fits.
      {"string that does not fit is dropped", LzwCodeWriter().Put({256, 65, 258, 66, 257}).Finish(), 2, B("AB")},
      {"limit 0 writes nothing", LzwCodeWriter().Put({256, 65, 66, 257}).Finish(), 0, {}},
      {"decoding goes on after a dropped string",
       LzwCodeWriter().Put({256, 65, 66, 67, 68, 258, 69, 257}).Finish(), 5, B("ABCDE")},
  };
  for (const StreamCase& c : cases) {
    Expansion e;
    EXPECT_EQ(e.Run(c.In, c.Limit, 100), c.Expected) << c.Name;
  }
}

TEST(LzwExpand, CodesWidenOneCodeEarly) {
  // 254 literals after the clear define codes 258..510; the next code is
  // read with 10 bits.  Code 300 was defined by literals 42 and 43.
  for (const int nextWidth : {10, 9}) {
    LzwCodeWriter w;
    w.Put(256, 9);
    Bytes expected;
    for (uint16_t i = 0; i < 254; ++i) {
      w.Put(i, 9);
      expected.push_back(static_cast<uint8_t>(i));
    }
    w.Put(300, nextWidth).Put(257, nextWidth);
    Expansion e;
    const Bytes& out = e.Run(w.Finish(), 1000);
    if (nextWidth == 10) {
      expected.push_back(42);
      expected.push_back(43);
      EXPECT_EQ(out, expected);
    } else {
      EXPECT_NE(out, expected) << "a 9-bit code after 253 definitions must not decode";
    }
  }
}

TEST(LzwExpand, AFullTableIsFrozenAtTwelveBits) {
  // 5000 literals with no clear code: the table fills at code 4095, the
  // width stays 12, and later codes keep the strings they had.
  LzwCodeWriter w;
  w.Put(256, 9);
  Bytes expected;
  uint32_t nextFree = 258;
  for (uint32_t i = 0; i < 5000; ++i) {
    w.Put(static_cast<uint16_t>(i % 256), WidthFor(nextFree));
    expected.push_back(static_cast<uint8_t>(i % 256));
    if (i > 0 && nextFree < 4096) ++nextFree;
  }
  ASSERT_EQ(nextFree, 4096u);
  // Literal i defines code 257 + i: code 4095 came from literals 3837, 3838.
  w.Put(4095, 12).Put(4095, 12).Put(257, 12);
  for (int k = 0; k < 2; ++k) {
    expected.push_back(static_cast<uint8_t>(3837 % 256));
    expected.push_back(static_cast<uint8_t>(3838 % 256));
  }
  Expansion e;
  EXPECT_EQ(e.Run(w.Finish(), 100000), expected);
}

TEST(LzwExpand, TheLongestStringsFitTheStack) {
  // Each code in turn is the one about to be defined, so code n stands for
  // n - 256 'A's: the longest string any 12-bit stream can make.
  LzwCodeWriter w;
  w.Put(256, 9).Put(65, 9);
  uint64_t total = 1;
  uint32_t nextFree = 258;
  for (uint32_t code = 258; code < 4096; ++code) {
    w.Put(static_cast<uint16_t>(code), WidthFor(nextFree));
    total += code - 256;
    ++nextFree;
  }
  w.Put(4095, 12).Put(257, 12);
  total += 4095 - 256;
  Expansion e;
  const Bytes& out = e.Run(w.Finish(), 8000000);
  ASSERT_EQ(out.size(), total);
  EXPECT_EQ(std::count(out.begin(), out.end(), 'A'), static_cast<long>(total));
}

TEST(LzwExpand, ATableLeftInTheWorkBlockIsNotTrusted) {
  // A work block full of garbage: codes read before they are defined must
  // still walk only entries inside the table.
  Expansion e;
  std::memset(e.work.get(), 0xFF, sizeof(LzwWork));
  const Bytes in = LzwCodeWriter().Put({256, 65, 400, 300, 257}).Finish();
  e.Run(in, 100);
  EXPECT_EQ(e.written, 1u + 2u + 3u);
}

}  // namespace
