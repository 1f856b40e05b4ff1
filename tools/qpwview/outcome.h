// What happened to one notebook, as the command reports it: the host
// library's statuses plus the failures that only the command can have
// (writing the outputs, a worker that died or hung), each with its own
// process exit code.
#pragma once

#include <string>
#include <vector>

#include "qpwhost/host.h"

namespace qpwview {

enum class Failure {
  None,         // converted
  Host,         // the host library said why (Outcome::status)
  Output,       // an output file or folder could not be written
  WorkerCrash,  // the worker process ended without a report
  Timeout,      // the worker took longer than --timeout allows
  Interrupted,  // the run was stopped (SIGINT, SIGTERM) while the worker converted it
  NotStarted,   // the run was stopped before the notebook's turn
};

struct Outcome {
  Failure failure = Failure::None;
  qpwhost::Status status = qpwhost::Status::Ok;
  std::string message;  // one line naming the file and the reason
  int signal = 0;       // Interrupted, NotStarted: the signal that stopped the run
  bool skipped = false; // None: converted by an earlier run (--resume), nothing written now
  // Host, Truncated or Damaged with --salvage: the outputs were made of what
  // the notebook gave before the cut or the damage, and kept.
  bool salvaged = false;
  bool ok() const { return failure == Failure::None; }
};

// Exit codes of the command itself; the host library's statuses keep the
// codes qpwhost::ExitCodeOf gives them.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;    // bad command line
inline constexpr int kExitMixed = 2;    // several files failed for different reasons
inline constexpr int kExitOutput = 20;  // outputs could not be written
inline constexpr int kExitCrash = 21;   // a worker ended without a report
inline constexpr int kExitTimeout = 22; // a worker was stopped after --timeout
// A run stopped by a signal ends with 128 plus its number, as shells report
// a command killed by it: 130 for SIGINT (Ctrl+C), 143 for SIGTERM.
inline constexpr int kExitSignalBase = 128;

int ExitCodeOf(const Outcome&);
// The name of an outcome in the manifest: "ok", the host library's status
// names ("truncated", ...), "output-unwritable", "crashed", "timeout",
// "interrupted", "not-started".
std::string StatusNameOf(const Outcome&);
// The exit code of a whole run: 0 when every file converted, the failure's
// code when every failed file failed the same way, kExitMixed otherwise;
// 128 + the signal when a signal stopped the run (`signal` not 0).
int RunExitCode(const std::vector<Outcome>&, int signal = 0);

// What a run did, in one line for its end: "3 converted, 1 failed, 2
// skipped as already done", and ", 4 not finished (stopped by SIGINT)"
// when a signal stopped it.
std::string RunSummary(const std::vector<Outcome>&);

// The table of every exit code and its meaning, for --help; the README's
// table says the same in the same words.
struct ExitCodeRow {
  int code;
  std::string meaning;
};
std::vector<ExitCodeRow> ExitCodeTable();

}  // namespace qpwview
