// Benchmarks of the sheet path through the built module, on large
// generated notebooks served from memory by a counting host:
//   walk      the least any reader does: record type, length, skip, through
//             the module's own stream window over the same counting file;
//   raw walk  the same walk over the bytes in memory, without the window;
//   floor     the least a reader that keeps the stream's rules does in the
//             delivery's order (row by row over cells stored column by
//             column): per cell a seek to its record, which lies outside
//             the window, and the fetch of its first byte, which refills
//             the window (the host's seek, tell and 2048-byte read, as in
//             the delivery); timed inside the delivery benchmark too;
//   deliver   every cell of the sheet in one read (SoBreak(4) answered 0);
//             a bare walk of the same bytes is timed beside each delivery,
//             and `x_walk` is the ratio of the two bests;
//   chunked   the same with SoBreak(4) answered non-zero after every cell;
//   restore   a saved position restored inside the loaded sheet: host seeks
//             and reads of the VwStreamSeek itself, and of the next row.
// A summary table with the targets follows Google Benchmark's own table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_host.h"
#include "big_notebook.h"
#include "stream/stream.h"

namespace {

using qpwbench::BigShape;
using qpwbench::BigStats;
using qpwbench::CountingHost;
using Clock = std::chrono::steady_clock;

struct Notebook {
  std::vector<uint8_t> Bytes;
  BigStats Stats;
  BigShape Shape;
};

const Notebook& NotebookOf(int cols, int rows) {
  static std::map<std::pair<int, int>, Notebook> cache;
  auto it = cache.find({cols, rows});
  if (it == cache.end()) {
    Notebook nb;
    nb.Shape.Cols = static_cast<uint16_t>(cols);
    nb.Shape.Rows = static_cast<uint32_t>(rows);
    nb.Bytes = qpwbench::MakeBigNotebook(nb.Shape, &nb.Stats);
    it = cache.emplace(std::make_pair(cols, rows), std::move(nb)).first;
  }
  return it->second;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Type, length, skip through the stream window; returns the records seen.
uint64_t StreamWalk(qpwbench::CountingFile& file) {
  StreamBuffer* s = StreamCreate(&file.Base);
  uint64_t records = 0;
  for (;;) {
    const uint16_t type = StreamGetWord(s);
    const uint16_t length = StreamGetWord(s);
    if (type == 0xFFFF && length == 0xFFFF) break;
    ++records;
    StreamSeek(s, length, kSeekCur);
  }
  StreamDestroy(s);
  return records;
}

uint64_t RawWalk(const std::vector<uint8_t>& b) {
  uint64_t records = 0;
  size_t at = 0;
  while (at + 4 <= b.size()) {
    const uint32_t length = b[at + 2] | (b[at + 3] << 8);
    at += 4 + length;
    ++records;
  }
  return records;
}

// File offsets of the sheet's cell records in the order the delivery reads
// them: row by row, column by column (every cell is present).
const std::vector<uint32_t>& CellOffsets(const Notebook& nb) {
  static std::map<const Notebook*, std::vector<uint32_t>> cache;
  auto it = cache.find(&nb);
  if (it != cache.end()) return it->second;
  const std::vector<uint8_t>& b = nb.Bytes;
  const uint32_t cols = nb.Shape.Cols, rows = nb.Shape.Rows;
  std::vector<uint32_t> at(static_cast<size_t>(cols) * rows, 0);
  for (size_t pos = 0; pos + 4 <= b.size();) {
    const uint16_t type = static_cast<uint16_t>(b[pos] | (b[pos + 1] << 8));
    const uint16_t length = static_cast<uint16_t>(b[pos + 2] | (b[pos + 3] << 8));
    if (type >= 12 && type <= 16 && length >= 4 && pos + 8 <= b.size()) {
      const uint32_t col = b[pos + 4], row = static_cast<uint32_t>(b[pos + 6] | (b[pos + 7] << 8));
      if (col < cols && row < rows) at[static_cast<size_t>(row) * cols + col] = static_cast<uint32_t>(pos);
    }
    pos += 4u + length;
  }
  return cache.emplace(&nb, std::move(at)).first->second;
}

uint64_t RefillFloor(qpwbench::CountingFile& file, const std::vector<uint32_t>& offsets) {
  StreamBuffer* s = StreamCreate(&file.Base);
  uint64_t sum = 0;
  for (const uint32_t at : offsets) {
    StreamSeek(s, at, kSeekSet);
    sum += static_cast<uint16_t>(StreamGetByte(s));
  }
  StreamDestroy(s);
  return sum;
}

double BestRefillFloor(const Notebook& nb, int rounds) {
  const std::vector<uint32_t>& offsets = CellOffsets(nb);
  qpwbench::CountingFile file;
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    file.Reset(nb.Bytes.data(), static_cast<uint32_t>(nb.Bytes.size()));
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(RefillFloor(file, offsets));
    best = std::min(best, Seconds(Clock::now() - t0));
  }
  return best;
}

double BestStreamWalk(const Notebook& nb, int rounds) {
  qpwbench::CountingFile file;
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    file.Reset(nb.Bytes.data(), static_cast<uint32_t>(nb.Bytes.size()));
    const auto t0 = Clock::now();
    const uint64_t records = StreamWalk(file);
    best = std::min(best, Seconds(Clock::now() - t0));
    if (records != nb.Stats.Records) {
      std::fprintf(stderr, "walk saw %llu records, the writer wrote %llu\n",
                   static_cast<unsigned long long>(records), static_cast<unsigned long long>(nb.Stats.Records));
      std::exit(1);
    }
  }
  return best;
}

void BM_StreamWalk(benchmark::State& state) {
  const Notebook& nb = NotebookOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  qpwbench::CountingFile file;
  uint64_t records = 0;
  for (auto _ : state) {
    file.Reset(nb.Bytes.data(), static_cast<uint32_t>(nb.Bytes.size()));
    records = StreamWalk(file);
    benchmark::DoNotOptimize(records);
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["host_reads"] = static_cast<double>(file.Reads);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nb.Stats.Cells));
}

void BM_RawWalk(benchmark::State& state) {
  const Notebook& nb = NotebookOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(RawWalk(nb.Bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nb.Stats.Cells));
}

// Opens, starts the sheet and reads it to its closing break.
void DeliverSheet(const Notebook& nb, CountingHost& host) {
  if (host.Open(nb.Shape.FileType) != 0 || host.Section() != 0) {
    std::fprintf(stderr, "the generated notebook did not open\n");
    std::exit(1);
  }
  if (!host.ReadSection(nb.Stats.Cells * 2 + 16)) {
    std::fprintf(stderr, "the sheet did not end\n");
    std::exit(1);
  }
}

void CheckDelivered(benchmark::State& state, const Notebook& nb, const CountingHost& host) {
  if (host.Cells + host.Texts != nb.Stats.Cells)
    state.SkipWithError(("delivered " + std::to_string(host.Cells + host.Texts) + " cells of " +
                         std::to_string(nb.Stats.Cells)).c_str());
}

void DeliveryCounters(benchmark::State& state, const Notebook& nb, const CountingHost& host, double best,
                      double walk, double floor) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nb.Stats.Cells));
  state.counters["best_ms"] = best * 1e3;
  state.counters["walk_ms"] = walk * 1e3;
  state.counters["x_walk"] = best / walk;
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["host_reads"] = static_cast<double>(host.File.Reads);
  state.counters["MB_asked"] = static_cast<double>(host.File.BytesAsked) / 1e6;
  state.counters["host_seeks"] = static_cast<double>(host.File.Seeks);
  state.counters["file_windows"] = static_cast<double>((nb.Bytes.size() + 2047) / 2048);
}

// Sheet delivery with the cell breaks answered `cellBreakAnswer`: 0 reads
// the sheet in one call, 1 returns to the host after every cell.
void DeliverBenchmark(benchmark::State& state, uint16_t cellBreakAnswer) {
  const Notebook& nb = NotebookOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const double floor = BestRefillFloor(nb, 3);
  double best = 1e30, walk = 1e30;
  for (auto _ : state) {
    // A bare walk beside each delivery: on a shared machine the speed moves
    // from second to second, and the two bests are then taken under the
    // same conditions.
    state.PauseTiming();
    walk = std::min(walk, BestStreamWalk(nb, 1));
    state.ResumeTiming();
    CountingHost host(nb.Bytes);
    host.CellBreakAnswer = cellBreakAnswer;
    const auto t0 = Clock::now();
    DeliverSheet(nb, host);
    best = std::min(best, Seconds(Clock::now() - t0));
    CheckDelivered(state, nb, host);
    benchmark::DoNotOptimize(host.Checksum);
  }
  CountingHost counted(nb.Bytes);
  counted.CellBreakAnswer = cellBreakAnswer;
  DeliverSheet(nb, counted);
  DeliveryCounters(state, nb, counted, best, walk, floor);
}

void BM_Deliver(benchmark::State& state) { DeliverBenchmark(state, 0); }
void BM_DeliverChunked(benchmark::State& state) { DeliverBenchmark(state, 1); }

// The same delivery from the notebook as a file on disk (in the page
// cache), read through two host file layers: one 256 KiB read-ahead placed
// at the requested offset (what a simple buffered host does), and a cache
// of 16 KiB aligned blocks, enough for one block per column.
const std::string& NotebookFile(int cols, int rows) {
  static std::map<std::pair<int, int>, std::string> files;
  auto it = files.find({cols, rows});
  if (it == files.end()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/qpw-bench-" +
                       std::to_string(cols) + "x" + std::to_string(rows) + ".wb2";
    BigShape shape;
    shape.Cols = static_cast<uint16_t>(cols);
    shape.Rows = static_cast<uint32_t>(rows);
    if (!qpwbench::WriteBigNotebookFile(shape, path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    it = files.emplace(std::make_pair(cols, rows), path).first;
  }
  return it->second;
}

void BM_DeliverFromFile(benchmark::State& state) {
  const int cols = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const Notebook& nb = NotebookOf(cols, rows);
  const std::string& path = NotebookFile(cols, rows);
  const bool blocks = state.range(2) != 0;
  const double walk = BestStreamWalk(nb, 3);
  double best = 1e30;
  uint64_t preads = 0, fetched = 0;
  for (auto _ : state) {
    qpwbench::PreadFile file(path, blocks ? 512u : 1u, blocks ? 16u * 1024u : 256u * 1024u, blocks);
    CountingHost host(&file.Base);
    const auto t0 = Clock::now();
    DeliverSheet(nb, host);
    best = std::min(best, Seconds(Clock::now() - t0));
    CheckDelivered(state, nb, host);
    preads = file.Preads;
    fetched = file.BytesFetched;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nb.Stats.Cells));
  state.counters["best_ms"] = best * 1e3;
  state.counters["x_walk"] = best / walk;
  state.counters["preads"] = static_cast<double>(preads);
  state.counters["MB_fetched"] = static_cast<double>(fetched) / 1e6;
}

// Delivers the first half of the sheet and saves there.  Two restores:
//   here  the host restores the position it has just saved (the column
//         hints still describe the rows ahead), as after reading elsewhere;
//   back  the host had read fifty rows on, so every column's hint lies past
//         the restored row and the cell reader walks each column again
//         from its first cell (each iteration restores the same position).
// Counts what VwStreamSeek and the first row after it cost the host.
void BM_Restore(benchmark::State& state) {
  const Notebook& nb = NotebookOf(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const bool back = state.range(2) != 0;
  const uint64_t half = nb.Stats.Cells / 2;
  CountingHost host(nb.Bytes);
  if (host.Open(nb.Shape.FileType) != 0 || host.Section() != 0) std::exit(1);
  host.StopAfterCells = half;
  host.Read();
  const qpwbench::Saved saved = host.Save();
  if (back) {
    host.StopAfterCells = host.Cells + host.Texts + nb.Shape.Cols * 50u;
    host.Read();
  }
  uint64_t seekSeeks = 0, seekReads = 0, rowReads = 0, rowAsked = 0;
  for (auto _ : state) {
    const qpwbench::Saved here = back ? saved : host.Save();
    host.File.ClearCounts();
    const uint16_t status = host.Restore(here);
    seekSeeks = host.File.Seeks;
    seekReads = host.File.Reads;
    if (status != 0) state.SkipWithError("restore failed");
    host.StopAfterCells = host.Cells + host.Texts + nb.Shape.Cols;  // one row
    host.Read();
    rowReads = host.File.Reads - seekReads;
    rowAsked = host.File.BytesAsked;
  }
  state.counters["seek_host_seeks"] = static_cast<double>(seekSeeks);
  state.counters["seek_host_reads"] = static_cast<double>(seekReads);
  state.counters["row_host_reads"] = static_cast<double>(rowReads);
  state.counters["row_KB_asked"] = static_cast<double>(rowAsked) / 1e3;
}

constexpr int kCols = 40, kRows = 25000;       // 1,000,000 cells
constexpr int kBigCols = 160, kBigRows = 62500;  // 10,000,000 cells
constexpr int kSmallRows = 2500;                 // 100,000 cells, 40 columns
constexpr int kDeliveries = 7;                   // each delivery benchmark's iterations

BENCHMARK(BM_RawWalk)->Args({kCols, kRows})->Args({kBigCols, kBigRows})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamWalk)->Args({kCols, kRows})->Args({kBigCols, kBigRows})->Unit(benchmark::kMillisecond);
// Best of seven at every size, each beside a bare walk of its own.
BENCHMARK(BM_Deliver)->Args({kCols, kSmallRows})->Iterations(kDeliveries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deliver)->Args({kCols, kRows})->Iterations(kDeliveries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deliver)->Args({kBigCols, kBigRows})->Iterations(kDeliveries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeliverChunked)->Args({kCols, kRows})->Iterations(kDeliveries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeliverChunked)->Args({kBigCols, kBigRows})->Iterations(kDeliveries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeliverFromFile)->Args({kCols, kRows, 0})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeliverFromFile)->Args({kCols, kRows, 1})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeliverFromFile)->Args({kBigCols, kBigRows, 1})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore)->Args({kCols, kRows, 0})->Args({kCols, kRows, 1})->Iterations(20)->Unit(benchmark::kMicrosecond);

// Keeps every run so that the summary can put them side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) kept_[r.benchmark_name()] = r;
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintSummary() const {
    auto run = [&](const std::string& name) -> const Run* {
      auto it = kept_.find(name);
      return it == kept_.end() ? nullptr : &it->second;
    };
    auto counter = [&](const Run* r, const char* c) {
      if (r == nullptr) return -1.0;
      auto it = r->counters.find(c);
      return it == r->counters.end() ? -1.0 : static_cast<double>(it->second);
    };
    const std::string small = "/" + std::to_string(kCols) + "/" + std::to_string(kRows);
    const std::string big = "/" + std::to_string(kBigCols) + "/" + std::to_string(kBigRows);
    const std::string deliveries = "/iterations:" + std::to_string(kDeliveries);
    std::printf("\nSummary (best of the iterations; walk = type, length, skip through the stream window)\n");
    std::printf("%-44s %14s %14s   %s\n", "measure", "1M cells", "10M cells", "target");
    auto row = [&](const char* what, double a, double b, const char* fmt, const char* target) {
      char ca[32] = "-", cb[32] = "-";
      if (a >= 0) std::snprintf(ca, sizeof ca, fmt, a);
      if (b >= 0) std::snprintf(cb, sizeof cb, fmt, b);
      std::printf("%-44s %14s %14s   %s\n", what, ca, cb, target);
    };
    const Run* d1 = run("BM_Deliver" + small + deliveries);
    const Run* d2 = run("BM_Deliver" + big + deliveries);
    const Run* c1 = run("BM_DeliverChunked" + small + deliveries);
    const Run* c2 = run("BM_DeliverChunked" + big + deliveries);
    const Run* rh = run("BM_Restore" + small + "/0/iterations:20");
    const Run* rb = run("BM_Restore" + small + "/1/iterations:20");
    auto cps = [&](const Run* r, double cells) {
      const double best = counter(r, "best_ms");
      return best > 0 ? cells / (best / 1e3) / 1e6 : -1.0;
    };
    row("delivery, million cells per second", cps(d1, 1e6), cps(d2, 1e7), "%.2f", "");
    row("delivery time, ms", counter(d1, "best_ms"), counter(d2, "best_ms"), "%.1f", "");
    row("bare walk time, ms", counter(d1, "walk_ms"), counter(d2, "walk_ms"), "%.1f", "");
    row("delivery / bare walk", counter(d1, "x_walk"), counter(d2, "x_walk"), "%.2f", "<= 4");
    row("refill floor (seek + refill per cell), ms", counter(d1, "floor_ms"), counter(d2, "floor_ms"), "%.1f", "");
    const double w1 = counter(d1, "walk_ms"), w2 = counter(d2, "walk_ms");
    row("refill floor / bare walk", w1 > 0 ? counter(d1, "floor_ms") / w1 : -1,
        w2 > 0 ? counter(d2, "floor_ms") / w2 : -1, "%.2f", "");
    row("delivery above the floor / bare walk", w1 > 0 ? (counter(d1, "best_ms") - counter(d1, "floor_ms")) / w1 : -1,
        w2 > 0 ? (counter(d2, "best_ms") - counter(d2, "floor_ms")) / w2 : -1, "%.2f", "");
    const double t1 = counter(d1, "best_ms"), t2 = counter(d2, "best_ms");
    row("time for 10x the cells / time for 1x", -1, t1 > 0 && t2 > 0 ? t2 / t1 : -1, "%.2f", "<= 11");
    row("chunked delivery, ms", counter(c1, "best_ms"), counter(c2, "best_ms"), "%.1f", "");
    const double r1 = t1 > 0 && counter(c1, "best_ms") > 0 ? counter(c1, "best_ms") / t1 : -1;
    const double r2 = t2 > 0 && counter(c2, "best_ms") > 0 ? counter(c2, "best_ms") / t2 : -1;
    row("chunked / unchunked", r1, r2, "%.2f", "<= 2");
    row("host reads, delivery", counter(d1, "host_reads"), counter(d2, "host_reads"), "%.0f", "");
    row("MB the module asked to read, delivery", counter(d1, "MB_asked"), counter(d2, "MB_asked"), "%.1f", "");
    row("host seeks, delivery", counter(d1, "host_seeks"), counter(d2, "host_seeks"), "%.0f", "");
    // The whole run for 100,000 cells: open, section start with its column
    // scan, and delivery, against the file's size in 2048-byte reads.
    const Run* d0 = run("BM_Deliver/" + std::to_string(kCols) + "/" + std::to_string(kSmallRows) + deliveries);
    const double fileReads = counter(d0, "file_windows");
    std::printf("%-44s %14.0f %14s   %s\n", "host reads, 100,000 cells (40 x 2,500)", counter(d0, "host_reads"), "-",
                "<= 4 x file (aim 2)");
    std::printf("%-44s %14.2f %14s\n", "  / file size in 2048-byte reads",
                fileReads > 0 ? counter(d0, "host_reads") / fileReads : -1.0, "-");
    const Run* f0 = run("BM_DeliverFromFile" + small + "/0/iterations:1");
    const Run* f1 = run("BM_DeliverFromFile" + small + "/1/iterations:3");
    const Run* f2 = run("BM_DeliverFromFile" + big + "/1/iterations:1");
    row("from file, one 256 KiB read-ahead: ms", counter(f0, "best_ms"), -1, "%.1f", "");
    row("from file, one 256 KiB read-ahead: / walk", counter(f0, "x_walk"), -1, "%.1f", "");
    row("from file, one 256 KiB read-ahead: MB read", counter(f0, "MB_fetched"), -1, "%.0f", "");
    row("from file, 512 blocks of 16 KiB: ms", counter(f1, "best_ms"), counter(f2, "best_ms"), "%.1f", "");
    row("from file, 512 blocks of 16 KiB: / walk", counter(f1, "x_walk"), counter(f2, "x_walk"), "%.2f", "");
    row("from file, 512 blocks of 16 KiB: MB read", counter(f1, "MB_fetched"), counter(f2, "MB_fetched"), "%.0f", "");
    row("restore here, VwStreamSeek: host seeks", counter(rh, "seek_host_seeks"), -1, "%.0f", "1");
    row("restore here, VwStreamSeek: host reads", counter(rh, "seek_host_reads"), -1, "%.0f", "0 (no rescan)");
    row("restore here, first row: host reads", counter(rh, "row_host_reads"), -1, "%.0f", "");
    row("restore back, VwStreamSeek: host seeks", counter(rb, "seek_host_seeks"), -1, "%.0f", "1");
    row("restore back, VwStreamSeek: host reads", counter(rb, "seek_host_reads"), -1, "%.0f", "0 (no rescan)");
    row("restore back, first row: host reads", counter(rb, "row_host_reads"), -1, "%.0f", "");
  }

 private:
  std::map<std::string, Run> kept_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;  // plain tabular output: the table goes to files and pipes too
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
