// The stream window: fetches, refills, seeks and the host calls they make.
#include "stream/stream.h"

#include <gtest/gtest.h>

#include <numeric>

#include "recording_host.h"
#include "stream/memory.h"

namespace {

using qpwtest::Bytes;
using qpwtest::MemoryFile;

Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

struct StreamFixture : ::testing::Test {
  MemoryFile file;
  StreamBuffer* s = nullptr;
  void Make(const Bytes& data) {
    file.Data = data;
    s = StreamCreate(&file.Base);
    ASSERT_NE(s, nullptr);
  }
  void TearDown() override { EXPECT_EQ(StreamDestroy(s), &file.Base); }
};

TEST_F(StreamFixture, EmptyFileReadsAsEndOfData) {
  Make({});
  EXPECT_EQ(StreamGetByte(s), -1);
  EXPECT_EQ(StreamGetWord(s), 0xFFFF);
}

TEST_F(StreamFixture, FileOneByteLongerThanTheWindow) {
  const Bytes data = Counting(kStreamWindow + 1);
  Make(data);
  for (size_t i = 0; i < kStreamWindow; ++i) ASSERT_EQ(StreamGetByte(s), data[i]) << i;
  EXPECT_EQ(file.Reads, 1u);
  EXPECT_EQ(StreamGetByte(s), data[kStreamWindow]);
  EXPECT_EQ(s->BytesLeft, 0);
  EXPECT_EQ(file.Reads, 2u);
  EXPECT_EQ(StreamGetByte(s), -1);
}

TEST_F(StreamFixture, WordsAreLittleEndianAndHalfPastTheEndKeepsTheLowByte) {
  Make({0x34, 0x12, 0x7F});
  EXPECT_EQ(StreamGetWord(s), 0x1234);
  EXPECT_EQ(StreamGetWord(s), 0xFF7F);  // second fetch is -1: high byte 0xFF
  EXPECT_EQ(StreamGetWord(s), 0xFFFF);
}

TEST_F(StreamFixture, SeeksInsideTheWindowNeverCallTheHost) {
  const Bytes data = Counting(3 * kStreamWindow);
  Make(data);
  StreamGetByte(s);  // load the first window
  const uint32_t seeksBefore = file.Seeks;
  struct Case {
    uint32_t offset;
    bool callsHost;
  };
  for (const Case c : {Case{0, false}, Case{100, false}, Case{kStreamWindow - 1, false}}) {
    ASSERT_EQ(StreamSeek(s, c.offset, kSeekSet), 0);
    EXPECT_EQ(file.Seeks, seeksBefore) << c.offset;
    EXPECT_EQ(StreamTell(s), c.offset);
    EXPECT_EQ(StreamGetByte(s), data[c.offset]);
  }
  // One past the window goes to the host, and reads from there.
  ASSERT_EQ(StreamSeek(s, kStreamWindow, kSeekSet), 0);
  EXPECT_EQ(file.Seeks, seeksBefore + 1);
  EXPECT_EQ(StreamTell(s), kStreamWindow);
  EXPECT_EQ(StreamGetByte(s), data[kStreamWindow]);
}

TEST_F(StreamFixture, StepBackOverAHeaderReadsTheSameTypeAgain) {
  Make({0xCA, 0x00, 0x01, 0x00, 0x05});
  EXPECT_EQ(StreamGetWord(s), 202);
  EXPECT_EQ(StreamGetWord(s), 1);
  ASSERT_EQ(StreamSeek(s, static_cast<uint32_t>(-4), kSeekCur), 0);
  EXPECT_EQ(StreamGetWord(s), 202);
}

TEST_F(StreamFixture, FetchesPastTheEndStayAtEndOfData) {
  Make(Counting(10));
  for (int i = 0; i < 10; ++i) StreamGetByte(s);
  for (int i = 0; i < 40000; ++i) ASSERT_EQ(StreamGetByte(s), -1) << i;
  EXPECT_GE(s->BytesLeft, -1);
}

TEST_F(StreamFixture, RefillSeeksBackWhenSomethingMovedTheHostFile) {
  const Bytes data = Counting(2 * kStreamWindow);
  Make(data);
  StreamGetByte(s);
  file.Pos = 17;  // another reader of the same host file
  StreamSeek(s, kStreamWindow - 1, kSeekSet);
  EXPECT_EQ(StreamGetByte(s), data[kStreamWindow - 1]);
  EXPECT_EQ(StreamGetByte(s), data[kStreamWindow]);  // refill from 2048, not 17
  EXPECT_EQ(StreamGetByte(s), data[kStreamWindow + 1]);
}

TEST_F(StreamFixture, FailedReadIsEndOfDataUntilASeekBack) {
  const Bytes data = Counting(100);
  Make(data);
  file.FailReadsFrom = 0;
  EXPECT_EQ(StreamGetByte(s), -1);
  EXPECT_EQ(StreamGetByte(s), -1);
  file.FailReadsFrom = -1;
  ASSERT_EQ(StreamSeek(s, 0, kSeekSet), 0);
  EXPECT_EQ(StreamGetByte(s), data[0]);
  EXPECT_EQ(StreamGetByte(s), data[1]);
}

TEST_F(StreamFixture, FailedHostSeekReportsButKeepsTheOffset) {
  Make(Counting(100));
  file.FailSeeks = true;
  EXPECT_EQ(StreamSeek(s, 5000, kSeekSet), 0xFFFF);
  EXPECT_EQ(s->BufferStart, 5000u);
}

TEST_F(StreamFixture, AHostClaimingMoreThanTheWindowIsCapped) {
  Make(Counting(100));
  file.Base.Read = [](HostFile*, void*, uint32_t, uint32_t* count) -> int32_t {
    *count = 1u << 20;
    return 0;
  };
  StreamGetByte(s);
  EXPECT_EQ(s->BufferCount, kStreamWindow);
}

TEST(BlockMemory, ZeroSizeGivesAUsableByteAndFailuresCanBeInjected) {
  auto* b = static_cast<uint8_t*>(BlockAlloc(0));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0], 0);
  b[0] = 9;
  BlockFree(b);
  BlockFree(nullptr);

  auto* z = static_cast<uint8_t*>(BlockAlloc(1000));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(std::accumulate(z, z + 1000, 0), 0);
  BlockFree(z);

  gMemFailAfter = 1;
  void* first = BlockAlloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(BlockAlloc(8), nullptr);
  gMemFailAfter = -1;
  BlockFree(first);
}

}  // namespace
