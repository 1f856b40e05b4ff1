// Exit codes of qpwview and the table that documents them.
#include "outcome.h"

#include <algorithm>
#include <csignal>

namespace qpwview {

// Turns the Outcome of each notebook into the codes and words the command reports. ExitCodeOf and
// StatusNameOf map a single outcome, handing Host failures to the qpwhost functions; RunExitCode
// folds the codes of a run into one, and RunSummary counts outcomes by kind. ExitCodeTable takes
// its host codes from the same qpwhost::ExitCodeOf, so the help and the real exit codes agree. A
// new Failure needs a case in both switches, or it is reported as a crash.
int ExitCodeOf(const Outcome& o) {
  switch (o.failure) {
    case Failure::None: return kExitOk;
    case Failure::Host: return qpwhost::ExitCodeOf(o.status);
    case Failure::Output: return kExitOutput;
    case Failure::WorkerCrash: return kExitCrash;
    case Failure::Timeout: return kExitTimeout;
    case Failure::Interrupted:
    case Failure::NotStarted: return kExitSignalBase + o.signal;
  }
  return kExitCrash;
}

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

// A signal outranks the outcomes, even when some notebooks failed on their own. Otherwise
// successes are passed over and the failures' codes compared: 0, 21, 21 gives 21, while 21, 22
// gives kExitMixed. An empty list gives kExitOk.
int RunExitCode(const std::vector<Outcome>& outcomes, int signal) {
  if (signal != 0) return kExitSignalBase + signal;
  int code = kExitOk;
  for (const Outcome& o : outcomes) {
    int c = ExitCodeOf(o);
    if (c == kExitOk) continue;
    if (code == kExitOk) code = c;
    else if (code != c) return kExitMixed;
  }
  return code;
}

std::string RunSummary(const std::vector<Outcome>& outcomes) {
  size_t converted = 0, failed = 0, skipped = 0, unfinished = 0;
  int signal = 0;
  for (const Outcome& o : outcomes) {
    // A salvaged notebook still has Failure::Host, so it counts as failed although its outputs
    // were kept.
    if (o.ok()) {
      ++(o.skipped ? skipped : converted);
    } else if (o.failure == Failure::Interrupted || o.failure == Failure::NotStarted) {
      ++unfinished;
      // The last unfinished outcome's signal is the one named in the summary.
      signal = o.signal;
    } else {
      ++failed;
    }
  }
  std::string s = std::to_string(converted) + " converted, " + std::to_string(failed) + " failed, " +
                  std::to_string(skipped) + " skipped as already done";
  if (unfinished > 0) {
    s.append(", ").append(std::to_string(unfinished)).append(" not finished (stopped by ");
    s.append(signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "signal " + std::to_string(signal)) += ')';
  }
  return s;
}

std::vector<ExitCodeRow> ExitCodeTable() {
  using qpwhost::Status;
  // What each status means for the command, which walks folders (so a
  // folder it is given is never taken for a notebook).
  auto meaning = [](Status s) -> std::string {
    // Without a default, a status that has no case here falls through to the host library's own
    // reason below.
    switch (s) {
      case Status::MissingFile: return "no such file";
      case Status::IsDirectory: return "a folder with no .wb1/.wb2 notebook in it (or none matching --glob)";
      case Status::Unreadable: return "cannot be read (permissions, not a regular file)";
      case Status::Empty: return "is empty";
      case Status::NotNotebook:
        return "not a .wb1/.wb2 notebook (an OLE2 compound document, which later versions of the program "
               "wrote, is named as such)";
      case Status::VersionRefused: return "notebook version refused";
      case Status::NoSheet: return "no sheet, or none that --sheet names (a number past the last sheet, a name no sheet has)";
      case Status::Protected: return "password-protected notebook";
      case Status::Truncated: return "truncated: the file ends before its records do";
      case Status::ModuleLoad: return "the filter module cannot be loaded";
      case Status::OutOfMemory:
        return "out of memory (also a picture or workbook library that cannot be mapped for want of address space)";
      case Status::Damaged:
        return "damaged: its records stop making sense before its end (a damaged length word, a section that "
               "never ends)";
      case Status::Ok: break;
    }
    return qpwhost::StatusReason(s);
  };
  std::vector<ExitCodeRow> rows = {
      {kExitOk, "every notebook converted"},
      {kExitUsage, "bad command line"},
      {kExitMixed, "several notebooks failed for different reasons"},
  };
  // This list decides which host statuses get a row; a new one must be added here as well as to
  // the switch above, since wording alone does not put it in the table.
  for (Status s : {Status::MissingFile, Status::IsDirectory, Status::Unreadable, Status::Empty,
                   Status::NotNotebook, Status::VersionRefused, Status::NoSheet, Status::Protected,
                   Status::Truncated, Status::ModuleLoad, Status::OutOfMemory, Status::Damaged}) {
    rows.push_back({qpwhost::ExitCodeOf(s), meaning(s)});
  }
  rows.push_back({kExitOutput, "an output file or folder could not be written"});
  rows.push_back({kExitCrash, "the worker converting a notebook ended without a report (a crash)"});
  rows.push_back({kExitTimeout, "converting took longer than --timeout seconds"});
  rows.push_back({kExitSignalBase + SIGINT, "stopped by SIGINT (Ctrl+C); the notebooks not finished are left without outputs"});
  rows.push_back({kExitSignalBase + SIGTERM, "stopped by SIGTERM; the same"});
  // Rows were gathered by source, with the command's own codes on both sides of the host's, so
  // sorting puts them in numeric order whatever numbers the host library gives. std::sort does not
  // keep the order of equal codes.
  std::sort(rows.begin(), rows.end(), [](const ExitCodeRow& a, const ExitCodeRow& b) { return a.code < b.code; });
  return rows;
}

}  // namespace qpwview
