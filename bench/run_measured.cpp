// qpw_bench_run CMD [ARGS...]: runs a command and prints its wall time and
// the peak resident memory of it and every process it waited for, as
//   wall_s=0.123 maxrss_kb=4567 status=0
// The end-to-end benchmarks use it instead of relying on an installed time
// command.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qpw_bench_run CMD [ARGS...]\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) < 0) return 1;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  struct rusage children {};
  getrusage(RUSAGE_CHILDREN, &children);
  const long maxrss = usage.ru_maxrss > children.ru_maxrss ? usage.ru_maxrss : children.ru_maxrss;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("wall_s=%.4f maxrss_kb=%ld status=%d\n", wall, maxrss, code);
  return code;
}
