// The cell reader's windows, one per column, seen from the host: how much of
// the file a sheet costs in host reads, and that a host whose file ends
// early (reads served short of an offset, failing from it) or whose reads
// come back short sees exactly what it would see with a file that really
// ends there: the same events and the same saved positions, however the
// module spreads its reads over the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_writer.h"
#include "recording_host.h"
#include "trace_drive.h"
#ifdef QPW_HAVE_BIG_NOTEBOOK
#include "big_notebook.h"
#endif

namespace {

using qpwtest::Bytes;
using qpwtest::DrivePlan;
using qpwtest::DriveResult;
using qpwtest::RecordingHost;

uint32_t Windows(const Bytes& b) { return static_cast<uint32_t>((b.size() + 2047) / 2048); }

// Reads the started section to its closing break; false after `maxReads`.
bool ReadSection(RecordingHost& host, uint32_t maxReads) {
  for (uint32_t reads = 0; reads < maxReads; ++reads) {
    const size_t before = host.Calls.size();
    host.Read();
    for (size_t i = before; i < host.Calls.size(); ++i) {
      const qpwtest::Call& c = host.Calls[i];
      if (c.Index == SO_BREAK && (c.Args[0] == BREAK_LAST_SECTION || c.Args[0] == BREAK_SECTION)) return true;
    }
  }
  return false;
}

#ifdef QPW_HAVE_BIG_NOTEBOOK
Bytes Generated(uint16_t cols, uint32_t rows, uint16_t sheets, uint16_t type) {
  qpwbench::BigShape shape;
  shape.Cols = cols;
  shape.Rows = rows;
  shape.Sheets = sheets;
  shape.FileType = type;
  return qpwbench::MakeBigNotebook(shape);
}

// Reads beyond one pass over the columns' stretches: each column's first
// window starts where its first cell does, off the 2048-byte steps, and
// each style met for the first time sends the stream to the style records
// and back (the style lookup keeps what it read, so that happens once).
uint32_t Overhead(uint32_t cols) { return 2 * cols + 2 * qpwbench::kBigStyleCount; }

// 100,000 cells in 40 columns, stored column by column: the delivery goes
// row by row, so each cell of a row lies in another column's stretch.  The
// section start reads the cell area once (its column scan), the delivery
// reads each column's stretch once more through the column's window.
// Before the windows every cell cost a read (100,000 of them).
TEST(HostReads, AHundredThousandCellsCostTwoPassesOverTheFile) {
  const Bytes nb = Generated(40, 2500, 1, VW_FILETYPE_QPW6);
  const uint32_t windows = Windows(nb);
  struct Case {
    const char* Name;
    uint32_t Chunk;  // answer 1 to every Chunk-th cell break (0: never)
  };
  for (const Case c : {Case{"one read", 0}, Case{"a read per cell", 1}, Case{"reads of 7 cells", 7}}) {
    SCOPED_TRACE(c.Name);
    RecordingHost host;
    host.Load(nb);
    uint32_t n = 0;  // cell breaks answered; lives as long as the host reads
    if (c.Chunk != 0)
      host.BreakAnswer = [&n, c](uint16_t code) -> uint16_t { return code != BREAK_CELL || ++n % c.Chunk == 0; };
    ASSERT_EQ(host.Open(), VW_OK);
    ASSERT_EQ(host.Section(), VW_OK);
    const uint32_t beforeCells = host.File.Reads;
    ASSERT_TRUE(ReadSection(host, 300000));
    EXPECT_EQ(host.Count(SO_CELLDATA) + host.Count(SO_CELLTEXT), 100000u);
    const uint32_t delivery = host.File.Reads - beforeCells;
    EXPECT_LE(delivery, windows + Overhead(40)) << "of " << windows << " windows of file";
    EXPECT_LE(host.File.Reads, 2 * windows + Overhead(40)) << "of " << windows << " windows of file";
    EXPECT_LE(host.File.Seeks, host.File.Reads);
  }
}

// A narrow selection reads only its columns' stretches.
TEST(HostReads, ANarrowSelectionReadsItsColumnsOnly) {
  const Bytes nb = Generated(40, 2500, 1, VW_FILETYPE_QPW6);
  RecordingHost host;
  host.Load(nb);
  host.QueryAnswer = 12u | (15u << 16);  // columns 12..15 of 40
  ASSERT_EQ(host.Open(), VW_OK);
  ASSERT_EQ(host.Section(), VW_OK);
  const uint32_t before = host.File.Reads;
  ASSERT_TRUE(ReadSection(host, 300000));
  EXPECT_EQ(host.Count(SO_CELLDATA) + host.Count(SO_CELLTEXT), 4u * 2500u);
  EXPECT_LE(host.File.Reads - before, Windows(nb) * 4 / 40 + Overhead(4));
}
#endif

// Events and saved positions of one drive.
struct Seen {
  std::vector<qpwtest::Call> Events;
  std::vector<uint32_t> Saved;
};

Seen Drive(const Bytes& nb, uint16_t type, DrivePlan plan) {
  plan.FileType = type;
  const DriveResult r = qpwtest::DriveDocument(nb, plan);
  return {r.Events, r.SavedPositions};
}

void ExpectSame(const Seen& want, const Seen& got, const std::string& what) {
  const int64_t at = qpwtest::FirstDifference(want.Events, got.Events);
  EXPECT_EQ(at, -1) << what << ": event " << at << " of " << want.Events.size() << " / " << got.Events.size()
                    << (at >= 0 && static_cast<size_t>(at) < want.Events.size()
                            ? "; wanted " + qpwtest::EventText(want.Events[static_cast<size_t>(at)])
                            : std::string());
  EXPECT_EQ(want.Saved, got.Saved) << what;
}

struct Notebook {
  std::string Name;
  Bytes Data;
  uint16_t Type;
};

std::vector<Notebook> Notebooks() {
  std::vector<Notebook> out;
  for (const auto& nb : qpwtest::TreeNotebooks(QPW_SOURCE_DIR, false))
    if (nb.Name.find("example") != std::string::npos) out.push_back({nb.Name, nb.Data, nb.FileType});
  out.push_back({"every chart family", qpwtest::EveryChartFamily(), VW_FILETYPE_QPW6});
#ifdef QPW_HAVE_BIG_NOTEBOOK
  out.push_back({"12 columns x 400 rows x 3 sheets", Generated(12, 400, 3, VW_FILETYPE_QPW6), VW_FILETYPE_QPW6});
  out.push_back({"20 columns x 300 rows x 2 sheets, 1420", Generated(20, 300, 2, VW_FILETYPE_QPW), VW_FILETYPE_QPW});
#endif
  return out;
}

TEST(FileEndingEarly, GivesWhatAFileEndingThereGives) {
  struct Plan {
    const char* Name;
    uint32_t Chunk, ReplayEvery;
  };
  const Plan plans[] = {{"straight", 0, 0}, {"chunks of 7, save and restore", 7, 2}};
  for (const Notebook& nb : Notebooks()) {
    const int64_t size = static_cast<int64_t>(nb.Data.size());
    std::vector<int64_t> stops;
    for (int64_t tenth = 1; tenth <= 9; tenth += 2) stops.push_back(size * tenth / 10);
    for (int64_t odd : {2049, 4095, 10007}) stops.push_back(odd % size);
    for (const Plan& plan : plans) {
      DrivePlan base;
      base.Chunk = plan.Chunk;
      base.ReplayEvery = plan.ReplayEvery;
      // Reads capped at a size give the same as reads served whole.
      const Seen whole = Drive(nb.Data, nb.Type, base);
      for (uint32_t cap : {1u, 61u}) {
        DrivePlan capped = base;
        capped.ReadCap = cap;
        ExpectSame(whole, Drive(nb.Data, nb.Type, capped),
                   nb.Name + ", " + plan.Name + ", reads of " + std::to_string(cap));
      }
      for (const int64_t stop : stops) {
        const Bytes cut(nb.Data.begin(), nb.Data.begin() + stop);
        const Seen want = Drive(cut, nb.Type, base);
        for (uint32_t cap : {0u, 61u}) {
          DrivePlan p = base;
          p.FailReadsAt = stop;
          p.ReadCap = cap;
          ExpectSame(want, Drive(nb.Data, nb.Type, p),
                     nb.Name + ", " + plan.Name + ", bytes stop at " + std::to_string(stop) + ", reads of " +
                         std::to_string(cap));
        }
      }
    }
  }
}

}  // namespace
