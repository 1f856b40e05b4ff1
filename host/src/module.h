// Finding and loading the filter module: dlopen, the entry table and the
// checks that it is the module this host was written for.
#pragma once

#include <string>

#include "qpwfilter/filter.h"
#include "qpwhost/host.h"

namespace qpwhost::detail {

struct Module {
  std::string path;  // what was loaded
  void* handle = nullptr;
  VwRoutine rtns[VW_RTN_COUNT] = {};

  template <typename Fn>
  Fn Get(int slot) const { return reinterpret_cast<Fn>(rtns[slot]); }
};

// Loads (once per path, kept for the life of the process) and checks the
// module.  Returns null with `err` set when no candidate is usable.
const Module* LoadModule(const std::string& explicitPath, Error& err);

// Loads and checks one file; `why` says what is wrong when it returns null.
const Module* LoadModuleFile(const std::string& path, std::string& why);

}  // namespace qpwhost::detail
