// The top level of the rule language: typed text evaluated form by form, and its commands.
//
// A piece of input is parsed whole first. If it ends inside a form, nothing is done and the
// answer is "incomplete": the caller reads more and tries again with the longer text (the
// parser, not a count of parentheses, decides). Otherwise its forms are evaluated in order:
// defrule and deffacts define, a command acts, any other call is evaluated at once and a value
// it gives is printed on a line of its own. Errors are reported as "FILE:LINE: what" on
// "werror"; the rest of that piece of input is dropped, and the session goes on.
//
// Commands (their lines are documented in dorva(1)):
//   (reset) (clear) (run [N]) (facts) (rules) (agenda) (watch WHAT) (unwatch WHAT)
//   (load "FILE") (ppdefrule NAME) (undefrule NAME) (matches NAME) (exit)
// with WHAT one of facts, rules, activations, all. (assert ...) and (retract N...) are the
// language's own functions. Everything is printed on "stdout".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/inference/trace.h"
#include "language/world.h"

namespace dorva::language {

class TopLevel {
 public:
  enum class Outcome { kDone, kIncomplete, kExit };

  explicit TopLevel(World& world);
  ~TopLevel();
  TopLevel(const TopLevel&) = delete;
  TopLevel& operator=(const TopLevel&) = delete;

  // Evaluates `text`, whose first line is line `first_line` of the input named `file`. With
  // `at_end` no more input can follow, and a form left open is an error.
  Outcome evaluate(const std::string& file, const std::string& text, int first_line,
                   bool at_end = false);
  // Loads a file as (load "FILE") does: parsed whole (a syntax error loads nothing), then its
  // forms evaluated in order up to the first error; false after an error (reported).
  bool load(const std::string& path);
  // Whether a loaded file ended with (exit); asking clears it.
  bool take_exit_request() { return std::exchange(exit_requested_, false); }

  // Errors reported so far by the top level itself (engine messages go to "werror" on their
  // own and are not counted here).
  int errors() const { return errors_; }

  // Names Tab may complete: commands, functions, rules, deffacts.
  std::vector<std::string> completion_names() const;

  inference::LineTrace& trace() { return trace_; }

 private:
  Outcome form(const std::string& file, const TopLevelForm& form);
  bool command(const std::string& file, const TopLevelForm& form, bool* exit);
  void error(const std::string& message);
  void error_at(const std::string& file, int line, const std::string& what);
  void show_matches(const World::RuleEntry& entry);

  World& world_;
  inference::LineTrace trace_;
  int errors_ = 0;
  int load_depth_ = 0;
  bool exit_requested_ = false;  // (exit) inside a loaded file
};

// A pattern or action as written, on one line: blanks (outside strings) folded to one space and
// comments left out. Used to lay out rules.
std::string one_line(const std::string& source);

}  // namespace dorva::language
