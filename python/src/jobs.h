// The conversion of whole runs for qpwfilter.dask: qpwview's planning, its
// worker (converting in a thread of the calling process, reporting to a
// file instead of a pipe), its manifest lines and its clean-up, bound for
// Python, so that both doors plan, name, record and resume alike.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "convert.h"

namespace qpwpy {

// The request of qpwfilter.convert's options (a ValueError for a format
// that is none).
qpwview::ConvertRequest RequestOf(const std::vector<std::string>& formats, bool raw, bool csvSafe, int sheet,
                                  int pngWidth, int fileType, const std::string& module, bool salvage);

void BindJobs(pybind11::module_& m);

}  // namespace qpwpy
