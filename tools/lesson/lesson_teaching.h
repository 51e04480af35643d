// What a course teaches, checked across its lessons in the order a student meets them.
//
// The answer model says what the student types; these checks say whether he can know it:
// - course order: every function and construct an answer uses (a call inside an asserted fact,
//   a not pattern, the wildcard $?, a field constraint, ...) appears in a text of a required
//   problem before it in the course, or in a text of the problem itself;
// - printing tasks: every string a typed printout or fprintout prints is named by a text of the
//   problem, and a text says whether the line ends there (crlf) or goes on;
// - the kinds of problem: a predict problem's answer is the facts of its relations that its shown
//   program (the last example of its texts) holds when it stops, in the order of assertion; a
//   debug problem comes from lesson 2 on, shows a rule to mend and foresees at least one wrong
//   mend; a compose answer has no rule of the shape of one a text of the lesson shows (only its
//   words changed); a lesson that uses the kinds ends with a compose problem. These checks, and the
//   two above, apply to lessons that use the kinds of problem.
// Features are read off tokens, prose included: a text that merely mentions (not ...) counts
// as showing it, so the check errs towards silence, never towards a false finding.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tools/lesson/lesson_model.h"

namespace dorva::tools {

// The functions and constructs a piece of rule language (or a text mentioning it) uses, each
// named as a finding would name it ("the function str-cat", "a not pattern").
std::set<std::string> constructs_in(const std::string& text);

struct TeachingOptions {
  bool run_programs = true;
  int timeout_ms = 10000;
};

// `lessons` in course order, each its problems in source order.
void check_teaching(const std::vector<std::vector<const Problem*>>& lessons,
                    const TeachingOptions& options, Diagnostics& diagnostics);

}  // namespace dorva::tools
