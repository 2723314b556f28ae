// Runs one command and reports what the kernel counted for it.
//
//   rusage_run REPORT_FILE COMMAND [ARG ...]
//
// Writes one line to REPORT_FILE: wall seconds (from just before the fork to the reap),
// user seconds, system seconds, peak RSS in KiB, and how the command ended ("exit N" or
// "signal N"). The command is forked from this small process, so its peak RSS starts from
// a clean count (a child started straight from a large interpreter would carry the
// interpreter's high-water mark through exec).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rusage_run REPORT_FILE COMMAND [ARG ...]\n");
    return 2;
  }
  const double start = now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("rusage_run: fork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "rusage_run: cannot run %s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) {
      std::perror("rusage_run: wait4");
      return 2;
    }
  }
  const double wall = now() - start;
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) {
    std::perror("rusage_run: report file");
    return 2;
  }
  std::fprintf(report, "%.6f %.6f %.6f %ld %s %d\n", wall, seconds(ru.ru_utime),
               seconds(ru.ru_stime), ru.ru_maxrss, WIFSIGNALED(status) ? "signal" : "exit",
               WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  return std::fclose(report) == 0 ? 0 : 2;
}
