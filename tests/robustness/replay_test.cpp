// A read repeated after a restore sends exactly what it sent the first
// time, and a host that saves and restores around every read sees what a
// straight reader sees: over the bundled example, the notebooks of the
// test tree, a graph of every family and the notebooks of the fuzz seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graph_writer.h"
#include "trace_drive.h"

namespace {

namespace fs = std::filesystem;
using qpwtest::Bytes;
using qpwtest::DrivePlan;
using qpwtest::DriveResult;

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using qpwtest::FirstDifference;

std::vector<qpwtest::NamedNotebook> Inputs() {
  std::vector<qpwtest::NamedNotebook> out = qpwtest::TreeNotebooks(QPW_SOURCE_DIR, true);
  out.push_back({"every chart family", qpwtest::EveryChartFamily()});
  return out;
}

std::string At(const std::vector<qpwtest::Call>& t, int64_t i) {
  return i >= 0 && static_cast<size_t>(i) < t.size() ? qpwtest::EventText(t[static_cast<size_t>(i)]).substr(0, 160)
                                                     : "(none)";
}

// Chunks of every size from one cell to the whole section, restored before
// every read or every third; and a file whose bytes end early for the
// host (reads stop short of a point and fail from there), given in tenths
// of the file's size.
struct Replay {
  uint32_t Chunk, Every, FailAtTenths;
};
constexpr Replay kReplays[] = {{0, 1, 0}, {1, 1, 0}, {7, 1, 0}, {3, 3, 0}, {1, 1, 5}, {0, 1, 8}};

TEST(Replay, SaveAndRestoreAroundReadsChangesNothingTheHostSees) {
  const std::vector<qpwtest::NamedNotebook> inputs = Inputs();
  ASSERT_GT(inputs.size(), 20u);
  for (const qpwtest::NamedNotebook& in : inputs) {
    for (const Replay& r : kReplays) {
      SCOPED_TRACE(in.Name + ", chunk " + std::to_string(r.Chunk) + ", replay every " + std::to_string(r.Every) +
                   ", bytes to " + std::to_string(r.FailAtTenths) + "/10");
      DrivePlan straight;
      straight.FileType = in.FileType;
      straight.Chunk = r.Chunk;
      if (r.FailAtTenths != 0) straight.FailReadsAt = static_cast<int64_t>(in.Data.size() * r.FailAtTenths / 10);
      DrivePlan replayed = straight;
      replayed.ReplayEvery = r.Every;
      const DriveResult a = qpwtest::DriveDocument(in.Data, straight);
      const DriveResult b = qpwtest::DriveDocument(in.Data, replayed);
      EXPECT_EQ(b.ReplayMismatchAt, -1) << "a repeated read sent other events, from " << At(b.Events, b.ReplayMismatchAt);
      const int64_t d = FirstDifference(a.Events, b.Kept);
      EXPECT_EQ(d, -1) << "straight: " << At(a.Events, d) << "\nreplayed: " << At(b.Kept, d);
      EXPECT_EQ(a.Finished, b.Finished);
    }
  }
}

// A sheet whose header the data ends in front of: reading ends the document
// there, and a restored position ends it the same way instead of going on
// to the graphs.
TEST(Replay, AFailedSheetEndsTheDocumentAlsoAfterARestore) {
  struct Case {
    const char* File;
    uint32_t Chunk;
  } const cases[] = {
      {"failed-sheet-then-graphs.wb2", 1},
      {"failed-sheet-second.wb2", 0},
      {"failed-first-sheet.wb2", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const Bytes data = ReadAll(fs::path(QPW_SOURCE_DIR) / "tests/robustness/cases" / c.File);
    ASSERT_FALSE(data.empty());
    DrivePlan plan;
    plan.Chunk = c.Chunk;
    const DriveResult straight = qpwtest::DriveDocument(data, plan);
    plan.ReplayEvery = 1;
    const DriveResult replayed = qpwtest::DriveDocument(data, plan);
    // The straight read ends with a sheet section start that failed and
    // the document's last break right after it.
    ASSERT_TRUE(straight.Finished);
    const auto& e = straight.Events;
    const auto failed = std::find_if(e.begin(), e.end(), [](const qpwtest::Call& x) {
      return x.Index == qpwtest::kReturnEvent + VW_RTN_STREAMSECTION && x.Args[0] == VW_ERR_READ;
    });
    ASSERT_NE(failed, e.end());
    EXPECT_EQ(std::count_if(failed, e.end(), [](const qpwtest::Call& x) { return x.Index == SO_SECTIONTYPE; }), 0);
    EXPECT_EQ(replayed.ReplayMismatchAt, -1) << At(replayed.Events, replayed.ReplayMismatchAt);
    EXPECT_EQ(FirstDifference(straight.Events, replayed.Kept), -1);
  }
}

}  // namespace
