// Feeds arbitrary bytes as a notebook through the host side, as qpwview
// converts one: the host library opens them from memory and drives the
// built module (loaded with dlopen, as always), and every section goes
// through the CSV, JSON, HTML, SVG and XLSX writers, the chart model and
// the SVG writer on the way (the workbook's chart pictures are a fixed
// one-pixel PNG: librsvg is not ours to fuzz, and it would take most of
// the time).  Besides a crash, leak or out-of-bounds access, these abort:
// a JSON output that does not parse, an SVG past what the drawing limits
// allow, a manifest line that does not parse, a success that wrote no
// JSON.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "convert.h"
#include "manifest.h"

namespace {

namespace fs = std::filesystem;

// A PNG of one white pixel.
const unsigned char kPixel[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                                0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                                0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
                                0xD7, 0x63, 0xF8, 0xFF, 0xFF, 0x3F, 0x00, 0x05, 0xFE, 0x02, 0xFE, 0xDC, 0xCC, 0x59,
                                0xE7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// The SVG of a chart can hold at most this much: kMaxChartObjects objects
// and kMaxChartPoints points with their attributes, and the texts the
// budget lets in.
constexpr size_t kMostSvgBytes = 16u << 20;

// The outputs' folder: made for the process, removed at its end.
struct Scratch {
  std::string path;
  Scratch() : path((fs::temp_directory_path() / "qpwfuzz-host-XXXXXX").string()) {
    if (mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& OutDir() {
  static const Scratch scratch;
  return scratch.path;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

[[noreturn]] void Broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_host: %s: %s\n", what, detail.substr(0, 400).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qpwview::ConvertRequest req;
  req.path = "fuzz.wb2";
  req.outDir = OutDir();
  req.stem = "fuzz";
  req.formats = {true, true, true, true, false, true};
  req.census = true;
  req.open.modulePath = QPW_MODULE_FILE;
  // Salvage: a cut or damaged input is driven through the module too, as
  // far as it goes; a whole one converts as without it.
  req.open.salvage = true;
  req.inMemory = true;
  req.bytes = std::span<const uint8_t>(data, size);
  req.pngWidth = 400;
  req.workbookPictures = [](const qpwhost::ChartDrawing&, std::string& png, std::string&) {
    png.assign(reinterpret_cast<const char*>(kPixel), sizeof kPixel);
    return true;
  };
  const qpwview::ConvertResult result = qpwview::Convert(req);

  bool json = false;
  for (const std::string& path : result.written) {
    if (path.ends_with(".json")) {
      json = true;
      const nlohmann::json parsed = nlohmann::json::parse(Read(path), nullptr, false);
      if (parsed.is_discarded()) Broken("the JSON output does not parse", Read(path));
    }
    if (path.ends_with(".svg") && fs::file_size(path) > kMostSvgBytes)
      Broken("an SVG past the drawing limits", path + ", " + std::to_string(fs::file_size(path)) + " bytes");
  }
  if (result.outcome.ok() && !json) Broken("a success without its JSON", result.outcome.message);
  if (result.outcome.salvaged && (!json || (result.outcome.status != qpwhost::Status::Truncated &&
                                            result.outcome.status != qpwhost::Status::Damaged)))
    Broken("a salvage without its JSON, or of a notebook neither truncated nor damaged", result.outcome.message);

  qpwview::ManifestEntry e;
  e.source = req.path;
  e.status = qpwview::StatusNameOf(result.outcome);
  e.exitCode = qpwview::ExitCodeOf(result.outcome);
  e.reason = result.outcome.message;
  e.sheets = result.sheets;
  e.charts = result.charts;
  e.losses = result.losses;
  e.salvaged = result.outcome.salvaged;
  e.reached = result.reached;
  for (const std::string& path : result.written) e.files.push_back({path, fs::file_size(path)});
  const std::string line = qpwview::ManifestLine(e);
  if (nlohmann::json::parse(line, nullptr, false).is_discarded()) Broken("a manifest line that does not parse", line);

  for (const std::string& path : result.written) fs::remove(path);
  return 0;
}
