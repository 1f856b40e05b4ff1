// mkcorpus DIR COUNT [--cuts N]: writes COUNT generated notebooks with
// charts of every family (seeds 1 to COUNT) into nested folders of DIR, as
// DIR/A/B/chartsSEED.wb2; with --cuts, also N cuts of each at offsets drawn
// from the seed, as DIR/cut/chartsSEED-at-OFFSET.wb2.  The same arguments
// always give the same files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framing_corpus.h"

namespace fs = std::filesystem;
using qpwtest::Numbered;

namespace {

bool Write(const fs::path& p, const uint8_t* data, size_t size) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--cuts") == 0)) {
    std::fprintf(stderr, "usage: mkcorpus DIR COUNT [--cuts N]\n");
    return 1;
  }
  const fs::path dir = argv[1];
  const long count = std::strtol(argv[2], nullptr, 10);
  const long cuts = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 0;
  if (count < 1 || cuts < 0) {
    std::fprintf(stderr, "mkcorpus: COUNT must be 1 or more and N 0 or more\n");
    return 1;
  }
  for (long i = 1; i <= count; ++i) {
    const auto seed = static_cast<uint32_t>(i);
    const qpwtest::FramedNotebook nb = qpwtest::FramedChartNotebook(seed);
    const std::string stem = Numbered("charts", seed);
    const fs::path where = dir / std::to_string(seed % 10) / std::to_string(seed % 7) / (stem + ".wb2");
    if (!Write(where, nb.Data.data(), nb.Data.size())) {
      std::fprintf(stderr, "mkcorpus: cannot write %s\n", where.c_str());
      return 2;
    }
    uint32_t state = seed * 747796405u + 1u;
    for (long c = 0; c < cuts; ++c) {
      state = state * 1664525u + 1013904223u;
      const size_t at = 1 + state % (nb.Data.size() - 1);
      const fs::path cut = dir / "cut" / (stem + Numbered("-at-", at) + ".wb2");
      if (!Write(cut, nb.Data.data(), at)) {
        std::fprintf(stderr, "mkcorpus: cannot write %s\n", cut.c_str());
        return 2;
      }
    }
  }
  return 0;
}
