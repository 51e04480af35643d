// Runs a command as a fresh process and reports what it cost. Not linked with the engine.
//
//   run_measured COMMAND ARGS...        wall clock from fork to exit, and peak resident memory
//   run_measured --pty COMMAND ARGS...  on an 80×25 pseudo-terminal (the smallest the tutor takes): the time of the last byte
//                                       the program wrote before its screen stayed quiet for
//                                       half a second (its first frame); then it is killed
//
// The command's standard output goes to /dev/null (or is read from the terminal); the last line
// printed is "RESULT <milliseconds> <exit status> <peak resident KB>".
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

int report(double ms, int status, const rusage& usage) {
  std::printf("RESULT %.3f %d %ld\n", ms,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss);
  return 0;
}

int first_frame(char** command) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const auto start = Clock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return 1;
  if (child == 0) {
    setenv("TERM", "xterm", 1);
    execvp(command[0], command);
    _exit(127);
  }
  auto last = start;
  bool seen = false;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, seen ? 500 : 10000);
    if (ready <= 0) break;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    last = Clock::now();
    seen = true;
  }
  kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  close(master);
  if (!seen) return 1;
  return report(ms_between(start, last), 0, usage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--pty") == 0) return first_frame(argv + 2);
  if (argc < 2) {
    std::fputs("usage: run_measured [--pty] COMMAND ARGS...\n", stderr);
    return 1;
  }
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 1;
  return report(ms_between(start, Clock::now()), status, usage);
}
