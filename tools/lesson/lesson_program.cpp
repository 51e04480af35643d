/*
 * Checks lesson programs and runs them, either in a child process or in this one. Checking and
 * in-process running share one path: scan for overlong tokens, parse, then build against the
 * system's functions, stopping at the first error. The isolated run does none of this here; it
 * hands the text to a separate runner program and reads back its output and trace. Only the
 * in-process run starts the engine itself, before building.
 */
#include "tools/lesson/lesson_program.h"


#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/core/symbol_table.h"
#include "io/sandbox.h"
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

// When error is set, result must not be used: it is either still empty or comes from a failed
// build.
struct Built {
  language::BuildResult result;
  std::optional<Diagnostic> error;
};

// The line of the first token too long for the scanner (which would end the program), or 0.
int overlong_token_line(const std::string& text) {
  // One scan of the whole text settles the usual case; the line by line search runs only once a
  // token is known to be too long.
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
  // Runs before the error test, so a failed parse is cleaned up as well.
  core::remove_ephemeral_symbols();
  if (parsed.error) {
    built.error = diagnostic_of(file, parsed.error->message);
    return built;
  }
  built.result = language::build_knowledge_base({*parsed.unit}, knowledge::system_function_list());
  if (built.result.error) built.error = diagnostic_of(file, built.result.error->message);
  return built;
}

}  // namespace

std::optional<Diagnostic> check_program(const std::string& file, const std::string& text) {
  return build(file, text).error;
}

ProgramRun run_program_isolated(const std::string& text, const RunRequest& request) {
  ProgramRun run;
  const std::string runner = io::runner_program_path();
  if (runner.empty()) {
    run.ending = "the runner dorva-run was not found beside dorva-lesson nor in lib/dorva";
    return run;
  }
  io::SandboxLimits limits;
  limits.wall_ms = request.timeout_ms;
  // Whole seconds, rounded down plus one, so the CPU limit stays above the wall limit: 2000 ms
  // gives 3 s, 1500 ms gives 2 s.
  limits.cpu_seconds = request.timeout_ms / 1000 + 1;
  // Compared whole, so kept whole up to a size no lesson text comes near.
  limits.kept_lines = 10000;
  limits.line_bytes = 4096;
  std::vector<std::string> args;
  if (request.answer) args.push_back("--answer");
  io::add_run_file_args(request.files, args);
  args.push_back(text);
  // Facts come last, after the program text, so leaving them out shifts no other argument.
  if (!request.facts.empty()) args.push_back(request.facts);
  const io::SandboxResult result = io::run_sandboxed(runner, args, limits, request.input);
  run.finished = result.end == io::RunEnd::kExited;
  run.status = result.status;
  run.ending = io::describe_end(result, limits);
  for (const std::string& line : result.output.lines) run.output += line + "\n";
  // The trace carries the results apart from the printed output: "E " lines are the final facts,
  // stored without the prefix, and each "T FIRE " line counts one firing.
  for (const std::string& line : result.trace.lines) {
    if (line.rfind("E ", 0) == 0) run.final_facts.push_back(line.substr(2));
    if (line.rfind("T FIRE ", 0) == 0) ++run.firings;
  }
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
