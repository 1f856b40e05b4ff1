// Parallel conversion: one worker process per notebook, because the module
// keeps some process-wide state (chart decoding) and a notebook that brings
// a worker down must not take the others with it.  A worker is a fork of
// the command (the parent never loads the module, so the child starts from
// a clean state) and skips a second program start with its dynamic
// linking; it converts one notebook and reports on a pipe what it read,
// what it wrote and how it ended (report.h).
//
// No stray files: a worker announces each part file before it makes it,
// and whenever a worker ends (done, failed, crashed, stopped after
// --timeout, or killed because the run was stopped by SIGINT or SIGTERM)
// the command removes whatever part files it left.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "convert.h"
#include "manifest.h"
#include "outcome.h"
#include "plan.h"
#include "progress.h"
#include "report.h"

namespace qpwview {

struct WorkerPlan {
  ConvertRequest request;              // what every worker does; path, folder and stem come from its job
  int jobs = 1;                        // workers at a time
  int timeoutSeconds = 0;              // 0: no limit
  bool listOutputs = true;             // print each written file on stdout
  bool toStdout = false;               // -o -: the one output of the one job goes to standard output
  ManifestWriter* manifest = nullptr;  // a line per notebook as it finishes; may be null
  std::string settings;                // the manifest's "settings": what the outputs depend on
  const std::map<std::string, Converted>* converted = nullptr;  // --resume: what an earlier run converted
  bool readSource = false;  // size, checksum and type read even without a manifest (the Python package)
};

struct RunResult {
  std::vector<Outcome> outcomes;  // one per job, in the jobs' order
  int signal = 0;                 // SIGINT or SIGTERM when one stopped the run
};

// Runs every job, at most plan.jobs at a time, and prints failures on
// stderr as they happen.  SIGINT and SIGTERM stop the run: the workers are
// killed, their part files removed, and the notebooks not finished get
// their manifest lines.
RunResult RunWorkers(const std::vector<Job>&, const WorkerPlan&, Progress&);

// Worker side: converts one job and reports on `reportFd`; returns the
// exit code.
int RunWorker(const Job&, const WorkerPlan&, int reportFd);

// The file descriptor a worker reports on.
inline constexpr int kReportFd = 3;

// The manifest line of `source` (a notebook, or a folder that gave none),
// which ended as `o` for `reason`, from what its worker reported (nothing
// for a folder or a worker that never started).
ManifestEntry EntryOf(const std::string& source, const Outcome& o, const std::string& reason,
                      const std::string& settings, const WorkerReport& report = {});

// The pieces of a run that the Python package's Dask conversion shares,
// so that both doors say and clean up the same:
// "SIGINT", "SIGTERM" or "signal N".
std::string SignalName(int signal);
// A job whose run was stopped by `signal` while it converted (`started`)
// or before its turn.
Outcome StoppedOutcome(const std::string& path, bool started, int signal);
// The jobs' output folders that are not there yet, and the folders above
// them that are not; deepest first, so that a folder comes after those
// inside it (the run takes away those it leaves empty).
std::vector<std::string> MissingFolders(const std::vector<Job>&);
// Removes the part files a worker announced and did not make final: only
// files named *.part directly in the job's output folder, where its
// outputs go (a renamed one is gone already; unlink takes no folder).
void RemoveParts(const std::vector<std::string>& parts, const std::string& outDir);
// The reason of a message "PATH: reason" (as the report carries it: a
// tab or line end in the path made a space).
std::string ReasonOf(const Job&, const std::string& message);

// The settings string of the manifest: formats and the options that change
// what the outputs hold.
std::string SettingsOf(const ConvertRequest&);

}  // namespace qpwview
