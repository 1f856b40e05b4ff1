// Exit codes of qpwview and the table that documents them.
#include "outcome.h"

#include <algorithm>
#include <csignal>

namespace qpwview {

// The switch has no default, so that a compiler can warn when a new Failure has no case. The
// return after it serves only values outside the enum.
int ExitCodeOf(const Outcome& o) {
  switch (o.failure) {
    case Failure::None: return kExitOk;
    case Failure::Host: return qpwhost::ExitCodeOf(o.status);
    case Failure::Output: return kExitOutput;
    case Failure::WorkerCrash: return kExitCrash;
    case Failure::Timeout: return kExitTimeout;
    case Failure::Interrupted:
    // Both take the signal from the outcome: SIGINT is 2, which gives 130.
    case Failure::NotStarted: return kExitSignalBase + o.signal;
  }
  return kExitCrash;
}

// ReadConverted looks for exactly "ok", so changing that name would make --resume convert
// everything again.
std::string StatusNameOf(const Outcome& o) {
  switch (o.failure) {
    case Failure::None: return "ok";
    case Failure::Host: return qpwhost::StatusName(o.status);
    case Failure::Output: return "output-unwritable";
    case Failure::WorkerCrash: return "crashed";
    case Failure::Timeout: return "timeout";
    case Failure::Interrupted: return "interrupted";
    case Failure::NotStarted: return "not-started";
  }
  return "crashed";
}

int RunExitCode(const std::vector<Outcome>& outcomes, int signal) {
  // A signal outranks whatever the notebooks that did finish reported.
  if (signal != 0) return kExitSignalBase + signal;
  int code = kExitOk;
  for (const Outcome& o : outcomes) {
    int c = ExitCodeOf(o);
    // Successes do not count. Codes 0, 20, 20 give 20, while 0, 20, 22 give kExitMixed as soon as
    // 22 is met.
    if (c == kExitOk) continue;
    if (code == kExitOk) code = c;
    else if (code != c) return kExitMixed;
  }
  return code;
}

std::vector<ExitCodeRow> ExitCodeTable() {
  using qpwhost::Status;
  std::vector<ExitCodeRow> rows = {
      {kExitOk, "every notebook converted"},
      {kExitUsage, "bad command line"},
      {kExitMixed, "several notebooks failed for different reasons"},
  };
  // The statuses are listed by hand: one added to the host library appears in the help only when
  // it is named here as well.
  for (Status s : {Status::MissingFile, Status::IsDirectory, Status::Unreadable, Status::Empty,
                   Status::NotNotebook, Status::VersionRefused, Status::NoSheet, Status::Protected,
                   Status::Truncated, Status::ModuleLoad, Status::OutOfMemory, Status::Damaged}) {
    rows.push_back({qpwhost::ExitCodeOf(s), qpwhost::StatusReason(s)});
  }
  rows.push_back({kExitOutput, "an output file could not be written"});
  rows.push_back({kExitCrash, "the worker converting a notebook ended without a report"});
  rows.push_back({kExitTimeout, "converting a notebook took longer than --timeout"});
  rows.push_back({kExitSignalBase + SIGINT, "stopped by SIGINT (Ctrl+C); the notebooks not finished are left without outputs"});
  rows.push_back({kExitSignalBase + SIGTERM, "stopped by SIGTERM; the same"});
  // The rows were gathered by where they come from; sorting puts them in order of number for the
  // reader.
  std::sort(rows.begin(), rows.end(), [](const ExitCodeRow& a, const ExitCodeRow& b) { return a.code < b.code; });
  return rows;
}

}  // namespace qpwview
