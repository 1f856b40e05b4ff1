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

TEST(TraceDigests, EveryNotebookGivesTheRecordedEvents) {
  const std::string file = std::string(QPW_SOURCE_DIR) + "/tests/robustness/trace_digests.txt";
  std::vector<qpwtest::NamedNotebook> notebooks = qpwtest::TreeNotebooks(QPW_SOURCE_DIR, true);
  notebooks.push_back({"every chart family", qpwtest::EveryChartFamily()});

  std::map<std::string, std::string> now;  // "notebook | behaviour" -> "digest events"
  for (const auto& nb : notebooks)
    for (const qpwtest::HostBehaviour& b : qpwtest::kHostBehaviours) {
      const qpwtest::DriveResult r = qpwtest::DriveDocument(nb.Data, qpwtest::PlanFor(b, nb));
      char line[64];
      std::snprintf(line, sizeof line, "%016llx %zu", static_cast<unsigned long long>(qpwtest::EventDigest(r.Events)),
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
