// qpwview's output files gather writes in a buffer of their own: whatever
// mix of small writes, records built in place, writes larger than the
// buffer and a rewrite, the file holds exactly the bytes written, in order.
#include "output_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tool_run.h"

namespace qpwtest {
namespace {

using qpwview::OutputFile;

// A text of `n` bytes that tells its place: position-dependent letters.
std::string Piece(size_t n, char base) {
  std::string s(n, base);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(base + i % 23);
  return s;
}

TEST(OutputFileBuffer, KeepsEveryWriteInOrder) {
  struct Step {
    size_t size;
    bool inPlace;  // Room and Wrote instead of Write
  };
  const size_t mib = 1u << 20;
  const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
      {"small writes", {{5, false}, {1, true}, {300, false}, {7, true}}},
      {"writes that fill the buffer past its end", {{mib - 3, false}, {10, false}, {mib - 1, true}, {2, true}}},
      {"a write larger than the buffer between small ones", {{17, false}, {3 * mib + 5, false}, {9, true}}},
      {"a record larger than the buffer built in place", {{11, true}, {2 * mib + 1, true}, {4, false}}},
  };
  for (const auto& [what, steps] : cases) {
    TempDir tmp;
    const fs::path path = tmp / "out.csv";
    std::string expected;
    {
      OutputFile f(path.string());
      char base = 'A';
      for (const Step& s : steps) {
        const std::string text = Piece(s.size, base++);
        expected += text;
        if (s.inPlace) {
          // Room may give more than is used: only what Wrote says counts.
          char* p = f.Room(s.size + 64);
          std::memcpy(p, text.data(), text.size());
          std::memset(p + text.size(), '#', 64);
          f.Wrote(text.size());
        } else {
          f.Write(text);
        }
      }
      std::string why;
      ASSERT_TRUE(f.Commit(why)) << what << ": " << why;
    }
    EXPECT_EQ(ReadFile(path), expected) << what;
    EXPECT_EQ(FileNames(tmp.path()), std::vector<std::string>{"out.csv"}) << what;
  }
}

// A rewrite reads back what was buffered too, and what a file settled for
// its commit still reaches it.
TEST(OutputFileBuffer, RewriteAndSettleSeeTheBufferedBytes) {
  TempDir tmp;
  const fs::path path = tmp / "out.csv";
  OutputFile f(path.string());
  f.Write("abc,");
  std::memcpy(f.Room(3), "def", 3);
  f.Wrote(3);
  f.Rewrite([&f](std::FILE* from) {
    char buf[64];
    const size_t n = std::fread(buf, 1, sizeof buf, from);
    std::string record = "[";
    record.append(buf, n).append("]");
    f.Write(record);
  });
  f.Write("+tail");
  f.Settle();
  std::string why;
  ASSERT_TRUE(f.Commit(why)) << why;
  EXPECT_EQ(ReadFile(path), "[abc,def]+tail");
}

}  // namespace
}  // namespace qpwtest
