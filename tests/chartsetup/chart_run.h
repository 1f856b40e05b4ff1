// Builds chart notebooks and runs them through the recording host with the
// linked module, keeping each chart section's state as its section start
// left it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "filter/vwproc.h"
#include "graph_writer.h"
#include "recording_host.h"

namespace charttest {

using qpwtest::Bytes;
using qpwtest::GraphSpec;
using qpwtest::NotebookWriter;

// Styles of the notebooks below, numbered from 1.
enum : uint16_t { kStylePlain = 1, kStylePercent, kStyleCurrency, kStyleDate };

// A notebook: the graphs before the first sheet, then the sheets.
inline Bytes ChartNotebook(const std::vector<GraphSpec>& graphs, const std::function<void(NotebookWriter&)>& sheets) {
  NotebookWriter w;
  w.Version();
  w.Style(0x00, 0, 0).Style(0x40, 0, 0).Style(0x30, 0, 0).Style(0x05, 0, 0);
  for (const GraphSpec& g : graphs) qpwtest::WriteGraph(w, g);
  sheets(w);
  return w.EndOfSheets().EndOfFile().data;
}

struct ChartRun {
  std::unique_ptr<qpwtest::RecordingHost> Host;
  std::vector<ChartState> States;  // one per chart section, at its start
  bool Completed = false;
};

inline ChartRun RunCharts(const Bytes& notebook) {
  ChartRun run;
  run.Host = std::make_unique<qpwtest::RecordingHost>(qpwtest::ModuleApi::Linked());
  qpwtest::RecordingHost& h = *run.Host;
  h.Load(notebook);
  if (h.Open() != 0) return run;
  for (int sections = 0; sections < 200; ++sections) {
    h.Section();
    if (h.Proc->Section.SectionKind == SECTION_CHART) run.States.push_back(h.Proc->Section.Chart);
    int ended = 0;
    for (int reads = 0; reads < 100000 && ended == 0; ++reads) {
      const size_t before = h.Calls.size();
      h.Read();
      for (size_t i = before; i < h.Calls.size(); ++i) {
        const qpwtest::Call& c = h.Calls[i];
        if (c.Index == SO_BREAK && (c.Args[0] == BREAK_LAST_SECTION || c.Args[0] == BREAK_SECTION))
          ended = static_cast<int>(c.Args[0]);
      }
    }
    if (ended != BREAK_SECTION) {
      run.Completed = ended == BREAK_LAST_SECTION;
      return run;
    }
  }
  return run;
}

inline std::string Label(const char (&entry)[kLabelSize]) { return std::string(entry, strnlen(entry, kLabelSize)); }

}  // namespace charttest
