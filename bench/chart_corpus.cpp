// qpw_bench_chart_corpus: how long the slowest chart takes to draw.
//
//   qpw_bench_chart_corpus [--png-width N] [--sweep] [--top N] [--dump DIR] PATH...
//
// Every notebook under the PATHs (files or folders, walked recursively;
// an input of the module's fuzz target, a 16-byte host script before the
// notebook, is read without its script) is read through the built module,
// and each of its charts is drawn as qpwview draws it: the SVG, then that
// SVG drawn by librsvg and encoded as PNG.  --sweep adds the charts of a
// bar chart notebook with every byte of its compressed property record
// (record 717) changed in turn to eight values (0x00, 0x01, 0x7F, 0x80,
// 0xFF and the byte with bit 0, 4 or 7 flipped; each distinct change once).
// --dump DIR writes the SVGs of the slowest charts there.  Prints the charts drawn,
// the total time, how many took more than 0.1, 0.5 and 1 s, and the
// slowest ones with their source.  A measurement, not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graph_writer.h"
#include "qpwhost/chart.h"
#include "raster.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
bool gKeepSvg = false;

struct Timed {
  std::string source;
  int chart = 0;
  size_t objects = 0;
  double svgSeconds = 0, pngSeconds = 0;
  size_t svgBytes = 0;
  std::string svg;  // kept for --dump
  double total() const { return svgSeconds + pngSeconds; }
};

bool StartsLikeANotebook(const std::vector<uint8_t>& b, size_t at) {
  return b.size() >= at + 6 && b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 2 && b[at + 3] == 0 &&
         (b[at + 4] == 1 || b[at + 4] == 2) && b[at + 5] == 0x10;
}

// The charts of one notebook, drawn and timed.
void DrawAll(const std::vector<uint8_t>& bytes, const std::string& source, int width, std::vector<Timed>& out) {
  const size_t at = StartsLikeANotebook(bytes, 0) ? 0 : StartsLikeANotebook(bytes, 16) ? 16 : bytes.size();
  if (at >= bytes.size()) return;
  const std::span<const uint8_t> notebook(bytes.data() + at, bytes.size() - at);
  qpwhost::Error err;
  qpwhost::Document doc = qpwhost::Document::OpenMemory(notebook, source, {QPW_MODULE_FILE, 0}, err);
  if (!doc.IsOpen()) return;
  std::vector<qpwhost::ChartDrawing> charts;
  qpwhost::ReadCharts(doc, charts);  // the charts read before a failure still count
  for (const qpwhost::ChartDrawing& d : charts) {
    Timed t;
    t.source = source;
    t.chart = d.info.index + 1;
    t.objects = d.objects.size();
    const auto t0 = Clock::now();
    const std::string svg = qpwhost::ChartSvg(d, qpwhost::SvgOptions{width, true, ""});
    const auto t1 = Clock::now();
    qpwview::Raster raster;
    std::string png, why;
    if (qpwview::RenderSvg(svg, width, raster, why)) qpwview::EncodePng(raster, png, why);
    const auto t2 = Clock::now();
    t.svgSeconds = std::chrono::duration<double>(t1 - t0).count();
    t.pngSeconds = std::chrono::duration<double>(t2 - t1).count();
    t.svgBytes = svg.size();
    if (gKeepSvg) t.svg = svg;
    out.push_back(t);
  }
}

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A bar chart over four quarters, as the examples draw them.
qpwtest::Bytes BarChartNotebook() {
  using namespace qpwtest;
  NotebookWriter w;
  w.Version();
  GraphSpec g;
  g.Name = "Sales";
  g.Props.Type(chart::kBars).Title("Sales").XTitle("Quarter").YTitle("Units");
  g.Series = {{RangeRef::Column(1, 1, 4), "North"}, {RangeRef::Column(2, 1, 4), "South"}};
  g.Categories = RangeRef::Column(0, 1, 4);
  WriteGraph(w, g);
  WriteDataSheet(w, 0, "Data",
                 {{"", std::vector<std::string>{"Q1", "Q2", "Q3", "Q4"}}, {"North", {10, 20, 30, 25}},
                  {"South", {15, 5, 35, 20}}});
  w.EndOfSheets().EndOfFile();
  return w.data;
}

// Where the body of the first record of `type` lies.
bool FindRecord(const qpwtest::Bytes& b, uint16_t type, size_t& start, size_t& size) {
  for (size_t at = 0; at + 4 <= b.size();) {
    const uint16_t t = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
    const uint16_t len = static_cast<uint16_t>(b[at + 2] | b[at + 3] << 8);
    if (t == type) {
      start = at + 4;
      size = len;
      return start + size <= b.size();
    }
    at += 4u + len;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1200;
  size_t top = 10;
  bool sweep = false;
  std::string dump;  // a folder for the SVGs of the slowest charts
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--png-width" && i + 1 < argc) width = std::atoi(argv[++i]);
    else if (a == "--top" && i + 1 < argc) top = static_cast<size_t>(std::atoi(argv[++i]));
    else if (a == "--sweep") sweep = true;
    else if (a == "--dump" && i + 1 < argc) dump = argv[++i];
    else paths.push_back(a);
  }
  if (paths.empty() && !sweep) {
    std::fprintf(stderr, "usage: qpw_bench_chart_corpus [--png-width N] [--sweep] [--top N] [--dump DIR] PATH...\n");
    return 2;
  }

  // librsvg, cairo and fontconfig set themselves up on the first picture;
  // that is not the chart's time.
  {
    qpwview::Raster r;
    std::string why;
    qpwview::RenderSvg("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><text y=\"5\">x</text></svg>",
                       16, r, why);
  }

  gKeepSvg = !dump.empty();
  std::vector<Timed> timed;
  size_t notebooks = 0;
  const auto start = Clock::now();
  for (const fs::path& p : paths) {
    std::vector<fs::path> files;
    if (fs::is_directory(p)) {
      for (const auto& e : fs::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(p);
    }
    for (const fs::path& f : files) {
      ++notebooks;
      DrawAll(ReadBytes(f), f.string(), width, timed);
    }
  }
  if (sweep) {
    const qpwtest::Bytes base = BarChartNotebook();
    size_t body = 0, size = 0;
    if (!FindRecord(base, qpwtest::rec::kChartProperties, body, size)) {
      std::fprintf(stderr, "no property record in the bar chart notebook\n");
      return 1;
    }
    DrawAll(base, "bar chart, intact", width, timed);
    for (size_t i = body; i < body + size; ++i) {
      const uint8_t was = base[i];
      const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, static_cast<uint8_t>(was ^ 0x01),
                                static_cast<uint8_t>(was ^ 0x10), static_cast<uint8_t>(was ^ 0x80)};
      for (size_t k = 0; k < std::size(values); ++k) {
        const uint8_t v = values[k];
        if (v == was || std::find(values, values + k, v) != values + k) continue;  // each change once
        qpwtest::Bytes b = base;
        b[i] = v;
        ++notebooks;
        char what[96];
        std::snprintf(what, sizeof what, "bar chart, property byte %zu = 0x%02X", i - body, v);
        DrawAll(b, what, width, timed);
      }
    }
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();

  std::sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) { return a.total() > b.total(); });
  double sum = 0;
  size_t over[3] = {0, 0, 0};
  for (const Timed& t : timed) {
    sum += t.total();
    over[0] += t.total() > 0.1;
    over[1] += t.total() > 0.5;
    over[2] += t.total() > 1.0;
  }
  std::printf("notebooks %zu, charts drawn %zu at %d pixels, drawing time %.2f s (run %.2f s)\n", notebooks,
              timed.size(), width, sum, wall);
  std::printf("charts over 0.1 s: %zu, over 0.5 s: %zu, over 1 s: %zu\n", over[0], over[1], over[2]);
  std::printf("%-10s %-10s %-9s %-10s %s\n", "total s", "png s", "objects", "svg bytes", "chart");
  for (size_t i = 0; i < std::min(top, timed.size()); ++i) {
    const Timed& t = timed[i];
    std::printf("%-10.3f %-10.3f %-9zu %-10zu %s, chart %d\n", t.total(), t.pngSeconds, t.objects, t.svgBytes,
                t.source.c_str(), t.chart);
    if (!dump.empty()) {
      fs::create_directories(dump);
      std::ofstream(fs::path(dump) / ("slowest-" + std::to_string(i + 1) + ".svg"), std::ios::binary) << t.svg;
    }
  }
  return 0;
}
