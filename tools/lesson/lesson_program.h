// The rule language behind a lesson: answers and examples checked by the rule-base compiler's
// own parser and builder, and run headless through the engine as `dorva-kbc run` runs a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/sandbox.h"
#include "language/answer_program.h"

#include "tools/lesson/lesson_source.h"

namespace dorva::tools {

using language::is_function_name;

// Parses and builds `text` (deffacts and rules on the lines of `file` they come from) against
// the system's functions; the first error, with its file and line, or nothing.
std::optional<Diagnostic> check_program(const std::string& file, const std::string& text);

struct ProgramRun {
  bool finished = false;  // false: it did not end in time, was stopped, or could not be started
  int status = 0;         // the exit status of a finished run
  std::string ending;     // how it ended, when not simply with status 0 (io::describe_end)
  std::string output;     // what it printed (standard output, where "t" and "werror" go)
  std::vector<std::string> final_facts;  // "f-N (fields)", the working memory at its end
  int firings = 0;                       // rules fired
};

struct RunRequest {
  bool answer = false;  // the text is an answer as typed (language/answer_program.h)
  std::string facts;    // facts it runs with, asserted at the reset after its own
  std::string input;    // its standard input
  std::vector<io::RunFile> files;  // made in its directory before it starts
  int timeout_ms = 2000;
};

// Runs `text` in the sandbox that the tutor's runs use (io/sandbox.h): the runner in a child
// process, in a directory of its own, its files confined there, `system` refused, its process
// group killed at the end or at the time limit.
ProgramRun run_program_isolated(const std::string& text, const RunRequest& request);

// Builds and runs `text` in this process, as `dorva-kbc run` does: output to standard output,
// input from standard input. The exit status, or 1 (with the message on standard error) when
// the program does not build.
int run_program_here(const std::string& file, const std::string& text);

}  // namespace dorva::tools
