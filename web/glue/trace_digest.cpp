// qpw_trace_digest SOURCE_DIR: drives the module through every notebook of
// the tree (examples/, the test tree's .wb1/.wb2 files, the fuzz seeds'
// notebooks) and a writer-made notebook of every chart family, under a few
// host behaviours, and prints one line per notebook and behaviour: a digest
// of every event the host saw and their number.  Built natively (the
// shared module, loaded as a host loads it) and for WebAssembly (the linked
// core, run under node), the two outputs must be the same line for line.
#include <cstdio>
#include <vector>

#include "graph_writer.h"
#include "trace_drive.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qpw_trace_digest SOURCE_DIR\n");
    return 2;
  }
#ifdef __EMSCRIPTEN__
  const qpwtest::ModuleApi api = qpwtest::ModuleApi::Linked();
#else
  const qpwtest::ModuleApi& api = qpwtest::ModuleApi::Default();
#endif
  std::vector<qpwtest::NamedNotebook> notebooks = qpwtest::TreeNotebooks(argv[1], true);
  notebooks.push_back({"every chart family", qpwtest::EveryChartFamily()});
  for (const qpwtest::NamedNotebook& nb : notebooks)
    for (const qpwtest::HostBehaviour& b : qpwtest::kHostBehaviours) {
      const qpwtest::DriveResult r = qpwtest::DriveDocument(nb.Data, qpwtest::PlanFor(b, nb), api);
      std::printf("%s | %s | %016llx %zu | open %u%s\n", nb.Name.c_str(), b.Name,
                  static_cast<unsigned long long>(qpwtest::EventDigest(r.Events)), r.Events.size(), r.OpenStatus,
                  r.Finished ? " finished" : "");
    }
  return 0;
}
