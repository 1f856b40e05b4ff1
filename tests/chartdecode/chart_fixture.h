// A document whose stream holds the given notebook bytes, made the active
// document for the chart record input.
#pragma once

#include <memory>

#include "chartdecode/chart_desc.h"
#include "filter/vwproc.h"
#include "recording_host.h"

namespace chartdecodetest {

struct ActiveDocument {
  std::unique_ptr<qpwtest::RecordingHost> host;

  void Load(const qpwtest::Bytes& notebook) {
    SetActiveProc(nullptr);
    host = std::make_unique<qpwtest::RecordingHost>(qpwtest::ModuleApi::Linked());
    host->Load(notebook);
    host->Proc->Doc.Stream = host->Stream;  // as the entry points set it
    SetActiveProc(host->Proc);
  }
  ~ActiveDocument() { SetActiveProc(nullptr); }
};

}  // namespace chartdecodetest
