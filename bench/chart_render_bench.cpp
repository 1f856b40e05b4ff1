// Benchmarks of the charts' way to the user, on the example notebook's
// largest chart (the one with the most drawing objects), read through the
// built module once:
//   build   the chart section's calls decoded into the drawing model;
//   svg     the drawing written as SVG (what --format svg writes);
//   png     that SVG drawn by librsvg at 1200 pixels and encoded as PNG
//           (what --format png writes).
// And the SVG of synthetic drawings of 1,000 to 100,000 objects (bars,
// slices and texts in turn), whose time per object shows the writer is
// linear in the objects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qpwhost/chart.h"
#include "raster.h"

namespace {

// One chart section's calls, as the host received them.
struct Call {
  bool attr;
  uint16_t code;
  std::vector<uint8_t> data;
};

struct Recorded {
  qpwhost::ChartInfo info;
  std::vector<uint32_t> palette;
  ::VectorHeader header{};
  std::vector<Call> calls;
};

class Recorder final : public qpwhost::Visitor {
 public:
  std::vector<Recorded> charts;
  qpwhost::CellTexts Texts() const override { return {false, false}; }
  void BeginChart(const qpwhost::ChartInfo& c) override { charts.push_back({c, {}, {}, {}}); }
  void Palette(const std::vector<uint32_t>& p) override { charts.back().palette = p; }
  void VectorHeader(const ::VectorHeader& h) override { charts.back().header = h; }
  void VectorAttr(uint16_t code, const std::vector<uint8_t>& d) override { charts.back().calls.push_back({true, code, d}); }
  void VectorObject(uint16_t code, const std::vector<uint8_t>& d) override {
    charts.back().calls.push_back({false, code, d});
  }
};

qpwhost::ChartDrawing Build(const Recorded& r) {
  qpwhost::ChartBuilder b;
  b.Begin(r.info);
  b.Palette(r.palette);
  b.Header(r.header);
  for (const Call& c : r.calls) {
    if (c.attr)
      b.Attr(c.code, c.data);
    else
      b.Object(c.code, c.data);
  }
  return b.Finish();
}

const Recorded& Largest() {
  static const Recorded largest = [] {
    qpwhost::Error err;
    qpwhost::Document doc = qpwhost::Document::Open(QPW_EXAMPLE_FILE, {QPW_MODULE_FILE, 0}, err);
    Recorder rec;
    if (err.ok()) err = doc.Visit(rec);
    if (!err.ok() || rec.charts.empty()) {
      std::fprintf(stderr, "cannot read the example's charts: %s\n", err.message.c_str());
      std::exit(1);
    }
    size_t best = 0;
    for (size_t i = 1; i < rec.charts.size(); ++i)
      if (rec.charts[i].calls.size() > rec.charts[best].calls.size()) best = i;
    return rec.charts[best];
  }();
  return largest;
}

void Describe(benchmark::State& state, const qpwhost::ChartDrawing& d) {
  state.SetLabel(d.info.name + ", " + std::to_string(d.objects.size()) + " objects");
  state.counters["objects"] = static_cast<double>(d.objects.size());
}

void BM_Build(benchmark::State& state) {
  const Recorded& r = Largest();
  for (auto _ : state) benchmark::DoNotOptimize(Build(r));
  Describe(state, Build(r));
}

void BM_Svg(benchmark::State& state) {
  const qpwhost::ChartDrawing d = Build(Largest());
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string svg = qpwhost::ChartSvg(d, qpwhost::SvgOptions{1200, true, ""});
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  Describe(state, d);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Png(benchmark::State& state) {
  const qpwhost::ChartDrawing d = Build(Largest());
  const std::string svg = qpwhost::ChartSvg(d, qpwhost::SvgOptions{1200, true, ""});
  size_t bytes = 0;
  for (auto _ : state) {
    qpwview::Raster raster;
    std::string png, why;
    if (!qpwview::RenderSvg(svg, 1200, raster, why) || !qpwview::EncodePng(raster, png, why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    bytes = png.size();
  }
  Describe(state, d);
  state.counters["bytes"] = static_cast<double>(bytes);
}

// A drawing of `n` objects: a bar, a slice and a text in turn, each with
// its own brush, as a large chart sends them.
qpwhost::ChartDrawing Synthetic(int64_t n) {
  qpwhost::ChartDrawing d;
  d.info.name = "synthetic";
  d.hasHeader = true;
  d.header = ::VectorHeader{20, -500, -500, 3000, 2000, 144, 144, 2, 0x00FFFFFF};
  d.objects.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    qpwhost::DrawObject o;
    o.state.brush.Colour = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
    const auto x = static_cast<int16_t>(i % 3000), y = static_cast<int16_t>(i % 2000);
    switch (i % 3) {
      case 0:
        o.kind = qpwhost::DrawKind::Rectangle;
        o.box = ::BoxRec{x, y, static_cast<int16_t>(x + 40), static_cast<int16_t>(y + 300)};
        break;
      case 1:
        o.kind = qpwhost::DrawKind::Wedge;
        o.box = ::BoxRec{x, y, static_cast<int16_t>(x + 400), static_cast<int16_t>(y + 400)};
        o.start = static_cast<int16_t>(i % 3600);
        o.end = static_cast<int16_t>((i * 7) % 3600);
        break;
      default:
        o.kind = qpwhost::DrawKind::Text;
        o.anchor = {x, y};
        o.align = 24;
        o.text = "Label " + std::to_string(i);
    }
    d.objects.push_back(std::move(o));
  }
  return d;
}

void BM_SvgSynthetic(benchmark::State& state) {
  const qpwhost::ChartDrawing d = Synthetic(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(qpwhost::ChartSvg(d));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Build)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Svg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Png)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SvgSynthetic)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
