// An answer as a student types it, made a program that the parser reads.
//
// Students type facts, deffacts, rules and function calls on their own; an answer may also stop
// inside its last construct (after a rule's patterns, say). The parser reads only deffacts and
// rules, so the facts typed on their own are wrapped in a deffacts and each run of calls in the
// actions of one rule that fires on (initial-fact), and an open construct is closed at the end.
// Lines stay where they were (the wrappers go on the lines of what they wrap), so a message's
// line number is the answer's own.
#pragma once

#include <string>
#include <string_view>

namespace dorva::language {

// Whether `name` is a function registered in the system (a call, not a fact, when it follows an
// opening parenthesis at the top level of an answer).
bool is_function_name(std::string_view name);

struct AnswerProgram {
  std::string text;            // the program
  bool whole_program = false;  // only deffacts and rules, nothing wrapped
  bool holds_rule = false;     // a defrule of its own (not a wrapper of calls)
  bool holds_calls = false;    // calls typed on their own
  bool left_open = false;      // its last construct was closed here
};

// With `facts_only` every top-level construct but a defrule or deffacts is a fact, even one
// whose relation names a function: (member Ann chess) in the facts a run is given.
AnswerProgram program_of_answer(std::string_view answer, bool facts_only = false);

}  // namespace dorva::language
