// qpwview's output files gather writes in a buffer of their own: whatever
// mix of small writes, records built in place, writes larger than the
// buffer and a rewrite, the file holds exactly the bytes written, in order.
// The writers write through a caller's sink (the browser page's) the very
// bytes they write to files.
#include "output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "notebooks.h"
#include "tool_run.h"
#include "writer.h"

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
  f.Rewrite([&f](const qpwview::ReadBack& from) {
    char buf[64];
    const size_t n = from(buf, sizeof buf);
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

// Outputs held in memory, as the browser page's sink hands them on: what
// each output holds, and whether it was committed.
struct MemoryOutputs {
  std::map<std::string, std::string> bytes;
  std::set<std::string> committed;
  std::unique_ptr<qpwview::OutputSink> Open(const std::string& name) {
    struct Sink final : qpwview::OutputSink {
      std::string& out;
      std::set<std::string>& committed;
      std::string name, old;
      size_t at = 0;
      Sink(std::string& o, std::set<std::string>& c, std::string n) : out(o), committed(c), name(std::move(n)) {}
      std::string Put(const char* data, size_t size) override {
        out.append(data, size);
        return {};
      }
      std::string BeginRewrite() override {
        old = std::exchange(out, {});
        at = 0;
        return {};
      }
      size_t Reread(char* into, size_t size) override {
        const size_t n = std::min(size, old.size() - at);
        std::memcpy(into, old.data() + at, n);
        at += n;
        return n;
      }
      std::string EndRewrite() override {
        old.clear();
        return {};
      }
      std::string Commit() override {
        committed.insert(name);
        return {};
      }
    };
    return std::make_unique<Sink>(bytes[name], committed, name);
  }
};

// The CSV and JSON writers through a sink give qpwview's files byte for
// byte: a notebook with charts, and one whose later row is wider than the
// first (the CSV is read back and padded, through the sink).  Nothing is
// committed before the writers' Commit.
TEST(OutputSink, TheWritersGiveQpwviewsFilesThroughASink) {
  NotebookWriter wide;
  wide.Version(0x1002).SheetStart(0).SheetName("W").Extent({{3, 3}});
  wide.Label(0, 0, "title, \"q\"").Integer(2, 2, 5).Integer(3, 2, 6);
  wide.CellAreaEnd().EndOfSheets().EndOfFile();
  TempDir tmp;
  WriteFile(tmp / "wide.wb2", wide.data);
  for (const fs::path& notebook : {fs::path(QPW_SOURCE_DIR) / "examples" / "example.wb2", tmp / "wide.wb2"}) {
    const std::string stem = notebook.stem().string();
    const fs::path out = tmp / ("out-" + stem);
    const RunResult r = RunProgram({kQpwview, "-q", "--format", "csv,json", "-o", out.string(), notebook.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    qpwhost::Error err;
    qpwhost::Document doc = qpwhost::Document::Open(notebook.string(), {QPW_MODULE_FILE, 0}, err);
    ASSERT_TRUE(err.ok()) << err.message;
    MemoryOutputs outputs;
    qpwview::Losses losses;
    qpwview::DocumentInfo info;
    info.sourceName = notebook.filename().string();
    info.fileType = doc.FileType();
    info.stem = stem;
    info.losses = &losses;
    info.sinks = [&outputs](const std::string& name) { return outputs.Open(name); };
    std::vector<std::unique_ptr<qpwview::Writer>> writers;
    writers.push_back(qpwview::MakeCsvWriter(info, false));
    writers.push_back(qpwview::MakeJsonWriter(info));
    qpwview::FanOut fan(writers, info.pngWidth, losses);
    ASSERT_TRUE(doc.Visit(fan).ok());
    EXPECT_TRUE(outputs.committed.empty());
    std::vector<std::string> written;
    std::string why;
    for (auto& w : writers) ASSERT_TRUE(w->Commit(written, why)) << why;

    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(out)) files.insert(e.path().filename().string());
    EXPECT_EQ(outputs.committed, files) << stem;
    for (const std::string& f : files) EXPECT_EQ(outputs.bytes[f], ReadFile(out / f)) << stem << ": " << f;
  }
}

// An output that goes away uncommitted is dropped by its sink, a file's
// part file with it.
TEST(OutputSink, AnUncommittedOutputIsDropped) {
  MemoryOutputs outputs;
  TempDir tmp;
  {
    OutputFile sunk("a.csv", outputs.Open("a.csv"));
    sunk.Write("x");
    OutputFile file((tmp / "b.csv").string());
    file.Write("y");
  }
  EXPECT_TRUE(outputs.committed.empty());
  EXPECT_TRUE(FileNames(tmp.path()).empty());
}

}  // namespace
}  // namespace qpwtest
