// The stream window: fetches, refills, seeks and the host calls they make.
#include "stream/stream.h"

#include <gtest/gtest.h>

#include <numeric>

#include "recording_host.h"
#include "stream/memory.h"

namespace {

using qpwtest::Bytes;
using qpwtest::MemoryFile;

// Runs a StreamBuffer over an in-memory host file and checks both the bytes it returns and how
// many reads and seeks reach the host. Each fixture test calls Make once, then fetches or seeks
// through s, while the shared file object counts the calls and can be told to fail. Counting gives
// position i the byte i * 7 + 3 modulo 256, so most wrong offsets show as wrong values, though the
// pattern repeats every 256 bytes. The last test leaves the stream aside and covers the block
// allocator, whose failure counter gMemFailAfter is global and is put back to -1 after use.
Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

struct StreamFixture : ::testing::Test {
  MemoryFile file;
  StreamBuffer* s = nullptr;
  // An ASSERT macro returns from the function it stands in, so Make has to return void.
  void Make(const Bytes& data) {
    file.Data = data;
    s = StreamCreate(&file.Base);
    ASSERT_NE(s, nullptr);
  }
  // Destroying the stream is expected to hand back the host file it was created on, which the
  // fixture still owns.
  void TearDown() override { EXPECT_EQ(StreamDestroy(s), &file.Base); }
};

TEST_F(StreamFixture, EmptyFileReadsAsEndOfData) {
  Make({});
  EXPECT_EQ(StreamGetByte(s), -1);
  // Both byte fetches give -1, which sets all 16 bits. A word of data can hold 0xFFFF too, so only
  // the byte fetch tells the end apart from data.
  EXPECT_EQ(StreamGetWord(s), 0xFFFF);
}

TEST_F(StreamFixture, FileOneByteLongerThanTheWindow) {
  const Bytes data = Counting(kStreamWindow + 1);
  Make(data);
  // The whole first window has to come from a single host read, made by the first fetch.
  for (size_t i = 0; i < kStreamWindow; ++i) ASSERT_EQ(StreamGetByte(s), data[i]) << i;
  EXPECT_EQ(file.Reads, 1u);
  EXPECT_EQ(StreamGetByte(s), data[kStreamWindow]);
  // The second read brought one byte and it has been taken, so nothing is left, but the end is
  // only found by the next fetch.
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
  // The seek count is taken after this load, so that host calls made for the first refill are not
  // counted against the seeks below.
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
  // The two words took 4 bytes. Minus 4 is passed as its unsigned bit pattern and has to lead back
  // to offset 0, where 0xCA 0x00 reads as 202 again.
  ASSERT_EQ(StreamSeek(s, static_cast<uint32_t>(-4), kSeekCur), 0);
  EXPECT_EQ(StreamGetWord(s), 202);
}

TEST_F(StreamFixture, FetchesPastTheEndStayAtEndOfData) {
  Make(Counting(10));
  for (int i = 0; i < 10; ++i) StreamGetByte(s);
  // 40000 is more than a signed 16-bit counter can go down without wrapping. A count lowered on
  // each failed fetch would turn positive in this loop and hand out stale bytes.
  for (int i = 0; i < 40000; ++i) ASSERT_EQ(StreamGetByte(s), -1) << i;
  EXPECT_GE(s->BytesLeft, -1);
}

TEST_F(StreamFixture, RefillSeeksBackWhenSomethingMovedTheHostFile) {
  const Bytes data = Counting(2 * kStreamWindow);
  Make(data);
  StreamGetByte(s);
  file.Pos = 17;  // another reader of the same host file
  // This offset is still in the loaded window, so the moved host position does not matter until
  // the fetch after it needs a refill.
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
  // The host can read again by now, and the seek to 0 has to clear the end state left by the
  // failed read.
  ASSERT_EQ(StreamSeek(s, 0, kSeekSet), 0);
  EXPECT_EQ(StreamGetByte(s), data[0]);
  EXPECT_EQ(StreamGetByte(s), data[1]);
}

TEST_F(StreamFixture, FailedHostSeekReportsButKeepsTheOffset) {
  Make(Counting(100));
  file.FailSeeks = true;
  EXPECT_EQ(StreamSeek(s, 5000, kSeekSet), 0xFFFF);
  // The stream stands at the requested offset even though the host refused it, so callers have to
  // look at the result of the seek.
  EXPECT_EQ(s->BufferStart, 5000u);
}

TEST_F(StreamFixture, AHostClaimingMoreThanTheWindowIsCapped) {
  Make(Counting(100));
  // Reports 1048576 bytes while writing none. If that count were taken as it is, fetches would run
  // past the end of the window's memory.
  file.Base.Read = [](HostFile*, void*, uint32_t, uint32_t* count) -> int32_t {
    *count = 1u << 20;
    return 0;
  };
  StreamGetByte(s);
  EXPECT_EQ(s->BufferCount, kStreamWindow);
}

// Host calls made so far, to see which seeks reach the host.
struct HostCalls {
  // The two counts are compared as a pair, so a step counts as free of host calls only if neither
  // has moved.
  uint32_t Reads, Seeks;
  bool operator==(const HostCalls&) const = default;
};
HostCalls CallsOf(const MemoryFile& f) { return {f.Reads, f.Seeks}; }

TEST_F(StreamFixture, KeptWindowsServeTheirStretchesWithoutTheHost) {
  const Bytes data = Counting(8 * kStreamWindow);
  Make(data);
  struct Step {
    uint16_t Slot;
    uint32_t Offset;
    bool CallsHost;
  };
  // The steps build on each other, so their order matters. Window 0 is filled from offset 10 and
  // holds 2048 bytes, 10 to 2057; window 1 holds 9000 to 11047, which is why slot 2 asking for
  // 9003 needs no window of its own yet.
  const Step steps[] = {
      {0, 10, true},     // first use: seek and refill
      {1, 9000, true},   // another stretch
      {0, 11, false},    // back in window 0
      {1, 9001, false},  // and in window 1
      {0, 100, false},
      {0, 2057, true},   // the word crosses what window 0 holds: it refills from 2058
      {1, 9002, false},
      {2, 9003, false},  // the window in use (1) holds it: no switch
      {0, 2058, false},  // window 0 moved on and is kept there
      {2, 15000, true},
      {1, 9004, false},  // window 1 stood where it was left
  };
  for (const Step& st : steps) {
    // Taken before the seek and compared after the fetches, because a refill may wait until a byte
    // is needed.
    const HostCalls before = CallsOf(file);
    ASSERT_EQ(StreamSeekKept(s, st.Slot, st.Offset), 0);
    EXPECT_EQ(StreamTell(s), st.Offset);
    EXPECT_EQ(StreamGetByte(s), data[st.Offset]) << st.Offset;
    EXPECT_EQ(StreamGetWord(s), data[st.Offset + 1] | (data[st.Offset + 2] << 8)) << st.Offset;
    EXPECT_EQ(CallsOf(file) == before, !st.CallsHost) << "slot " << st.Slot << " at " << st.Offset;
  }
}

TEST_F(StreamFixture, AKeptWindowFetchesOnAcrossItsEndAndToTheEndOfTheData) {
  const Bytes data = Counting(kStreamWindow + 300);
  Make(data);
  ASSERT_EQ(StreamSeekKept(s, 3, 100), 0);
  // Slot 3 first holds 100 to 2147, so this loop crosses one refill, from 2148 to the last byte at
  // 2347.
  for (size_t i = 100; i < data.size(); ++i) ASSERT_EQ(StreamGetByte(s), data[i]) << i;
  EXPECT_EQ(StreamGetByte(s), -1);
  const uint32_t told = StreamTell(s);
  // Away and back: the end is where it was, and tells the same.
  ASSERT_EQ(StreamSeekKept(s, 4, 0), 0);
  EXPECT_EQ(StreamGetByte(s), data[0]);
  ASSERT_EQ(StreamSeekKept(s, 3, kStreamWindow + 299), 0);
  EXPECT_EQ(StreamGetByte(s), data[kStreamWindow + 299]);
  EXPECT_EQ(StreamGetByte(s), -1);
  EXPECT_EQ(StreamTell(s), told);
}

TEST_F(StreamFixture, AWindowTheHostCouldNotBePlacedForIsNotKept) {
  const Bytes data = Counting(8 * kStreamWindow);
  Make(data);
  ASSERT_EQ(StreamSeekKept(s, 0, 0), 0);
  StreamGetByte(s);
  file.FailSeeks = true;  // the refill for 9000 reads where the host stands
  EXPECT_EQ(StreamSeekKept(s, 1, 9000), 0xFFFF);
  // This fetch fills the window from wherever the host stands, so its bytes do not belong to
  // offset 9000.
  StreamGetByte(s);
  file.FailSeeks = false;
  ASSERT_EQ(StreamSeekKept(s, 0, 5), 0);
  const HostCalls before = CallsOf(file);
  // 9001 would lie inside the window filled above, so serving it from memory would return the
  // wrong bytes.
  ASSERT_EQ(StreamSeekKept(s, 1, 9001), 0);
  EXPECT_EQ(StreamGetByte(s), data[9001]);
  EXPECT_NE(CallsOf(file), before);  // read again, from the host
}

TEST_F(StreamFixture, DroppedKeptWindowsAreReadAgainButTheOneInUseStays) {
  const Bytes data = Counting(8 * kStreamWindow);
  Make(data);
  for (uint16_t slot = 0; slot < 3; ++slot) {
    ASSERT_EQ(StreamSeekKept(s, slot, slot * 5000u), 0);
    StreamGetByte(s);
  }
  StreamDropKeptWindows(s);
  HostCalls before = CallsOf(file);
  ASSERT_EQ(StreamSeekKept(s, 2, 10001), 0);  // the one in use
  EXPECT_EQ(StreamGetByte(s), data[10001]);
  EXPECT_EQ(CallsOf(file), before);
  // Both offsets lie one byte into stretches loaded before the drop, so only a dropped window
  // makes the host calls necessary.
  for (uint16_t slot = 0; slot < 2; ++slot) {
    before = CallsOf(file);
    ASSERT_EQ(StreamSeekKept(s, slot, slot * 5000u + 1), 0);
    EXPECT_EQ(StreamGetByte(s), data[slot * 5000u + 1]);
    EXPECT_NE(CallsOf(file), before) << slot;
  }
}

TEST_F(StreamFixture, WithoutMemoryForAWindowAKeptSeekIsAPlainSeek) {
  const Bytes data = Counting(8 * kStreamWindow);
  Make(data);
  // Set after Make, so that the stream itself exists and only later allocations fail.
  gMemFailAfter = 0;
  // 101 was loaded by the first seek, but with a single window the stretch at 9000 has replaced
  // it, so it is read again.
  for (const uint32_t at : {100u, 9000u, 101u}) {
    const HostCalls before = CallsOf(file);
    ASSERT_EQ(StreamSeekKept(s, 5, at), 0);
    EXPECT_EQ(StreamGetByte(s), data[at]);
    EXPECT_NE(CallsOf(file), before) << at;  // each seek out of the one window goes to the host
  }
  gMemFailAfter = -1;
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
  // The bytes are unsigned, so the sum is 0 only if each of them is 0.
  EXPECT_EQ(std::accumulate(z, z + 1000, 0), 0);
  BlockFree(z);

  // Lets one allocation through and fails the next.
  gMemFailAfter = 1;
  void* first = BlockAlloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(BlockAlloc(8), nullptr);
  gMemFailAfter = -1;
  BlockFree(first);
}

}  // namespace
