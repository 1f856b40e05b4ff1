// qpw_trace_digest SOURCE_DIR: drives the module through every notebook of
// the tree (examples/, the test tree's .wb1/.wb2 files, the fuzz seeds'
// notebooks) and a writer-made notebook of every chart family, under a few
// host behaviours, and prints one line per notebook and behaviour: a digest
// of every event the host saw and their number.  Built natively (the
// shared module, loaded as a host loads it) and for WebAssembly (the linked
// core, run under node), the two outputs must be the same line for line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graph_writer.h"
#include "trace_drive.h"

namespace {

namespace fs = std::filesystem;

struct Behaviour {
  const char* name;
  uint32_t chunk, replayEvery, failAtTenths;
};
constexpr Behaviour kBehaviours[] = {
    {"straight", 0, 0, 0},
    {"chunk1", 1, 0, 0},
    {"chunk7-replay2", 7, 2, 0},
    {"bytes-to-half", 1, 0, 5},
};

struct Notebook {
  std::string name;
  qpwtest::Bytes data;
  uint16_t fileType;
};

qpwtest::Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return qpwtest::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FNV-1a over every field of every event.
uint64_t Digest(const std::vector<qpwtest::Call>& events) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  for (const qpwtest::Call& c : events) {
    mix(&c.Index, sizeof c.Index);
    const uint32_t n = static_cast<uint32_t>(c.Args.size());
    mix(&n, sizeof n);
    for (uint32_t a : c.Args) mix(&a, sizeof a);
    const uint32_t d = static_cast<uint32_t>(c.Data.size());
    mix(&d, sizeof d);
    mix(c.Data.data(), c.Data.size());
    const uint32_t t = static_cast<uint32_t>(c.Text.size());
    mix(&t, sizeof t);
    mix(c.Text.data(), c.Text.size());
  }
  return h;
}

std::vector<Notebook> TreeNotebooks(const fs::path& top) {
  std::vector<fs::path> files;
  for (const fs::path& dir : {top / "examples", top / "tests"})
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && (e.path().extension() == ".wb1" || e.path().extension() == ".wb2"))
        files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<Notebook> out;
  for (const fs::path& p : files)
    out.push_back({fs::relative(p, top).string(), ReadFile(p),
                   p.extension() == ".wb1" ? uint16_t{VW_FILETYPE_QPW} : uint16_t{VW_FILETYPE_QPW6}});
  // A seed is a 16-byte host script, whose first byte's bit 0 gives the
  // file type, then the notebook.
  std::vector<fs::path> seeds;
  for (const auto& e : fs::directory_iterator(top / "fuzz/seeds/fuzz_module")) seeds.push_back(e.path());
  std::sort(seeds.begin(), seeds.end());
  for (const fs::path& p : seeds) {
    const qpwtest::Bytes b = ReadFile(p);
    if (b.size() <= 16) continue;
    out.push_back({"seed " + p.filename().string(), qpwtest::Bytes(b.begin() + 16, b.end()),
                   (b[0] & 1) ? uint16_t{VW_FILETYPE_QPW6} : uint16_t{VW_FILETYPE_QPW}});
  }
  out.push_back({"every chart family", qpwtest::EveryChartFamily(), VW_FILETYPE_QPW6});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qpw_trace_digest SOURCE_DIR\n");
    return 2;
  }
#ifdef __EMSCRIPTEN__
  const qpwtest::ModuleApi api = qpwtest::ModuleApi::Linked();
#else
  const qpwtest::ModuleApi& api = qpwtest::ModuleApi::Default();
#endif
  const std::vector<Notebook> notebooks = TreeNotebooks(argv[1]);
  for (const Notebook& nb : notebooks)
    for (const Behaviour& b : kBehaviours) {
      qpwtest::DrivePlan plan;
      plan.FileType = nb.fileType;
      plan.Chunk = b.chunk;
      plan.ReplayEvery = b.replayEvery;
      if (b.failAtTenths != 0) plan.FailReadsAt = static_cast<int64_t>(nb.data.size() * b.failAtTenths / 10);
      const qpwtest::DriveResult r = qpwtest::DriveDocument(nb.data, plan, api);
      std::printf("%s | %s | %016llx %zu | open %u%s\n", nb.name.c_str(), b.name,
                  static_cast<unsigned long long>(Digest(r.Events)), r.Events.size(), r.OpenStatus,
                  r.Finished ? " finished" : "");
    }
  return 0;
}
