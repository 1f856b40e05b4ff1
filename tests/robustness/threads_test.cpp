// Sixteen documents read at once, each in a thread of its own and each
// with its own host behaviour (chunks of cells, a save and restore around
// reads), give exactly the events they give read one at a time.  The
// ThreadSanitizer build runs this test too.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "graph_writer.h"
#include "trace_drive.h"

namespace {

using qpwtest::DrivePlan;

constexpr int kThreads = 16;

DrivePlan PlanOf(int thread) {
  DrivePlan p;
  const uint32_t chunks[] = {0, 1, 7, 3};
  p.Chunk = chunks[thread % 4];
  p.ReplayEvery = thread % 2 == 0 ? 0u : static_cast<uint32_t>(1 + thread % 3);
  return p;
}

TEST(Threads, SixteenDocumentsAtOnceReadAsTheyReadAlone) {
  std::vector<qpwtest::NamedNotebook> notebooks = qpwtest::TreeNotebooks(QPW_SOURCE_DIR, false);
  notebooks.push_back({"every chart family", qpwtest::EveryChartFamily()});
  ASSERT_GE(notebooks.size(), 3u);
  const qpwtest::ModuleApi& api = qpwtest::ModuleApi::Default();

  // What each thread's host sees of each notebook when it reads alone.
  std::vector<std::vector<std::vector<qpwtest::Call>>> alone(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (const auto& nb : notebooks) {
      DrivePlan plan = PlanOf(t);
      plan.FileType = nb.FileType;
      alone[t].push_back(qpwtest::DriveDocument(nb.Data, plan, api).Events);
    }

  // Each thread starts at another notebook, so different charts and sheets
  // are read at the same moment.
  std::vector<std::vector<std::vector<qpwtest::Call>>> together(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    together[t].resize(notebooks.size());
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < notebooks.size(); ++k) {
        const size_t i = (k + static_cast<size_t>(t)) % notebooks.size();
        DrivePlan plan = PlanOf(t);
        plan.FileType = notebooks[i].FileType;
        together[t][i] = qpwtest::DriveDocument(notebooks[i].Data, plan, api).Events;
      }
    });
  }
  for (std::thread& th : threads) th.join();

  size_t cells = 0, shapes = 0;
  for (int t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < notebooks.size(); ++i) {
      const int64_t d = qpwtest::FirstDifference(alone[t][i], together[t][i]);
      EXPECT_EQ(d, -1) << "thread " << t << ", " << notebooks[i].Name;
      for (const qpwtest::Call& c : together[t][i]) {
        cells += c.Index == SO_CELLDATA || c.Index == SO_CELLTEXT;
        shapes += c.Index == SO_VECTOROBJECT;
      }
    }
  // Sheets and charts were read, in every thread.
  EXPECT_GT(cells, 1000u * kThreads);
  EXPECT_GT(shapes, 1000u * kThreads);
}

}  // namespace
