/*
 * Runs a program in a forked child under resource limits and collects what it writes. start makes
 * the directory, the pipes and the child; the caller then repeats step until it returns false. A
 * step reads the pipes through drain, then looks for the child's end and for the deadline. Exit,
 * signal, timeout and stop all lead to end_run, which does the clean-up. A positive pid_ marks a
 * run as going on, and a closed descriptor is held as -1.
 */
#include "io/sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace dorva::io {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, Clang answers through __has_feature. That query is nested
// because a compiler without it could not parse it beside the defined() test.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr int kTraceDescriptor = 3;

// Reads errno, so it must be called straight after the failing call, before any clean-up can
// change it.
std::string reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Setting the variable to -1 makes a second close a no-op; otherwise it could hit an unrelated
// file since given the same number.
void close_fd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// The environment of the child, made before the fork (nothing is allocated after it).
std::vector<std::string> child_environment(const std::string& directory, long memory_mib) {
  std::vector<std::string> env = {"PATH=", "HOME=" + directory, "TMPDIR=" + directory, "LC_ALL=C"};
  // A sanitizer build reserves more address space than any sane limit: its own allocator keeps
  // the memory limit instead, and its reports stay as the tests set them.
  if (kAddressSanitizer) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr ? std::string(asan) + ":" : std::string();
    env.push_back("ASAN_OPTIONS=" + options + "detect_leaks=0:allocator_may_return_null=1:" +
                  "soft_rss_limit_mb=" + std::to_string(memory_mib) +
                  ":hard_rss_limit_mb=" + std::to_string(memory_mib * 2));
  }
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS"))
    env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  return env;
}

void set_limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  ::setrlimit(resource, &limit);
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void become_child(int input, int output, int trace, const char* directory,
                               const SandboxLimits& limits, const char* program, char* const* argv,
                               char* const* envp) {
  ::setsid();  // its own session and group, and no controlling terminal
  // Out of the way of 0 to 3 first, so that no dup2 below is a no-op that keeps close-on-exec.
  input = ::fcntl(input, F_DUPFD_CLOEXEC, 10);
  output = ::fcntl(output, F_DUPFD_CLOEXEC, 10);
  trace = ::fcntl(trace, F_DUPFD_CLOEXEC, 10);
  // A set-up failure can be told only by the exit status: 126 here, 127 when execve fails. The
  // parent sees an ordinary kExited, reported as "The program stopped with status 126."
  if (input < 0 || output < 0 || trace < 0) ::_exit(126);
  // dup2 leaves close-on-exec off on the new descriptor, so 0 to 3 survive the exec while the
  // copies at 10 and above do not.
  if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
      ::dup2(output, STDERR_FILENO) < 0 || ::dup2(trace, kTraceDescriptor) < 0) {
    ::_exit(126);
  }
  ::close_range(kTraceDescriptor + 1, ~0U, 0);
  if (::chdir(directory) != 0) ::_exit(126);

  set_limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpu_seconds),
            static_cast<rlim_t>(limits.cpu_seconds + 1));
  if (!kAddressSanitizer) {
    const rlim_t bytes = static_cast<rlim_t>(limits.memory_mib) << 20;
    set_limit(RLIMIT_AS, bytes, bytes);
  }
  set_limit(RLIMIT_FSIZE, static_cast<rlim_t>(limits.file_bytes),
            static_cast<rlim_t>(limits.file_bytes));
  // Lowered only now: with a limit of 10 or less, the moves to descriptor 10 and up above would
  // fail.
  set_limit(RLIMIT_NOFILE, static_cast<rlim_t>(limits.open_files),
            static_cast<rlim_t>(limits.open_files));
  set_limit(RLIMIT_CORE, 0, 0);

  // Whatever the parent ignores or blocks, the run gets the defaults (a full pipe, a file over
  // its size and the CPU limit end it).
  for (int s : {SIGPIPE, SIGXFSZ, SIGXCPU, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN,
                SIGTTOU, SIGCHLD, SIGWINCH}) {
    ::signal(s, SIG_DFL);
  }
  // Blocked and ignored signals pass through exec, unlike handlers, so the mask has to be emptied
  // here too.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  ::execve(program, argv, envp);
  ::_exit(127);
}

}  // namespace

// ---------------------------------------------------------------- captured lines

void CapturedLines::feed(std::string_view bytes, const SandboxLimits& limits) {
  // Bytes arrive in pieces cut anywhere, so partial_ and in_line_ carry an unfinished line from
  // one call to the next. "a\n\nb" yields "a" and an empty line, and leaves "b" waiting.
  for (char c : bytes) {
    if (c == '\n') {
      in_line_ = true;
      finish(limits);
      continue;
    }
    in_line_ = true;
    // Characters beyond either limit are dropped, but their line still counts. With the defaults
    // one stream stores at most 200 times 400 bytes.
    if (static_cast<long>(lines.size()) < limits.kept_lines &&
        partial_.size() < limits.line_bytes) {
      partial_ += c;
    }
  }
}

// Does nothing without an open line, so output that ends in a line feed gains no extra empty line.
void CapturedLines::finish(const SandboxLimits& limits) {
  if (!in_line_) return;
  if (static_cast<long>(lines.size()) < limits.kept_lines) {
    lines.push_back(std::move(partial_));
  } else {
    ++left_out;
  }
  partial_.clear();
  in_line_ = false;
}

// ---------------------------------------------------------------- the sandbox

Sandbox::Sandbox(SandboxLimits limits) : limits_(limits) {}

Sandbox::~Sandbox() { stop(); }

bool Sandbox::start(const std::string& program, const std::vector<std::string>& args,
                    std::string_view input_text) {
  result_ = SandboxResult{};
  // Only an absolute TMPDIR is taken: the child changes directory, and a relative HOME would then
  // point elsewhere.
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base == '/' ? base : "/tmp") + "/dorva-run-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    result_.failure = reason("cannot make a directory for the run");
    return false;
  }
  directory_ = pattern;

  int input[2] = {-1, -1}, output[2] = {-1, -1}, trace[2] = {-1, -1};
  auto give_up = [&](const std::string& why) {
    result_.failure = why;
    for (int* fd : {&input[0], &input[1], &output[0], &output[1], &trace[0], &trace[1]}) {
      close_fd(fd);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    directory_.clear();
    return false;
  };
  // Close-on-exec keeps the ends out of other programs this process may start; a stray copy of a
  // write end would hold back the end of file drain looks for.
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 ||
      ::pipe2(trace, O_CLOEXEC) != 0) {
    return give_up(reason("cannot make the run's pipes"));
  }

  std::vector<std::string> env = child_environment(directory_, limits_.memory_mib);
  // These arrays only point into program, args and env, so those strings must stay unchanged until
  // the fork.
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Taken before the fork, so the wall-clock limit includes the child's start-up.
  started_ = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return give_up(reason("cannot start the run"));
  if (pid == 0) {
    become_child(input[0], output[1], trace[1], directory_.c_str(), limits_, program.c_str(),
                 argv.data(), envp.data());
  }
  pid_ = pid;
  // Also a group of its own from here on, whichever of the two runs first.
  ::setpgid(pid, pid);
  // What fits in the pipe, then its end: the run never waits on its input.
  ::fcntl(input[1], F_SETFL, O_NONBLOCK);
  // The parent still holds the read end, so a child that is already gone cannot cause SIGPIPE
  // here. A full pipe gives EAGAIN, which ends the loop and drops the remaining text.
  while (!input_text.empty()) {
    const ssize_t n = ::write(input[1], input_text.data(), input_text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    input_text.remove_prefix(static_cast<std::size_t>(n));
  }
  // The parent gives up its own write ends: while it held them, neither its reads nor the child's
  // input would reach end of file.
  for (int* fd : {&input[0], &input[1], &output[1], &trace[1]}) close_fd(fd);
  output_fd_ = output[0];
  trace_fd_ = trace[0];
  for (int fd : {output_fd_, trace_fd_}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return true;
}

// Reads whichever pipes are open until the time is up or both have ended. Even with wait_ms 0 it
// polls once.
void Sandbox::drain(int wait_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    pollfd fds[2];
    int count = 0;
    if (output_fd_ >= 0) fds[count++] = pollfd{output_fd_, POLLIN, 0};
    if (trace_fd_ >= 0) fds[count++] = pollfd{trace_fd_, POLLIN, 0};
    if (count == 0) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    const int ready =
        ::poll(fds, static_cast<nfds_t>(count), left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    for (int i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      // Points at the member itself, so that close_fd marks the pipe as closed for the next pass
      // and for step.
      int* fd = fds[i].fd == output_fd_ ? &output_fd_ : &trace_fd_;
      CapturedLines& lines = fd == &output_fd_ ? result_.output : result_.trace;
      char buffer[8192];
      const ssize_t n = ::read(*fd, buffer, sizeof buffer);
      if (n > 0) {
        lines.feed(std::string_view(buffer, static_cast<std::size_t>(n)), limits_);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_fd(fd);
      }
    }
    // A flood is read for as long as the caller allows, and no longer.
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

bool Sandbox::step(int wait_ms) {
  if (pid_ <= 0) return false;
  const auto now = std::chrono::steady_clock::now();
  const auto deadline = started_ + std::chrono::milliseconds(limits_.wall_ms);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
  // With both pipes closed there is nothing to wait on but the end: a short sleep, then a look.
  const int wait = static_cast<int>(std::max<long>(0, std::min<long>(wait_ms, left)));
  if (output_fd_ < 0 && trace_fd_ < 0) {
    ::poll(nullptr, 0, std::min(wait, 5));
  } else {
    drain(wait);
  }
  // Ended but not yet reaped, so that its group number is still its own when the group is killed.
  siginfo_t info{};
  // With WNOHANG the call also succeeds when nothing has ended, leaving si_pid 0; hence the zeroed
  // info and the comparison.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
      info.si_pid == pid_) {
    if (info.si_code == CLD_EXITED) {
      end_run(RunEnd::kExited, info.si_status);
    } else {
      end_run(RunEnd::kSignalled, info.si_status);
    }
    return false;
  }
  // Checked after the exit, so a run that ended just before its deadline keeps its real status.
  if (std::chrono::steady_clock::now() >= deadline) {
    end_run(RunEnd::kTimedOut, 0);
    return false;
  }
  return true;
}

// The order matters: kill, reap, read the rest, finish the lines, then delete the directory.
// Finishing before the last read would split a line still on its way in two. Resetting pid_ turns
// later calls of step and stop into no-ops.
void Sandbox::end_run(RunEnd end, int status) {
  ::kill(-pid_, SIGKILL);
  int ignored = 0;
  while (::waitpid(pid_, &ignored, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  result_.end = end;
  result_.status = status;
  result_.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started_);
  // What the group wrote before the kill is still in the pipes: read to their ends (the writers
  // are dead, so the ends come at once; a writer that left the group is given 100 ms).
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while ((output_fd_ >= 0 || trace_fd_ >= 0) && std::chrono::steady_clock::now() < until) {
    drain(10);
  }
  close_fd(&output_fd_);
  close_fd(&trace_fd_);
  result_.output.finish(limits_);
  result_.trace.finish(limits_);
  std::error_code failed;
  std::filesystem::remove_all(directory_, failed);
  directory_.clear();
}

// A run that has already ended keeps its result, so stopping after a timeout does not turn
// kTimedOut into kAbandoned.
void Sandbox::stop() {
  if (pid_ > 0) end_run(RunEnd::kAbandoned, 0);
}

SandboxResult run_sandboxed(const std::string& program, const std::vector<std::string>& args,
                            const SandboxLimits& limits, std::string_view input) {
  Sandbox sandbox(limits);
  if (!sandbox.start(program, args, input)) return sandbox.result();
  // The 1000 ms bounds a single wait; the wall-clock limit is enforced inside step, which ends the
  // loop.
  while (sandbox.step(1000)) {
  }
  return sandbox.result();
}

namespace {
// Set by tests' static initialisers, so made on first use.
std::string& runner_override() {
  static std::string path;
  return path;
}
std::string seconds(long n) { return std::to_string(n) + (n == 1 ? " second" : " seconds"); }
}  // namespace

void use_runner_program(std::string path) { runner_override() = std::move(path); }

// A path set by use_runner_program is returned unchecked. Otherwise a program /usr/bin/x looks for
// /usr/bin/dorva-run, then for /usr/lib/dorva/dorva-run.
std::string runner_program_path() {
  if (!runner_override().empty()) return runner_override();
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  const std::filesystem::path dir = self.parent_path();
  for (const std::filesystem::path& candidate :
       {dir / "dorva-run", dir.parent_path() / "lib" / "dorva" / "dorva-run"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

std::string describe_end(const SandboxResult& result, const SandboxLimits& limits) {
  switch (result.end) {
    case RunEnd::kNotStarted:
      return "The program could not be run (" + result.failure + ").";
    case RunEnd::kExited:
      if (result.status == 0) return {};
      if (result.status == kRunnerRefusedProgram) return "The program is not valid rule language.";
      if (result.status == 1) return "The program was stopped: it ran out of memory.";
      if (result.status == kRunnerRefusedFiles) return "The run's files could not be made.";
      return "The program stopped with status " + std::to_string(result.status) + ".";
    // Whole seconds, rounded down but at least 1: 2500 ms reads "2 seconds" and 500 ms "1 second".
    case RunEnd::kTimedOut:
      return "The program was stopped: it was still running after " +
             seconds(std::max(1, limits.wall_ms / 1000)) + ".";
    case RunEnd::kAbandoned:
      return "The program was stopped before it ended.";
    case RunEnd::kSignalled:
      switch (result.status) {
        case SIGXCPU:
          return "The program was stopped: it used more than " + seconds(limits.cpu_seconds) +
                 " of processor time.";
        case SIGXFSZ:
          return "The program was stopped: it wrote a file larger than " +
                 std::to_string(limits.file_bytes / 1024) + " KiB.";
        // Memory refused under RLIMIT_AS has no signal of its own and shows as an abort or a bad
        // access, so these share one message.
        case SIGSEGV:
        case SIGABRT:
        case SIGBUS:
          return "The program was stopped: it ran out of memory (" +
                 std::to_string(limits.memory_mib) + " MiB).";
        default:
          return std::string("The program was stopped by the signal ") +
                 ::sigdescr_np(result.status) + ".";
      }
  }
  return {};
}

// Refusing a leading dot covers "." and "..", refusing '/' keeps the file directly in the run's
// directory, and a NUL would cut the name short as a C string.
bool plain_run_file_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && name.size() <= 255;
}

void add_run_file_args(const std::vector<RunFile>& files, std::vector<std::string>& args) {
  for (const RunFile& f : files) {
    args.push_back("--file");
    args.push_back(f.name);
    args.push_back(f.text);
  }
}

std::string run_files_text(const std::vector<RunFile>& files) {
  std::string out;
  for (const RunFile& f : files) {
    // An unended last line counts as well and gets its line feed below: "a\nb" is stored as 2
    // lines, "a\nb\n".
    const long lines = std::count(f.text.begin(), f.text.end(), '\n') +
                       (!f.text.empty() && f.text.back() != '\n' ? 1 : 0);
    out += "FILE " + f.name + " " + std::to_string(lines) + "\n" + f.text;
    if (!f.text.empty() && f.text.back() != '\n') out += '\n';
  }
  return out;
}

std::vector<RunFile> parse_run_files(std::string_view text) {
  std::vector<RunFile> files;
  auto next_line = [&text](std::string_view& line) {
    if (text.empty()) return false;
    std::size_t end = text.find('\n');
    line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    return true;
  };
  std::string_view header;
  while (next_line(header)) {
    if (header.rfind("FILE ", 0) != 0) break;
    header.remove_prefix(5);
    // The last blank separates the count, so a name may hold blanks: "FILE my notes 2" gives "my
    // notes" and 2.
    const std::size_t blank = header.rfind(' ');
    if (blank == std::string_view::npos) break;
    RunFile f{std::string(header.substr(0, blank)), {}};
    long count = 0;
    const std::string_view number = header.substr(blank + 1);
    // At most six digits, so stol gets a number of up to 999999 and cannot throw.
    if (number.empty() || number.size() > 6 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      break;
    }
    count = std::stol(std::string(number));
    std::string_view line;
    long read = 0;
    while (read < count && next_line(line)) {
      f.text.append(line);
      f.text += '\n';
      ++read;
    }
    // A file with too few lines or a refused name is dropped whole, while those read before it are
    // kept.
    if (read < count || !plain_run_file_name(f.name)) break;
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace dorva::io
