// Reads inside one record body: never past its stated length (a fetch past
// it gives the fill and takes nothing), the end of the data inside it, the
// window-sized shortcuts giving what byte-wise fetches give, and the skips
// that leave the stream on the next record.
#include "stream/record_body.h"

#include <gtest/gtest.h>

#include <string>

#include "recording_host.h"

namespace {

using qpwtest::Bytes;

struct Over {
  qpwtest::MemoryFile file;
  StreamBuffer* s = nullptr;
  explicit Over(Bytes data) {
    file.Data = std::move(data);
    s = StreamCreate(&file.Base);
  }
  ~Over() { StreamDestroy(s); }
};

Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + 1);
  return b;
}

TEST(RecordBody, NoFetchPassesTheStatedLength) {
  Over in(Bytes{0x11, 0x22, 0x33, 0x44, 0x55});
  RecordBody b = BodyOf(in.s, 3);
  EXPECT_EQ(BodyWord(b), 0x2211);
  EXPECT_EQ(BodyWord(b, 0xEE), 0xEE33);  // one byte left: the other is the fill
  EXPECT_EQ(BodyByte(b, 0x7F), 0x7F);
  uint8_t out[4] = {1, 1, 1, 1};
  BodyBytes(b, out, 4);
  EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 0);
  EXPECT_FALSE(BodyLeft(b));
  EXPECT_FALSE(b.DataEnded);
  EXPECT_EQ(StreamTell(in.s), 3u);
  EXPECT_EQ(StreamGetByte(in.s), 0x44);  // the next record is untouched
}

TEST(RecordBody, TheDataEndingInsideTheBody) {
  Over in(Bytes{0x01, 0x02});
  RecordBody b = BodyOf(in.s, 6);
  EXPECT_EQ(BodyWord(b), 0x0201);
  EXPECT_FALSE(b.DataEnded);
  EXPECT_EQ(BodyByte(b), 0xFF);
  EXPECT_TRUE(b.DataEnded);
  EXPECT_TRUE(BodyLeft(b));
}

// Every way of taking a body's bytes gives the bytes of the file, wherever
// the window's edge falls in them.
TEST(RecordBody, ShortcutsGiveWhatByteFetchesGive) {
  const Bytes data = Counting(2 * kStreamWindow);
  for (uint32_t start = kStreamWindow - 17; start <= kStreamWindow; ++start) {
    Over bytewise(data), words(data), blocks(data);
    // Fetched up to `start`, so that the window still begins at 0.
    for (Over* o : {&bytewise, &words, &blocks}) StreamSkipBytes(o->s, start);
    RecordBody a = BodyOf(bytewise.s, 16), w = BodyOf(words.s, 16), k = BodyOf(blocks.s, 16);
    std::string byA, byW, byK;
    for (int i = 0; i < 16; ++i) byA += static_cast<char>(BodyByte(a));
    for (int i = 0; i < 8; ++i) {
      const uint16_t v = BodyWord(w);
      byW += static_cast<char>(v & 0xFF);
      byW += static_cast<char>(v >> 8);
    }
    uint8_t out[16];
    BodyBytes(k, out, 5);
    BodyBytes(k, out + 5, 11);
    byK.assign(reinterpret_cast<const char*>(out), 16);
    EXPECT_EQ(byA, std::string(reinterpret_cast<const char*>(data.data() + start), 16)) << start;
    EXPECT_EQ(byW, byA) << start;
    EXPECT_EQ(byK, byA) << start;
    EXPECT_EQ(StreamTell(words.s), start + 16) << start;
    EXPECT_EQ(StreamTell(blocks.s), start + 16) << start;
  }
}

TEST(RecordBody, SkipsStopAtTheBodysEnd) {
  const Bytes data = Counting(40);
  Over in(data);
  RecordBody b = BodyOf(in.s, 10);
  BodyByte(b);
  BodySkip(b, 4);
  EXPECT_EQ(BodyByte(b), data[5]);
  BodySkip(b, 100);  // more than is left
  EXPECT_FALSE(BodyLeft(b));
  EXPECT_EQ(StreamTell(in.s), 10u);
  BodySkipRest(b);  // nothing left: no move
  EXPECT_EQ(StreamTell(in.s), 10u);
  RecordBody next = BodyOf(in.s, 30);
  BodySkipRest(next);
  EXPECT_EQ(StreamTell(in.s), 40u);
}

}  // namespace
