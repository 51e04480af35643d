// The rule language behind a lesson: answers and examples checked by the rule-base compiler's
// own parser and builder, and run headless through the engine as `dorva-kbc run` runs a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/lesson/lesson_source.h"

namespace dorva::tools {

// Whether `name` is a function registered in the system (a call, not a fact, when it follows
// an opening parenthesis at the top level of an answer).
bool is_function_name(std::string_view name);

// Parses and builds `text` (deffacts and rules on the lines of `file` they come from) against
// the system's functions; the first error, with its file and line, or nothing.
std::optional<Diagnostic> check_program(const std::string& file, const std::string& text);

struct ProgramRun {
  bool finished = false;  // false: it did not end in time, or could not be started
  int status = 0;         // the exit status of a finished run
  std::string output;     // what it printed (standard output, where "t" and "werror" go)
};

// Runs `text` in a child process, in a scratch directory, with `input` as its standard input.
ProgramRun run_program_isolated(const std::string& file, const std::string& text,
                                const std::string& input, int timeout_ms);

// Builds and runs `text` in this process, as `dorva-kbc run` does: output to standard output,
// input from standard input. The exit status, or 1 (with the message on standard error) when
// the program does not build.
int run_program_here(const std::string& file, const std::string& text);

}  // namespace dorva::tools
