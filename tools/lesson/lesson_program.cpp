#include "tools/lesson/lesson_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/core/symbol_table.h"
#include "language/network_builder.h"
#include "language/rule_parser.h"
#include "language/runner.h"
#include "tools/lesson/lesson_tokens.h"
#include "tutor/knowledge/system_functions.h"

namespace dorva::tools {

namespace {

// The rule compiler's messages begin with "FILE:LINE: ".
Diagnostic diagnostic_of(const std::string& file, const std::string& message) {
  Diagnostic d{file, 0, message};
  if (message.compare(0, file.size() + 1, file + ":") == 0) {
    std::size_t at = file.size() + 1;
    int line = 0;
    while (at < message.size() && message[at] >= '0' && message[at] <= '9') {
      line = line * 10 + (message[at++] - '0');
    }
    if (at + 1 < message.size() && message.compare(at, 2, ": ") == 0) {
      d.line = line;
      d.message = message.substr(at + 2);
    }
  }
  return d;
}

struct Built {
  language::BuildResult result;
  std::optional<Diagnostic> error;
};

// The line of the first token too long for the scanner (which would end the program), or 0.
int overlong_token_line(const std::string& text) {
  if (longest_scanner_token(text) <= kLongestScannedToken) return 0;
  int line = 1;
  for (std::size_t start = 0; start < text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (longest_scanner_token(std::string_view(text).substr(start, end - start)) >
        kLongestScannedToken) {
      return line;
    }
    start = end + 1;
  }
  return 1;  // a string running over several lines
}

Built build(const std::string& file, const std::string& text) {
  Built built;
  if (int line = overlong_token_line(text)) {
    built.error = Diagnostic{
        file, line, "a token longer than " + std::to_string(kLongestScannedToken) + " characters"};
    return built;
  }
  language::ParseResult parsed = language::parse_source(file, text);
  core::remove_ephemeral_symbols();
  if (parsed.error) {
    built.error = diagnostic_of(file, parsed.error->message);
    return built;
  }
  built.result = language::build_knowledge_base({*parsed.unit}, knowledge::system_function_list());
  if (built.result.error) built.error = diagnostic_of(file, built.result.error->message);
  return built;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

constexpr std::size_t kLargestOutput = 1 << 20;

}  // namespace

bool is_function_name(std::string_view name) {
  for (const core::FunctionEntry* e = knowledge::system_function_list(); e; e = e->next) {
    if (name == e->name) return true;
  }
  return false;
}

std::optional<Diagnostic> check_program(const std::string& file, const std::string& text) {
  return build(file, text).error;
}

ProgramRun run_program_isolated(const std::string& file, const std::string& text,
                                const std::string& input, int timeout_ms) {
  ProgramRun run;
  char scratch_template[] = "/tmp/dorva-lesson-XXXXXX";
  if (::mkdtemp(scratch_template) == nullptr) return run;
  const std::filesystem::path scratch = scratch_template;
  int to_child[2], from_child[2];
  if (::pipe(to_child) != 0) return run;
  if (::pipe(from_child) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    return run;
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
    return run;
  }
  if (pid == 0) {
    ::dup2(to_child[0], STDIN_FILENO);
    ::dup2(from_child[1], STDOUT_FILENO);
    ::dup2(from_child[1], STDERR_FILENO);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
    if (::chdir(scratch.c_str()) != 0) ::_exit(126);
    Built built = build(file, text);
    if (built.error) {
      std::fprintf(stdout, "%s\n", built.error->message.c_str());
      std::fflush(stdout);
      ::_exit(1);
    }
    const int status = language::run_knowledge_base(built.result.kb->roots());
    std::fflush(nullptr);
    ::_exit(status);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  // A program reading more than it was given sees the end of its input.
  ::signal(SIGPIPE, SIG_IGN);
  write_all(to_child[1], input);
  ::close(to_child[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool open = true;
  while (open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    pollfd p{from_child[0], POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[4096];
    ssize_t n = ::read(from_child[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      open = false;
    } else if (run.output.size() < kLargestOutput) {
      run.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(from_child[0]);
  int status = 0;
  if (open) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else {
    ::waitpid(pid, &status, 0);
    run.finished = WIFEXITED(status);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return run;
}

int run_program_here(const std::string& file, const std::string& text) {
  language::start_engine();
  Built built = build(file, text);
  if (built.error) {
    std::fprintf(stderr, "%s:%d: %s\n", built.error->file.c_str(), built.error->line,
                 built.error->message.c_str());
    return 1;
  }
  // The installed structures live for the whole run, and so past the end of main.
  static language::CompiledKnowledgeBase* installed = built.result.kb.release();
  return language::run_knowledge_base(installed->roots());
}

}  // namespace dorva::tools
