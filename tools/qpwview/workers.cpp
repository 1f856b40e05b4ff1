// Worker processes: forking, the report pipe (report.h), the time limit,
// stopping on a signal, collecting, and the manifest lines.
#include "workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "output_file.h"
#include "report.h"
#include "sha256.h"

namespace qpwview {

namespace {

// ---- Writing the report ----------------------------------------------------------

// A failure's message as one line (on stderr and in the manifest).
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

// The report of the worker converting in this thread: the Python package
// runs workers in threads of one process, each with its own report.
thread_local int gReportFd = -1;

void ReportPart(const std::string& part) {
  if (gReportFd >= 0) WriteAll(gReportFd, PartLine(part));
}

// Points the part files' announcements at a report while a worker runs.
class ReportingTo {
 public:
  explicit ReportingTo(int fd) { gReportFd = fd; }
  ~ReportingTo() { gReportFd = -1; }
  ReportingTo(const ReportingTo&) = delete;
  ReportingTo& operator=(const ReportingTo&) = delete;
};

// ---- The worker ------------------------------------------------------------------

struct Source : SourceRead {
  std::vector<uint8_t> bytes;  // standard input, kept for the conversion
};

// Reads the notebook once for its size and checksum (and, from standard
// input, its bytes).  False when it cannot be read; a path that is no
// regular file is not opened (a FIFO would never end).
bool ReadSource(const std::string& path, bool keep, Source& s, std::string& why) {
  int fd = STDIN_FILENO;
  if (path != kStdinPath) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
  }
  Sha256 sha;
  std::vector<uint8_t> chunk(1u << 20);
  uint8_t head[qpwhost::kVersionRecordSize] = {};
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    const size_t got = static_cast<size_t>(n);
    for (size_t i = 0; i < got && s.size + i < sizeof head; ++i) head[s.size + i] = chunk[i];
    sha.Update(chunk.data(), got);
    if (keep) s.bytes.insert(s.bytes.end(), chunk.begin(), chunk.begin() + n);
    s.size += got;
  }
  if (fd != STDIN_FILENO) ::close(fd);
  if (!ok) return false;
  s.sha256 = sha.HexDigest();
  s.fileType = qpwhost::ReadVersionRecord({head, static_cast<size_t>(std::min<uint64_t>(s.size, sizeof head))}).fileType;
  return true;
}

// Whether an earlier run converted this notebook as it is now, with the
// same settings, into outputs that are still there as it wrote them.
bool AlreadyConverted(const Job& job, const Source& s, const WorkerPlan& plan) {
  if (plan.converted == nullptr || job.path == kStdinPath) return false;
  const auto it = plan.converted->find(SourceKey(job.path));
  if (it == plan.converted->end() || it->second.sha256 != s.sha256 || it->second.settings != plan.settings)
    return false;
  for (const ManifestFile& f : it->second.files) {
    struct stat st {};
    if (::stat(f.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != f.size)
      return false;
  }
  return true;
}

// Copies the one output to standard output and removes it.
bool CopyToStdout(const std::string& path, uint64_t& size, std::string& why) {
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    why = std::strerror(errno);
    return false;
  }
  std::vector<char> chunk(1u << 18);
  bool ok = true;
  size = 0;
  for (;;) {
    const ssize_t n = ::read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) why = std::strerror(errno), ok = false;
      break;
    }
    if (!WriteAll(STDOUT_FILENO, chunk.data(), static_cast<size_t>(n))) {
      why = std::strerror(errno);
      ok = false;
      break;
    }
    size += static_cast<uint64_t>(n);
  }
  ::close(in);
  ::unlink(path.c_str());
  return ok;
}

// ---- The command's side -----------------------------------------------------------

volatile sig_atomic_t gStopSignal = 0;

void OnStopSignal(int sig) {
  if (gStopSignal == 0) gStopSignal = sig;
}

struct Running {
  size_t job = 0;
  pid_t pid = -1;
  int fd = -1;
  std::string buffer;
  std::chrono::steady_clock::time_point started;
  bool timedOut = false;
};

// How a worker's end reads, from its report, its exit status and how the
// command stopped it.
Outcome OutcomeOf(const Job& job, const Running& r, const WorkerReport& report, int waitStatus,
                  const WorkerPlan& plan, int stopSignal) {
  if (report.end) {
    Outcome o = report.end->outcome;
    o.skipped = report.end->skipped && o.ok();
    return o;
  }
  if (r.timedOut)
    return {Failure::Timeout, qpwhost::Status::Ok,
            job.path + ": stopped after " + std::to_string(plan.timeoutSeconds) + " s (--timeout)"};
  if (stopSignal != 0) return StoppedOutcome(job.path, true, stopSignal);
  std::string how = WIFSIGNALED(waitStatus) ? std::string("signal ") + strsignal(WTERMSIG(waitStatus))
                                            : "exit code " + std::to_string(WEXITSTATUS(waitStatus));
  return {Failure::WorkerCrash, qpwhost::Status::Ok, job.path + ": the conversion ended without a report (" + how + ")"};
}

bool Spawn(const Job& job, const WorkerPlan& plan, Running& r, std::string& why) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // Keep both ends clear of the report descriptor so that the dup2 below
  // always makes a fresh, inheritable copy.
  for (int& fd : fds) {
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    if (moved >= 0) {
      close(fd);
      fd = moved;
    }
  }
  // Nothing buffered may be written twice, by the parent and the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child: the signals as a program starts with them, stdin from
    // /dev/null (unless the notebook comes from it), the report on
    // kReportFd, then the conversion, and an exit as the worker's main
    // would make (static objects destroyed, so leak checkers look at the
    // worker too).
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    close(fds[0]);
    if (job.path != kStdinPath) {
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0 && null != STDIN_FILENO) {
        dup2(null, STDIN_FILENO);
        close(null);
      }
    }
    if (dup2(fds[1], kReportFd) < 0) _exit(kExitCrash);
    close(fds[1]);
    std::exit(RunWorker(job, plan, kReportFd));
  }
  const int forkError = errno;
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    why = std::strerror(forkError);
    return false;
  }
  r.pid = pid;
  r.fd = fds[0];
  r.started = std::chrono::steady_clock::now();
  return true;
}

// Reads what a worker has written; false once its report is closed.
bool ReadReport(Running& r) {
  char chunk[4096];
  const ssize_t got = read(r.fd, chunk, sizeof chunk);
  if (got > 0) r.buffer.append(chunk, static_cast<size_t>(got));
  return got > 0 || (got < 0 && errno == EINTR);
}

// Reads what is left of a worker's report, to the end (the worker is gone
// or going).
void Drain(Running& r) {
  while (ReadReport(r)) {
  }
}

}  // namespace

std::string SignalName(int sig) {
  return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "signal " + std::to_string(sig);
}

Outcome StoppedOutcome(const std::string& path, bool started, int signal) {
  Outcome o{started ? Failure::Interrupted : Failure::NotStarted, qpwhost::Status::Ok,
            path + (started ? ": not finished" : ": not started") + ": the run was stopped by " + SignalName(signal)};
  o.signal = signal;
  return o;
}

std::vector<std::string> MissingFolders(const std::vector<Job>& jobs) {
  std::set<std::string> missing;
  for (const Job& job : jobs) {
    std::filesystem::path p = std::filesystem::path(job.outDir).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();  // "out/" is "out"
    std::error_code ec;
    while (!p.empty() && !std::filesystem::exists(std::filesystem::symlink_status(p, ec)) &&
           missing.insert(p.string()).second)
      p = p.parent_path();
  }
  std::vector<std::string> deepestFirst(missing.begin(), missing.end());
  std::sort(deepestFirst.begin(), deepestFirst.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return deepestFirst;
}

void RemoveParts(const std::vector<std::string>& parts, const std::string& outDir) {
  const std::string folder = outDir + "/";
  for (const std::string& p : parts) {
    const bool inFolder = p.rfind(folder, 0) == 0 && p.find('/', folder.size()) == std::string::npos;
    if (inFolder && p.size() > 5 && p.compare(p.size() - 5, 5, ".part") == 0) ::unlink(p.c_str());
  }
}

std::string ReasonOf(const Job& job, const std::string& message) {
  const std::string lead = OneLine(job.path) + ": ";
  return message.rfind(lead, 0) == 0 ? message.substr(lead.size()) : message;
}

std::string SettingsOf(const ConvertRequest& req) {
  // Appended piece by piece: "literal" + std::string&& draws a false
  // -Wrestrict from g++ 12 at -O3.
  std::string s = "formats=";
  s.append(FormatList(req.formats));
  s.append(" raw=").append(req.raw ? "1" : "0");
  s.append(" csv-safe=").append(req.csvSafe ? "1" : "0");
  s.append(" sheet=").append(req.sheetName.empty() ? std::to_string(req.sheet) : req.sheetName);
  s.append(" png-width=").append(std::to_string(req.pngWidth));
  s.append(" type=").append(req.open.fileType != 0 ? std::to_string(req.open.fileType) : std::string("auto"));
  if (req.formats.xlsx)
    s.append(" xlsx-charts=").append(NameOf(req.xlsxCharts));
  return s;
}

int RunWorker(const Job& job, const WorkerPlan& plan, int reportFd) {
  const ReportingTo reporting(reportFd);
  SetPartFileHook(&ReportPart);
  const bool fromStdin = job.path == kStdinPath;
  ConvertRequest req = plan.request;
  req.path = fromStdin ? kStdinName : job.path;
  req.outDir = job.outDir;
  req.stem = job.stem;

  // The checksum is read only for the manifest (and --resume): an extra
  // pass over the file that a plain conversion does without.
  Source source;
  std::string readWhy;
  const bool wanted = fromStdin || plan.manifest != nullptr || plan.converted != nullptr || plan.readSource;
  const bool read = wanted && ReadSource(job.path, fromStdin, source, readWhy);
  if (read) {
    SourceRead as = source;
    if (req.open.fileType != 0) as.fileType = req.open.fileType;
    WriteAll(reportFd, SourceLine(as));
  }
  WorkerEnd end;
  auto report = [&] {
    end.outcome.message = OneLine(end.outcome.message);
    WriteAll(reportFd, EndLine(end));
    return ExitCodeOf(end.outcome);
  };
  if (fromStdin && !read) {
    end.outcome = {Failure::Host, qpwhost::Status::Unreadable, req.path + ": cannot be read: " + readWhy};
    return report();
  }
  if (read && AlreadyConverted(job, source, plan)) {
    end.skipped = true;
    return report();
  }

  if (fromStdin) req.bytes = source.bytes;
  req.inMemory = fromStdin;
  ConvertResult result = Convert(req);

  const bool kept = result.outcome.ok() || result.outcome.salvaged;
  if (kept && plan.toStdout) {
    // -o -: one output, made in the command's scratch folder, then copied.
    uint64_t size = 0;
    std::string why;
    if (result.written.size() != 1) {
      for (const std::string& p : result.written) ::unlink(p.c_str());
      result.outcome = {Failure::Output, qpwhost::Status::Ok,
                        req.path + ": gives " + std::to_string(result.written.size()) +
                            " files; -o - takes exactly one"};
    } else if (!CopyToStdout(result.written[0], size, why)) {
      result.outcome = {Failure::Output, qpwhost::Status::Ok, req.path + ": cannot write to standard output: " + why};
    } else {
      end.files.push_back({"-", size});
    }
  } else {
    for (const std::string& path : result.written) {
      struct stat st {};
      end.files.push_back({path, ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0});
    }
  }
  end.outcome = result.outcome;
  end.sheets = result.sheets;
  end.charts = result.charts;
  end.losses = result.losses;
  if (result.outcome.salvaged) end.reached = OneLine(result.reached);
  return report();
}

ManifestEntry EntryOf(const std::string& source, const Outcome& o, const std::string& reason,
                      const std::string& settings, const WorkerReport& report) {
  ManifestEntry e;
  e.source = source;
  if (report.source) {
    e.size = report.source->size;
    e.sha256 = report.source->sha256;
    e.fileType = report.source->fileType;
  }
  e.status = StatusNameOf(o);
  e.exitCode = ExitCodeOf(o);
  e.reason = reason;
  if (report.end) {
    e.sheets = report.end->sheets;
    e.charts = report.end->charts;
    if (o.ok() || o.salvaged) e.files = report.end->files;
    e.losses = report.end->losses;
    if (o.salvaged) e.reached = report.end->reached;
  }
  e.settings = settings;
  e.salvaged = o.salvaged;
  return e;
}

namespace {

// SIGINT and SIGTERM, while a run lasts, only note the signal: the run
// stops the workers and cleans up.  No SA_RESTART, so that poll returns at
// once.  The handlers from before are put back at the end.
class StopSignals {
 public:
  StopSignals() {
    gStopSignal = 0;
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, &oldInt_);
    sigaction(SIGTERM, &stop, &oldTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction oldInt_ {}, oldTerm_ {};
};

// One run of the jobs: workers started as places free up, their reports
// read as they come, each worker's end taken (its outcome, a line on
// stderr, its files listed, its manifest line), until every job is done
// or a signal stops the run.
class Run {
 public:
  Run(const std::vector<Job>& jobs, const WorkerPlan& plan, Progress& progress)
      : jobs_(jobs), plan_(plan), progress_(progress), started_(jobs.size(), false) {
    result_.outcomes.resize(jobs.size());
  }

  RunResult Go() {
    // Folders the run makes and then leaves empty (every notebook bound for
    // one failed, or had nothing to write) are taken away at its end, when
    // no worker can be about to write into one; rmdir takes only an empty
    // folder.
    const std::vector<std::string> made = MissingFolders(jobs_);
    while (done_ < jobs_.size() && gStopSignal == 0) {
      StartWorkers();
      progress_.Update(done_, failed_, Current());
      if (running_.empty() || gStopSignal != 0) continue;
      FollowWorkers();
    }
    if (gStopSignal != 0) Stop(gStopSignal);
    for (const std::string& folder : made) ::rmdir(folder.c_str());
    progress_.Update(done_, failed_, "", true);
    progress_.Finish();
    return std::move(result_);
  }

 private:
  // Starts workers for the next jobs while there is room.
  void StartWorkers() {
    while (next_ < jobs_.size() && running_.size() < static_cast<size_t>(plan_.jobs) && gStopSignal == 0) {
      Running r;
      r.job = next_++;
      started_[r.job] = true;
      std::string why;
      if (Spawn(jobs_[r.job], plan_, r, why))
        running_.push_back(std::move(r));
      else
        Finish(r.job, {}, {Failure::WorkerCrash, qpwhost::Status::Ok, jobs_[r.job].path + ": cannot start a worker: " + why},
               false);
    }
  }

  // Waits a moment for the workers' reports, reads what came, stops those
  // over their time, and takes the end of those that are gone.
  void FollowWorkers() {
    std::vector<pollfd> polls;
    for (const Running& r : running_) polls.push_back({r.fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), 100) < 0) {
      if (errno != EINTR) usleep(100000);  // a passing shortage; the time limit still applies
      for (pollfd& p : polls) p.revents = 0;
    }
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = running_.size(); i-- > 0;) {
      Running& r = running_[i];
      const bool closed = ((polls[i].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadReport(r)) || StopIfOverdue(r, now);
      if (!closed) continue;
      // A worker that died of the signal that stops the run (Ctrl+C reaches
      // the workers too) was interrupted, not crashed.
      Reap(r, gStopSignal);
      running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  // Kills a worker that has run longer than --timeout allows (our own, by
  // its id); true when it did.
  bool StopIfOverdue(Running& r, std::chrono::steady_clock::time_point now) const {
    if (plan_.timeoutSeconds <= 0 || r.timedOut || now - r.started <= std::chrono::seconds(plan_.timeoutSeconds))
      return false;
    kill(r.pid, SIGKILL);
    r.timedOut = true;
    return true;
  }

  // Stopped by a signal: every worker still running is killed (each our
  // own, by its id); what one reported in full before it died still
  // counts.  The jobs not started get their outcome and manifest line.
  void Stop(int signal) {
    result_.signal = signal;
    for (Running& r : running_) kill(r.pid, SIGKILL);
    for (Running& r : running_) Reap(r, signal);
    running_.clear();
    size_t notStarted = 0;
    for (size_t j = 0; j < jobs_.size(); ++j) {
      if (started_[j]) continue;
      Finish(j, {}, StoppedOutcome(jobs_[j].path, false, signal), true);
      ++notStarted;
    }
    if (notStarted > 0)
      progress_.Line(stderr, "qpwview: stopped by " + SignalName(signal) + ": " + std::to_string(notStarted) +
                                 " notebooks not started");
  }

  // A worker that has ended (or is being stopped): its report read to the
  // end, its part files removed, its outcome taken.
  void Reap(Running& r, int stopSignal) {
    Drain(r);
    close(r.fd);
    int status = 0;
    while (waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
    }
    const WorkerReport report = ParseReport(r.buffer);
    RemoveParts(report.parts, jobs_[r.job].outDir);
    Finish(r.job, report, OutcomeOf(jobs_[r.job], r, report, status, plan_, stopSignal), false);
  }

  // A job's end: its outcome kept, a failure on stderr (unless `quiet`),
  // the files it wrote on stdout, its manifest line.
  void Finish(size_t job, const WorkerReport& report, const Outcome& o, bool quiet) {
    result_.outcomes[job] = o;
    ++done_;
    if (!o.ok()) {
      ++failed_;
      if (!quiet) progress_.Line(stderr, "qpwview: " + o.message);
    }
    if ((o.ok() || o.salvaged) && plan_.listOutputs && report.end) {
      for (const ManifestFile& f : report.end->files) progress_.Line(stdout, f.path);
    }
    if (plan_.manifest == nullptr || o.skipped) return;
    const std::string reason = o.ok() ? std::string() : ReasonOf(jobs_[job], o.message);
    std::string why;
    if (!plan_.manifest->Write(EntryOf(jobs_[job].path, o, reason, plan_.settings, report), why))
      progress_.Line(stderr, "qpwview: " + why);
  }

  // The notebook shown on the progress bar: the oldest one converting.
  std::string Current() const {
    return running_.empty() ? std::string() : std::filesystem::path(jobs_[running_.front().job].path).filename().string();
  }

  const std::vector<Job>& jobs_;
  const WorkerPlan& plan_;
  Progress& progress_;
  RunResult result_;
  std::vector<Running> running_;
  std::vector<bool> started_;
  size_t next_ = 0, done_ = 0, failed_ = 0;
};

}  // namespace

RunResult RunWorkers(const std::vector<Job>& jobs, const WorkerPlan& plan, Progress& progress) {
  const StopSignals stopSignals;
  return Run(jobs, plan, progress).Go();
}

}  // namespace qpwview
