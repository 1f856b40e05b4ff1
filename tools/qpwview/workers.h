// Parallel conversion: one worker process per notebook, because the module
// keeps some process-wide state (chart decoding) and a notebook that brings
// a worker down must not take the others with it.  A worker is a fork of
// the command (the parent never loads the module, so the child starts from
// a clean state) and skips a second program start with its dynamic
// linking; it converts one notebook and reports on a pipe what it wrote and
// how it ended.
#pragma once

#include <string>
#include <vector>

#include "convert.h"
#include "outcome.h"
#include "progress.h"

namespace qpwview {

struct Job {
  std::string path;  // the notebook
  std::string stem;  // unique among the jobs of one run
};

struct WorkerPlan {
  ConvertRequest request;              // what every worker does; path and stem come from its job
  int jobs = 1;                        // workers at a time
  int timeoutSeconds = 0;              // 0: no limit
  bool listOutputs = true;             // print each written file on stdout
};

// Runs every job, at most plan.jobs at a time; returns one outcome per job,
// in the jobs' order, and prints failures on stderr as they happen.
std::vector<Outcome> RunWorkers(const std::vector<Job>&, const WorkerPlan&, Progress&);

// Worker side: converts and reports on `reportFd`; returns the exit code.
int RunWorker(const ConvertRequest&, int reportFd);

// The file descriptor a worker reports on.
inline constexpr int kReportFd = 3;

}  // namespace qpwview
