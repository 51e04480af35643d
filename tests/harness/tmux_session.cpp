// The tmux driver of the harness.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/harness/harness.h"

namespace dorva::harness {

namespace {

using Clock = std::chrono::steady_clock;

// A status of -1 means there is no exit code: a pipe or the fork failed, or a signal ended the
// command. A program that cannot be executed gives 127, so callers need only compare with 0.
struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs argv directly (no shell) and collects its standard output and error.
CommandResult run_command(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env = {}) {
  CommandResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0) return result;
  if (::pipe(err_pipe) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  std::vector<std::string> env_copy = env;
  std::vector<char*> args;
  // execvp and putenv take pointers to writable characters, so they are given copies. putenv keeps
  // the pointer itself, and the copies must therefore live until the exec.
  std::vector<std::string> argv_copy = argv;
  for (std::string& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[0]);
    ::close(err_pipe[1]);
    // With its input at end of file, the command cannot wait for or swallow what is typed at the
    // terminal running the tests.
    const int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    ::unsetenv("TMUX");  // a test run inside tmux must not talk to the user's server
    // This happens in the child, so the test's own environment does not change.
    for (std::string& e : env_copy) ::putenv(e.data());
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid < 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
  }
  // Both pipes are drained together so that neither can fill up and stall the command.
  std::thread err_reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(err_pipe[0], buffer, sizeof buffer)) > 0) result.err.append(buffer, n);
  });
  // Reading ends only when every write end is closed, which is why the parent closed its own two
  // above; with one left open this loop would never finish.
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
  // The thread appends to result.err and reads from err_pipe, so it must end before the pipe is
  // closed and the result returned.
  err_reader.join();
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The process id separates test programs running side by side, and the counter separates sessions
// within one: the names end in "-0", "-1" and so on.
std::string next_socket_name() {
  static std::atomic<int> counter{0};
  return "dorva-harness-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Strips all line ends at the back, not just one, so the empty rows at the bottom of a captured
// screen vanish too. Rows above them keep their numbers.
std::string trim_newline(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

bool tmux_available() { return run_command({"tmux", "-V"}).status == 0; }

// Every failure leaves started_ false and its reason in error_; nothing is thrown, so callers
// check started() first. The private socket gives each session its own tmux server, apart from the
// user's.
TmuxSession::TmuxSession(TmuxLaunch launch) : socket_(next_socket_name()) {
  if (launch.argv.empty()) {
    error_ = "no program to run";
    return;
  }
  char path[] = "/tmp/dorva-tmux-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) {
    error_ = "cannot create the tmux configuration file";
    return;
  }
  // Stored before the write, so that the destructor removes the file even if writing fails.
  config_path_ = path;
  // remain-on-exit keeps the pane after the program ends, which lets wait_exit ask for its status
  // and tests read its final modes. Without the status line the program gets all the rows asked
  // for.
  const std::string config = "set -g default-terminal \"" + launch.term +
                             "\"\n"
                             "set -sg escape-time 10\n"
                             "set -g status off\n"
                             "set -g remain-on-exit on\n"
                             "set -g history-limit 0\n";
  const bool written =
      ::write(fd, config.data(), config.size()) == static_cast<ssize_t>(config.size());
  ::close(fd);
  if (!written) {
    error_ = "cannot write the tmux configuration file";
    return;
  }

  // Options before new-session belong to tmux itself, those after it to the session. The session
  // is detached, with no terminal to take a size from, so the size is given explicitly.
  std::vector<std::string> args = {"tmux",        "-L",
                                   socket_,       "-f",
                                   config_path_,  "-u",
                                   "new-session", "-d",
                                   "-s",          "main",
                                   "-x",          std::to_string(launch.cols),
                                   "-y",          std::to_string(launch.rows)};
  if (!launch.cwd.empty()) {
    args.push_back("-c");
    args.push_back(launch.cwd);
  }
  if (!launch.locale.empty()) {
    // LC_ALL is set as well because it overrides LANG and the other locale variables.
    for (const char* var : {"LANG=", "LC_ALL="}) {
      args.push_back("-e");
      args.push_back(var + launch.locale);
    }
  }
  for (const std::string& e : launch.env) {
    args.push_back("-e");
    args.push_back(e);
  }
  // Ends tmux's own options, so that a program argument starting with a dash is not taken for one.
  args.push_back("--");
  args.insert(args.end(), launch.argv.begin(), launch.argv.end());

  // The -e options reach the program in the pane; this environment is for the tmux process itself,
  // which needs the same locale.
  std::vector<std::string> env;
  if (!launch.locale.empty()) {
    env.push_back("LANG=" + launch.locale);
    env.push_back("LC_ALL=" + launch.locale);
  }
  const CommandResult r = run_command(args, env);
  if (r.status != 0) {
    error_ = "tmux new-session failed: " + r.err;
    return;
  }
  started_ = true;
}

TmuxSession::~TmuxSession() {
  // Stopping the server also ends a program still running in its pane.
  if (started_) run_command({"tmux", "-L", socket_, "kill-server"});
  if (!config_path_.empty()) ::unlink(config_path_.c_str());
}

bool TmuxSession::started() const { return started_; }
const std::string& TmuxSession::error() const { return error_; }
const std::string& TmuxSession::socket_name() const { return socket_; }

// An empty string means the command succeeded without output, nullopt that it failed. capture,
// capture_row and format turn both into "".
std::optional<std::string> TmuxSession::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-L", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandResult r = run_command(argv);
  if (r.status != 0) return std::nullopt;
  // r.out is a member, not a whole local variable, so without the move it would be copied.
  return std::move(r.out);
}

// Each element is one argument and may be a key name, such as "F1" or "M-x".
bool TmuxSession::send_keys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  return tmux(args).has_value();
}

// With -l the text is typed as it stands: "F1" becomes two characters, not a function key.
bool TmuxSession::send_text(std::string_view text) const {
  return tmux({"send-keys", "-t", "main", "-l", std::string(text)}).has_value();
}

std::string TmuxSession::capture(bool escapes) const {
  std::vector<std::string> args = {"capture-pane", "-p", "-t", "main"};
  if (escapes) args.push_back("-e");
  return trim_newline(tmux(args).value_or(""));
}

std::string TmuxSession::capture_row(int row, bool escapes) const {
  std::vector<std::string> args = {
      "capture-pane", "-p", "-t", "main", "-S", std::to_string(row), "-E", std::to_string(row)};
  if (escapes) args.push_back("-e");
  return trim_newline(tmux(args).value_or(""));
}

// The screen is looked at before the clock, so even a zero timeout checks once. Rows are joined by
// newlines, so text broken across two rows is not found.
bool TmuxSession::wait_for_text(std::string_view text, milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (capture().find(text) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

bool TmuxSession::resize(int rows, int cols) const {
  return tmux({"resize-window", "-t", "main", "-x", std::to_string(cols), "-y",
               std::to_string(rows)})
      .has_value();
}

std::string TmuxSession::format(std::string_view fmt) const {
  return trim_newline(tmux({"display-message", "-p", "-t", "main", std::string(fmt)}).value_or(""));
}

std::optional<int> TmuxSession::wait_exit(milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // A failed query gives "", which counts as still running until the deadline passes.
    if (format("#{pane_dead}") == "1") {
      const std::string signal = format("#{pane_dead_signal}");
      // Same convention as a shell: a program ended by signal 9 gives 137.
      if (!signal.empty() && signal != "0") return 128 + std::atoi(signal.c_str());
      return std::atoi(format("#{pane_dead_status}").c_str());
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(20));
  }
}

}  // namespace dorva::harness
