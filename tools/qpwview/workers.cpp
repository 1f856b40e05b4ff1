// Worker processes: forking, the report pipe, the time limit, collecting.
//
// Report lines, each ended by a newline, tab-separated:
//   out <path>                       an output made final
//   end <failure> <status> <message> how the conversion ended
// A worker that ends without an "end" line died (a crash or a signal).
#include "workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qpwview {

namespace {

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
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

struct Running {
  size_t job = 0;
  pid_t pid = -1;
  int fd = -1;
  std::string buffer;
  std::chrono::steady_clock::time_point started;
  bool timedOut = false;
};

// Parses the report and the exit status into an outcome.
Outcome Collect(const Job& job, const Running& r, int waitStatus, const WorkerPlan& plan, Progress& progress) {
  Outcome outcome;
  bool ended = false;
  size_t start = 0;
  while (start < r.buffer.size()) {
    size_t end = r.buffer.find('\n', start);
    if (end == std::string::npos) break;
    std::string line = r.buffer.substr(start, end - start);
    start = end + 1;
    if (line.rfind("out\t", 0) == 0) {
      if (plan.listOutputs) progress.Line(stdout, line.substr(4));
    } else if (line.rfind("end\t", 0) == 0) {
      size_t a = line.find('\t', 4), b = a == std::string::npos ? a : line.find('\t', a + 1);
      if (b == std::string::npos) continue;
      outcome.failure = static_cast<Failure>(std::atoi(line.substr(4, a - 4).c_str()));
      outcome.status = static_cast<qpwhost::Status>(std::atoi(line.substr(a + 1, b - a - 1).c_str()));
      outcome.message = line.substr(b + 1);
      ended = true;
    }
  }
  if (r.timedOut) {
    return {Failure::Timeout, qpwhost::Status::Ok,
            job.path + ": stopped after " + std::to_string(plan.timeoutSeconds) + " s (--timeout)"};
  }
  if (!ended) {
    std::string how = WIFSIGNALED(waitStatus) ? std::string("signal ") + strsignal(WTERMSIG(waitStatus))
                                              : "exit code " + std::to_string(WEXITSTATUS(waitStatus));
    return {Failure::WorkerCrash, qpwhost::Status::Ok, job.path + ": the conversion ended without a report (" + how + ")"};
  }
  return outcome;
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
    // The child: stdin from /dev/null, the report on kReportFd, then the
    // conversion, and an exit as the worker's main would make (static
    // objects destroyed, so leak checkers look at the worker too).
    close(fds[0]);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != STDIN_FILENO) {
      dup2(null, STDIN_FILENO);
      close(null);
    }
    if (dup2(fds[1], kReportFd) < 0) _exit(kExitCrash);
    close(fds[1]);
    ConvertRequest req = plan.request;
    req.path = job.path;
    req.stem = job.stem;
    std::exit(RunWorker(req, kReportFd));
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

}  // namespace

int RunWorker(const ConvertRequest& req, int reportFd) {
  ConvertResult result = Convert(req);
  for (const std::string& path : result.written) WriteAll(reportFd, "out\t" + OneLine(path) + "\n");
  const Outcome& o = result.outcome;
  WriteAll(reportFd, "end\t" + std::to_string(static_cast<int>(o.failure)) + "\t" +
                         std::to_string(static_cast<int>(o.status)) + "\t" + OneLine(o.message) + "\n");
  return ExitCodeOf(o);
}

std::vector<Outcome> RunWorkers(const std::vector<Job>& jobs, const WorkerPlan& plan, Progress& progress) {
  std::vector<Outcome> outcomes(jobs.size());
  std::vector<Running> running;
  size_t next = 0, done = 0, failed = 0;
  auto current = [&]() {
    return running.empty() ? std::string() : std::filesystem::path(jobs[running.front().job].path).filename().string();
  };
  auto finish = [&](size_t job, const Outcome& o) {
    outcomes[job] = o;
    ++done;
    if (!o.ok()) {
      ++failed;
      progress.Line(stderr, "qpwview: " + o.message);
    }
  };

  while (done < jobs.size()) {
    while (next < jobs.size() && running.size() < static_cast<size_t>(plan.jobs)) {
      Running r;
      r.job = next++;
      std::string why;
      if (Spawn(jobs[r.job], plan, r, why)) running.push_back(std::move(r));
      else finish(r.job, {Failure::WorkerCrash, qpwhost::Status::Ok, jobs[r.job].path + ": cannot start a worker: " + why});
    }
    progress.Update(done, failed, current());
    if (running.empty()) continue;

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
      close(r.fd);
      int status = 0;
      while (waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
      }
      Outcome o = Collect(jobs[r.job], r, status, plan, progress);
      size_t job = r.job;
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
      finish(job, o);
    }
  }
  progress.Update(done, failed, "", true);
  progress.Finish();
  return outcomes;
}

}  // namespace qpwview
