// Worker processes: forking, the report pipe, the time limit, stopping on
// a signal, collecting, and the manifest lines.
//
// Report lines, each ended by a newline, fields tab-separated, paths with
// backslash, tab, CR and LF escaped (\\ \t \r \n):
//   part  <path>                         a part file about to be made
//   src   <size> <sha256> <fileType>     the notebook as read (type 0: none)
//   skip                                 converted by an earlier run (--resume)
//   out   <path> <size>                  an output made final
//   count <sheets> <charts> <formulas> <timeFractions> <chartPictures> <labelsCut> <notNumbers>
//         <datesBefore1900> <chartsFlattened> <pieGridsAsRings>
//   salv  <reached>                      the outputs are salvaged (--salvage); where the content stops, JSON
//   end   <failure> <status> <message>   how the conversion ended
// A worker that ends without an "end" line died (a crash or a signal).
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
#include <sstream>

#include "output_file.h"
#include "sha256.h"

namespace qpwview {

namespace {

// ---- The report ----------------------------------------------------------------

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
  }
  return out;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

int gReportFd = -1;

void ReportPart(const std::string& part) { WriteAll(gReportFd, "part\t" + EscapeField(part) + "\n"); }

// ---- The worker ------------------------------------------------------------------

struct Source {
  uint64_t size = 0;
  std::string sha256;
  uint16_t fileType = 0;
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
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(STDOUT_FILENO, chunk.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        why = std::strerror(errno);
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
    size += static_cast<uint64_t>(n);
  }
  ::close(in);
  ::unlink(path.c_str());
  return ok;
}

// ---- The command's side -----------------------------------------------------------

volatile sig_atomic_t gStopSignal = 0;

std::string SignalName(int sig) {
  return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "signal " + std::to_string(sig);
}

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

// What a worker reported, read from its report.
struct Report {
  bool ended = false, skipped = false, read = false;
  Outcome outcome;
  Source source;
  std::vector<std::string> parts;
  std::vector<ManifestFile> files;
  int sheets = 0, charts = 0;
  Losses losses;
  std::string reached;  // salvaged: the manifest's "reached"
};

Report Parse(const std::string& buffer) {
  Report r;
  std::istringstream in(buffer);
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;  // a line cut off by the worker's end
    const std::vector<std::string> f = Fields(line);
    const std::string& kind = f[0];
    if (kind == "part" && f.size() == 2) {
      r.parts.push_back(Unescape(f[1]));
    } else if (kind == "src" && f.size() == 4) {
      r.read = true;
      r.source.size = std::strtoull(f[1].c_str(), nullptr, 10);
      r.source.sha256 = f[2];
      r.source.fileType = static_cast<uint16_t>(std::atoi(f[3].c_str()));
    } else if (kind == "skip") {
      r.skipped = true;
    } else if (kind == "out" && f.size() == 3) {
      r.files.push_back({Unescape(f[1]), std::strtoull(f[2].c_str(), nullptr, 10)});
    } else if (kind == "count" && f.size() == 11) {
      r.sheets = std::atoi(f[1].c_str());
      r.charts = std::atoi(f[2].c_str());
      uint64_t* counts[] = {&r.losses.formulaResults, &r.losses.timeFractions, &r.losses.chartPictures,
                            &r.losses.labelsCut, &r.losses.notNumbers, &r.losses.datesBefore1900,
                            &r.losses.chartsFlattened, &r.losses.pieGridsAsRings};
      for (size_t i = 0; i < std::size(counts); ++i) *counts[i] = std::strtoull(f[3 + i].c_str(), nullptr, 10);
    } else if (kind == "salv" && f.size() == 2) {
      r.outcome.salvaged = true;
      r.reached = f[1];
    } else if (kind == "end" && f.size() >= 4) {
      r.outcome.failure = static_cast<Failure>(std::atoi(f[1].c_str()));
      r.outcome.status = static_cast<qpwhost::Status>(std::atoi(f[2].c_str()));
      r.outcome.message = line.substr(line.find('\t', line.find('\t', 4) + 1) + 1);
      r.ended = true;
    }
  }
  return r;
}

// The jobs' output folders that are not there yet, and the folders above
// them that are not: the workers make them as they need them.  Deepest
// first, so that a folder comes after those inside it.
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

// Removes the part files a worker announced and did not make final: only
// files named *.part directly in the job's output folder, where its
// outputs go (a renamed one is gone already; unlink takes no folder).
void RemoveParts(const std::vector<std::string>& parts, const std::string& outDir) {
  const std::string folder = outDir + "/";
  for (const std::string& p : parts) {
    const bool inFolder = p.rfind(folder, 0) == 0 && p.find('/', folder.size()) == std::string::npos;
    if (inFolder && p.size() > 5 && p.compare(p.size() - 5, 5, ".part") == 0) ::unlink(p.c_str());
  }
}

// How a worker's end reads, from its report, its exit status and how the
// command stopped it.
Outcome OutcomeOf(const Job& job, const Running& r, const Report& report, int waitStatus, const WorkerPlan& plan,
                  int stopSignal) {
  if (report.ended) return report.outcome;
  if (r.timedOut)
    return {Failure::Timeout, qpwhost::Status::Ok,
            job.path + ": stopped after " + std::to_string(plan.timeoutSeconds) + " s (--timeout)"};
  if (stopSignal != 0) {
    Outcome o{Failure::Interrupted, qpwhost::Status::Ok,
              job.path + ": not finished: the run was stopped by " + SignalName(stopSignal)};
    o.signal = stopSignal;
    return o;
  }
  std::string how = WIFSIGNALED(waitStatus) ? std::string("signal ") + strsignal(WTERMSIG(waitStatus))
                                            : "exit code " + std::to_string(WEXITSTATUS(waitStatus));
  return {Failure::WorkerCrash, qpwhost::Status::Ok, job.path + ": the conversion ended without a report (" + how + ")"};
}

// The reason of a message "PATH: reason" (as the report carries it: a
// tab or line end in the path made a space).
std::string ReasonOf(const Job& job, const std::string& message) {
  const std::string lead = OneLine(job.path) + ": ";
  return message.rfind(lead, 0) == 0 ? message.substr(lead.size()) : message;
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

// Reads what is left of a worker's report, to the end (the worker is gone
// or going).
void Drain(Running& r) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(r.fd, chunk, sizeof chunk);
    if (got > 0) r.buffer.append(chunk, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR) break;
  }
}

}  // namespace

std::string SettingsOf(const ConvertRequest& req) {
  // Appended piece by piece: "literal" + std::string&& draws a false
  // -Wrestrict from g++ 12 at -O3.
  const Formats& f = req.formats;
  std::string s = "formats=";
  bool first = true;
  for (const auto& [on, name] : {std::pair{f.csv, "csv"}, {f.json, "json"}, {f.html, "html"}, {f.svg, "svg"},
                                 {f.png, "png"}, {f.xlsx, "xlsx"}}) {
    if (!on) continue;
    if (!first) s += ',';
    s += name;
    first = false;
  }
  s.append(" raw=").append(req.raw ? "1" : "0");
  s.append(" csv-safe=").append(req.csvSafe ? "1" : "0");
  s.append(" sheet=").append(req.sheetName.empty() ? std::to_string(req.sheet) : req.sheetName);
  s.append(" png-width=").append(std::to_string(req.pngWidth));
  s.append(" type=").append(req.open.fileType != 0 ? std::to_string(req.open.fileType) : std::string("auto"));
  if (f.xlsx)
    s.append(" xlsx-charts=")
        .append(req.xlsxCharts == XlsxCharts::Picture ? "picture" : req.xlsxCharts == XlsxCharts::Both ? "both" : "native");
  return s;
}

int RunWorker(const Job& job, const WorkerPlan& plan, int reportFd) {
  gReportFd = reportFd;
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
  const bool wanted = fromStdin || plan.manifest != nullptr || plan.converted != nullptr;
  const bool read = wanted && ReadSource(job.path, fromStdin, source, readWhy);
  if (read) {
    const uint16_t type = req.open.fileType != 0 ? req.open.fileType : source.fileType;
    WriteAll(reportFd, "src\t" + std::to_string(source.size) + "\t" + source.sha256 + "\t" + std::to_string(type) + "\n");
  }
  auto end = [&](const Outcome& o) {
    WriteAll(reportFd, "end\t" + std::to_string(static_cast<int>(o.failure)) + "\t" +
                           std::to_string(static_cast<int>(o.status)) + "\t" + OneLine(o.message) + "\n");
    return ExitCodeOf(o);
  };
  if (fromStdin && !read)
    return end({Failure::Host, qpwhost::Status::Unreadable, req.path + ": cannot be read: " + readWhy});
  if (read && AlreadyConverted(job, source, plan)) {
    WriteAll(reportFd, "skip\n");
    return end({});
  }

  if (fromStdin) req.bytes = source.bytes;
  req.inMemory = fromStdin;
  ConvertResult result = Convert(req);

  std::vector<ManifestFile> files;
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
      files.push_back({"-", size});
    }
  } else {
    for (const std::string& path : result.written) {
      struct stat st {};
      files.push_back({path, ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0});
    }
  }
  for (const ManifestFile& f : files) WriteAll(reportFd, "out\t" + EscapeField(f.path) + "\t" + std::to_string(f.size) + "\n");
  const Losses& l = result.losses;
  WriteAll(reportFd, "count\t" + std::to_string(result.sheets) + "\t" + std::to_string(result.charts) + "\t" +
                         std::to_string(l.formulaResults) + "\t" + std::to_string(l.timeFractions) + "\t" +
                         std::to_string(l.chartPictures) + "\t" + std::to_string(l.labelsCut) + "\t" +
                         std::to_string(l.notNumbers) + "\t" + std::to_string(l.datesBefore1900) + "\t" +
                         std::to_string(l.chartsFlattened) + "\t" + std::to_string(l.pieGridsAsRings) + "\n");
  if (result.outcome.salvaged) WriteAll(reportFd, "salv\t" + OneLine(result.reached) + "\n");
  return end(result.outcome);
}

RunResult RunWorkers(const std::vector<Job>& jobs, const WorkerPlan& plan, Progress& progress) {
  RunResult run;
  run.outcomes.resize(jobs.size());
  std::vector<Running> running;
  std::vector<bool> started(jobs.size(), false);
  size_t next = 0, done = 0, failed = 0;

  // SIGINT and SIGTERM only note the signal: the loop below stops the
  // workers and cleans up.  No SA_RESTART, so that poll returns at once.
  gStopSignal = 0;
  struct sigaction stop {}, oldInt {}, oldTerm {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, &oldInt);
  sigaction(SIGTERM, &stop, &oldTerm);

  // Folders the run makes and then leaves empty (every notebook bound for
  // one failed, or had nothing to write) are taken away at its end, when no
  // worker can be about to write into one; rmdir takes only an empty folder.
  const std::vector<std::string> made = MissingFolders(jobs);

  auto current = [&]() {
    return running.empty() ? std::string() : std::filesystem::path(jobs[running.front().job].path).filename().string();
  };
  auto record = [&](size_t job, const Report& report, const Outcome& o) {
    if (plan.manifest == nullptr || o.skipped) return;
    ManifestEntry e;
    e.source = jobs[job].path;
    if (report.read) {
      e.size = report.source.size;
      e.sha256 = report.source.sha256;
      e.fileType = report.source.fileType;
    }
    e.status = StatusNameOf(o);
    e.exitCode = ExitCodeOf(o);
    e.reason = o.ok() ? std::string() : ReasonOf(jobs[job], o.message);
    e.sheets = report.sheets;
    e.charts = report.charts;
    if (o.ok() || o.salvaged) e.files = report.files;
    e.losses = report.losses;
    e.settings = plan.settings;
    e.salvaged = o.salvaged;
    if (o.salvaged) e.reached = report.reached;
    std::string why;
    if (!plan.manifest->Write(e, why)) progress.Line(stderr, "qpwview: " + why);
  };
  auto finish = [&](size_t job, const Report& report, const Outcome& o, bool quiet) {
    run.outcomes[job] = o;
    ++done;
    if (!o.ok()) {
      ++failed;
      if (!quiet) progress.Line(stderr, "qpwview: " + o.message);
    }
    if ((o.ok() || o.salvaged) && plan.listOutputs) {
      for (const ManifestFile& f : report.files) progress.Line(stdout, f.path);
    }
    record(job, report, o);
  };
  // A worker that has ended (or is being stopped): its report read to the
  // end, its part files removed, its outcome taken.
  auto reap = [&](Running& r, int stopSignal) {
    Drain(r);
    close(r.fd);
    int status = 0;
    while (waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Report report = Parse(r.buffer);
    RemoveParts(report.parts, jobs[r.job].outDir);
    Outcome o = OutcomeOf(jobs[r.job], r, report, status, plan, stopSignal);
    o.skipped = report.skipped && o.ok();
    finish(r.job, report, o, false);
  };

  while (done < jobs.size() && gStopSignal == 0) {
    while (next < jobs.size() && running.size() < static_cast<size_t>(plan.jobs) && gStopSignal == 0) {
      Running r;
      r.job = next++;
      started[r.job] = true;
      std::string why;
      if (Spawn(jobs[r.job], plan, r, why)) running.push_back(std::move(r));
      else
        finish(r.job, {}, {Failure::WorkerCrash, qpwhost::Status::Ok, jobs[r.job].path + ": cannot start a worker: " + why},
               false);
    }
    progress.Update(done, failed, current());
    if (running.empty() || gStopSignal != 0) continue;

    std::vector<pollfd> polls;
    for (const Running& r : running) polls.push_back({r.fd, POLLIN, 0});
    if (poll(polls.data(), polls.size(), 100) < 0) {
      if (errno != EINTR) usleep(100000);  // a passing shortage; the time limit still applies
      for (pollfd& p : polls) p.revents = 0;
    }

    auto now = std::chrono::steady_clock::now();
    for (size_t i = running.size(); i-- > 0;) {
      Running& r = running[i];
      bool closed = false;
      if (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) {
        char chunk[4096];
        ssize_t got = read(r.fd, chunk, sizeof chunk);
        if (got > 0) r.buffer.append(chunk, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR) closed = true;
      }
      if (!closed && plan.timeoutSeconds > 0 && !r.timedOut &&
          now - r.started > std::chrono::seconds(plan.timeoutSeconds)) {
        kill(r.pid, SIGKILL);  // our own worker, by its id
        r.timedOut = true;
        closed = true;
      }
      if (!closed) continue;
      // A worker that died of the signal that stops the run (Ctrl+C reaches
      // the workers too) was interrupted, not crashed.
      reap(r, gStopSignal);
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  if (gStopSignal != 0) {
    run.signal = gStopSignal;
    // Stopped: every worker still running is killed (each our own, by its
    // id); what one reported in full before it died still counts.
    for (Running& r : running) kill(r.pid, SIGKILL);
    for (Running& r : running) reap(r, run.signal);
    running.clear();
    size_t notStarted = 0;
    for (size_t j = 0; j < jobs.size(); ++j) {
      if (started[j]) continue;
      Outcome o{Failure::NotStarted, qpwhost::Status::Ok,
                jobs[j].path + ": not started: the run was stopped by " + SignalName(run.signal)};
      o.signal = run.signal;
      finish(j, {}, o, true);
      ++notStarted;
    }
    if (notStarted > 0)
      progress.Line(stderr, "qpwview: stopped by " + SignalName(run.signal) + ": " +
                                std::to_string(notStarted) + " notebooks not started");
  }
  for (const std::string& folder : made) ::rmdir(folder.c_str());
  progress.Update(done, failed, "", true);
  progress.Finish();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  return run;
}

}  // namespace qpwview
