// Everything the host sees of the example, the test tree's notebooks, a
// graph of every family and the fuzz seeds' notebooks, under a few host
// behaviours, digested and compared with the digests recorded in
// trace_digests.txt: a change of the module's structure that changes any
// event shows here.  A change of behaviour that is meant records the new
// digests with QPW_UPDATE_DIGESTS=1 (the test then rewrites the file).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graph_writer.h"
#include "trace_drive.h"

namespace {

struct Behaviour {
  const char* Name;
  uint32_t Chunk, ReplayEvery, FailAtTenths;
};
constexpr Behaviour kBehaviours[] = {
    {"straight", 0, 0, 0},
    {"chunk1", 1, 0, 0},
    {"chunk7-replay2", 7, 2, 0},
    {"bytes-to-half", 1, 0, 5},
};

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

TEST(TraceDigests, EveryNotebookGivesTheRecordedEvents) {
  const std::string file = std::string(QPW_SOURCE_DIR) + "/tests/robustness/trace_digests.txt";
  std::vector<qpwtest::NamedNotebook> notebooks = qpwtest::TreeNotebooks(QPW_SOURCE_DIR, true);
  notebooks.push_back({"every chart family", qpwtest::EveryChartFamily()});

  std::map<std::string, std::string> now;  // "notebook | behaviour" -> "digest events"
  for (const auto& nb : notebooks)
    for (const Behaviour& b : kBehaviours) {
      qpwtest::DrivePlan plan;
      plan.FileType = nb.FileType;
      plan.Chunk = b.Chunk;
      plan.ReplayEvery = b.ReplayEvery;
      if (b.FailAtTenths != 0) plan.FailReadsAt = static_cast<int64_t>(nb.Data.size() * b.FailAtTenths / 10);
      const qpwtest::DriveResult r = qpwtest::DriveDocument(nb.Data, plan);
      char line[64];
      std::snprintf(line, sizeof line, "%016llx %zu", static_cast<unsigned long long>(Digest(r.Events)),
                    r.Events.size());
      now[nb.Name + " | " + b.Name] = line;
    }

  const char* update = std::getenv("QPW_UPDATE_DIGESTS");
  if (update != nullptr && *update == '1') {
    std::ofstream out(file);
    out << "# notebook | host behaviour | digest of the events | events (tests/robustness/trace_digest_test.cpp)\n";
    for (const auto& [key, value] : now) out << key << " | " << value << '\n';
    GTEST_SKIP() << "recorded " << now.size() << " digests in " << file;
  }

  std::map<std::string, std::string> recorded;
  std::ifstream in(file);
  ASSERT_TRUE(in) << "no " << file << "; record it with QPW_UPDATE_DIGESTS=1";
  for (std::string l; std::getline(in, l);) {
    if (l.empty() || l[0] == '#') continue;
    const size_t cut = l.rfind(" | ");
    recorded[l.substr(0, cut)] = l.substr(cut + 3);
  }
  for (const auto& [key, value] : now) {
    const auto it = recorded.find(key);
    if (it == recorded.end()) {
      ADD_FAILURE() << key << ": no recorded digest (a new notebook? record with QPW_UPDATE_DIGESTS=1)";
      continue;
    }
    EXPECT_EQ(value, it->second) << key;
  }
  EXPECT_EQ(now.size(), recorded.size()) << "recorded digests for notebooks that are gone";
}

}  // namespace
