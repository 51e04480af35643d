// The shared answers to --help, --version and a misused command line.
#include "engine/core/command_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace dorva::core {

namespace {

void put(std::string_view text, std::FILE* stream) {
  // The length is passed because a string_view need not end in a zero.
  std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

std::string_view project_version() { return DORVA_VERSION; }

std::optional<int> answer_standard_option(const ProgramUsage& usage, std::string_view argument,
                                          std::FILE* out) {
  if (argument == "--help" || argument == "-h") {
    put(usage.synopsis, out);
    if (!usage.details.empty()) {
      put("\n", out);
      put(usage.details, out);
    }
    std::fflush(out);
    return 0;
  }
  if (argument == "--version") {
    put(std::string(usage.program) + " (DORVA) " + std::string(project_version()) + "\n", out);
    std::fflush(out);
    return 0;
  }
  // Callers must test whether a value is present, not whether it is nonzero: an answered --help
  // holds 0, which also means the program is done.
  return std::nullopt;
}

int usage_error(const ProgramUsage& usage, std::string_view message, std::FILE* err) {
  // The line feed is added here, so message comes without one, while the synopsis brings its own.
  put(std::string(usage.program) + ": " + std::string(message) + "\n", err);
  put(usage.synopsis, err);
  std::fflush(err);
  return kExitUsage;
}

int close_standard_output(std::string_view program, int status) {
  errno = 0;
  // Flushed, and a duplicate of the descriptor closed (a file system that reports a write
  // failure only at a close reports it there); the stream itself stays open for whatever the
  // exit handlers still print.
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) {
    const int copy = ::dup(STDOUT_FILENO);
    failed = copy >= 0 && ::close(copy) != 0;
  }
  // A failure the program has reported already is not said twice.
  if (failed && status == 0) {
    // The reason is known only when the failing write was this flush's.
    const std::string reason = errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : "";
    std::fprintf(stderr, "%.*s: the output could not be written%s\n",
                 static_cast<int>(program.size()), program.data(), reason.c_str());
    return 1;
  }
  return status;
}

int unknown_option(const ProgramUsage& usage, std::string_view argument, std::FILE* err) {
  return usage_error(usage, "unknown option '" + std::string(argument) + "'", err);
}

// The size is tested first because front() on an empty text is undefined. "-" gives false, "--"
// gives true.
bool is_option(std::string_view argument) { return argument.size() > 1 && argument.front() == '-'; }

}  // namespace dorva::core
