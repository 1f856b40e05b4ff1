// Benchmarks of chart drawing through the built module: three charts over
// one data sheet of 100,000 number cells (40 columns of 2,500 rows, stored
// column by column), their series in the last columns, so that every scan
// reads nearly the whole sheet:
//   bars     16 series of 4 points (columns 24 to 39): one scan, every cell
//            tested against 16 ranges;
//   stacked  4 series of 64 categories (columns 36 to 39): one scan per
//            category, each ending at the last series' cell;
//   pie      16 slices of one series (column 39): one scan.
// Each iteration restores the position saved right after the chart's
// section start and times the read that draws the chart.  The host counts
// the drawing calls it receives.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_host.h"
#include "graph_writer.h"

namespace {

using qpwbench::CountingHost;
using qpwbench::Saved;

constexpr int kCols = 40, kRows = 2500;
constexpr uint64_t kCells = uint64_t{kCols} * kRows;

struct ChartCase {
  const char* Name;
  uint16_t Type;
  uint8_t FirstCol;
  int Series;
  int16_t Points;
};

const ChartCase kCharts[] = {
    {"bars", qpwtest::chart::kBars, 24, 16, 4},
    {"stacked", qpwtest::chart::kStacked, 36, 4, 64},
    {"pie", qpwtest::chart::kPie, 39, 1, 16},
};

// Cell records each chart's drawing reads (the record that ends the scan
// included): one pass for bars and pie; for the stacked chart, per category
// p, every cell up to the last series' cell in row p of the last column.
uint64_t CellsScanned(const ChartCase& c) {
  if (c.Type != qpwtest::chart::kStacked) return kCells + 1;
  uint64_t n = 0;
  for (int p = 0; p < c.Points; ++p) n += uint64_t{kCols - 1} * kRows + p + 1;
  return n;
}

std::vector<uint8_t> ChartNotebook() {
  using namespace qpwtest;
  NotebookWriter w;
  w.Version();
  for (const ChartCase& c : kCharts) {
    GraphSpec g;
    g.Name = c.Name;
    g.Props.Type(c.Type).Title(c.Name).PieLabels(2).LegendRight();
    for (int s = 0; s < c.Series; ++s)
      g.Series.push_back({RangeRef::Column(static_cast<uint8_t>(c.FirstCol + s), 0,
                                           static_cast<int16_t>(c.Points - 1)),
                          "Series " + std::to_string(s)});
    g.Categories = RangeRef::Column(0, 0, static_cast<int16_t>(c.Points - 1));
    WriteGraph(w, g);
  }
  w.SheetStart(0).SheetName("Data").Extent({{kCols - 1, kRows - 1}});
  for (int col = 0; col < kCols; ++col)
    for (int row = 0; row < kRows; ++row)
      w.Number(static_cast<uint8_t>(col), static_cast<uint16_t>(row), 1.0 + (col * 7 + row) % 97);
  w.CellAreaEnd().EndOfSheets().EndOfFile();
  return w.data;
}

uint64_t gObjects = 0, gAttrs = 0;
uint16_t OnObject(uint16_t, uint32_t, const void*, uint32_t, uint32_t) {
  ++gObjects;
  return 0;
}
uint16_t OnAttr(uint16_t, uint32_t, const void*, uint32_t, uint32_t) {
  ++gAttrs;
  return 0;
}

// The document opened and read to each chart section, with the position
// saved right after each section start.
struct Document {
  std::vector<uint8_t> Bytes = ChartNotebook();
  CountingHost Host{Bytes};
  std::vector<Saved> AtChart;

  Document() {
    const auto& api = qpwbench::ModuleTable::Built();
    auto set = api.Get<VwSetSoRtnFn>(VW_RTN_SETSORTN);
    set(SO_VECTOROBJECT, reinterpret_cast<VwRoutine>(&OnObject), Host.Proc);
    set(SO_VECTORATTR, reinterpret_cast<VwRoutine>(&OnAttr), Host.Proc);
    if (Host.Open(VW_FILETYPE_QPW6) != 0) std::abort();
    Host.Section();
    if (!Host.ReadSection(1u << 20)) std::abort();  // the data sheet
    for (size_t i = 0; i < std::size(kCharts); ++i) {
      Host.Section();
      AtChart.push_back(Host.Save());
      if (!Host.ReadSection(4)) std::abort();
    }
  }
};

Document& Doc() {
  static Document d;
  return d;
}

void BM_DrawChart(benchmark::State& state) {
  const ChartCase& c = kCharts[state.range(0)];
  Document& d = Doc();
  const Saved& at = d.AtChart[static_cast<size_t>(state.range(0))];
  uint64_t objects = 0, attrs = 0;
  for (auto _ : state) {
    if (d.Host.Restore(at) != 0) std::abort();
    gObjects = gAttrs = 0;
    d.Host.Read();  // draws the whole chart
    objects = gObjects;
    attrs = gAttrs;
  }
  const double scanned = static_cast<double>(CellsScanned(c));
  state.SetLabel(c.Name);
  state.counters["cells_scanned"] = scanned;
  // Seconds per cell scanned, printed with an SI prefix (n for ns).
  state.counters["time_per_cell"] =
      benchmark::Counter(scanned, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["attributes"] = static_cast<double>(attrs);
}
BENCHMARK(BM_DrawChart)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
