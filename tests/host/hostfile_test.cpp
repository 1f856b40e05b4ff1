// The host file's block cache: exact bytes whatever the order of reads, and
// a row-by-row walk over column-by-column storage reads the file about once.
#include "hostfile.h"

#include <gtest/gtest.h>

#include <random>

#include "temp_dir.h"

namespace {

using qpwhost::detail::BufferedFile;

qpwtest::Bytes Pattern(size_t n) {
  qpwtest::Bytes b(n);
  uint32_t x = 12345;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<uint8_t>(x >> 16);
  }
  return b;
}

// The same from a file through the cache and from bytes in memory.  Only
// a read that finds no byte left counts as reaching the end.
TEST(HostFileCache, ReadsGiveTheFileBytesInAnyOrder) {
  qpwtest::TempDir dir;
  // Larger than the whole cache, so blocks are evicted and read again.
  const size_t size = BufferedFile::kBlockSize * (BufferedFile::kBlockCount + 37) + 1000;
  const qpwtest::Bytes data = Pattern(size);
  const std::string path = dir.Write("big.bin", data);
  for (const bool memory : {false, true}) {
    BufferedFile f;
    if (memory)
      f.OpenMemory(data.data(), data.size());
    else
      ASSERT_TRUE(f.Open(path));
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Size(), size);
    std::mt19937 rng(7);
    std::vector<uint8_t> buf(4096);
    uint64_t ends = 0;
    for (int i = 0; i < 3000; ++i) {
      const uint64_t at = i % 100 == 0 ? size - 1 + rng() % 3 : rng() % (size + 100);  // some at the end
      const uint32_t want = 1 + rng() % 4096;
      f.Seek(at);
      uint32_t got = 0;
      ASSERT_TRUE(f.Read(buf.data(), want, got));
      const uint64_t expected = at >= size ? 0 : std::min<uint64_t>(want, size - at);
      ASSERT_EQ(got, expected) << at;
      ASSERT_TRUE(
          std::equal(buf.begin(), buf.begin() + got, data.begin() + static_cast<long>(std::min<uint64_t>(at, size))))
          << at;
      EXPECT_EQ(f.Tell(), at + got);
      ends += got == 0;
    }
    EXPECT_GT(ends, 0u);
    EXPECT_EQ(f.EndReads(), ends) << (memory ? "memory" : "file");
  }
}

TEST(HostFileCache, InterleavedColumnsAreReadFromTheFileOnce) {
  qpwtest::TempDir dir;
  const size_t size = 20u << 20;  // 20 MiB in 40 "columns" read in turn, 2 KiB at a time
  const qpwtest::Bytes data = Pattern(size);
  BufferedFile f;
  ASSERT_TRUE(f.Open(dir.Write("cols.bin", data)));
  const size_t columns = 40, stretch = size / columns;
  std::vector<uint8_t> buf(2048);
  for (size_t step = 0; step * 2048 < stretch; ++step) {
    for (size_t c = 0; c < columns; ++c) {
      f.Seek(c * stretch + step * 2048);
      uint32_t got = 0;
      ASSERT_TRUE(f.Read(buf.data(), 2048, got));
    }
  }
  EXPECT_GE(f.BytesServed(), size);
  EXPECT_LT(f.BytesFetched(), size + size / 10);
}

TEST(HostFileCache, SmallFilesTakeOnlyTheBlocksTheyNeed) {
  qpwtest::TempDir dir;
  const qpwtest::Bytes data = Pattern(100);
  BufferedFile f;
  ASSERT_TRUE(f.Open(dir.Write("small.bin", data)));
  std::vector<uint8_t> buf(2048);
  uint32_t got = 0;
  ASSERT_TRUE(f.Read(buf.data(), 2048, got));
  EXPECT_EQ(got, 100u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
  ASSERT_TRUE(f.Read(buf.data(), 2048, got));
  EXPECT_EQ(got, 0u);
}

}  // namespace
