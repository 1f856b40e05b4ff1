// A document whose stream holds the given notebook bytes, and the chart
// record source over its stream and record buffer.
#pragma once

#include <memory>

#include "chartdecode/chart_desc.h"
#include "filter/vwproc.h"
#include "recording_host.h"

namespace chartdecodetest {

struct ActiveDocument {
  std::unique_ptr<qpwtest::RecordingHost> host;
  ChartRecordSource source{};

  void Load(const qpwtest::Bytes& notebook) {
    host = std::make_unique<qpwtest::RecordingHost>(qpwtest::ModuleApi::Linked());
    host->Load(notebook);
    host->Proc->Doc.Stream = host->Stream;  // as the entry points set it
    source = {host->Stream, host->Proc->Doc.ChartRecBuf};
  }
};

}  // namespace chartdecodetest
