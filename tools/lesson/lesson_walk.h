// A student's way through a problem, as a list of steps a test can drive the real tutor with.
//
// The author's walk types the answer as the lesson source writes it (a sample word and a sample
// string where any literal or string will do), reads the texts the tutor holds, and at every
// foreseen error's place first types the wrong token and expects its advice (and, at the third
// error in one place, the suggestion); without the foreseen errors it is the way of a student
// who never types a wrong token, so the tutor records no weakness. The other walk types another
// legal form of the answer, where the problem allows one: the statements that may change places in
// the other order, every variable the student may name under a name of his own, each combination
// the other way round (and the tokens that follow it with it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/lesson/lesson_model.h"

namespace dorva::tools {

struct WalkStep {
  enum Kind {
    kWaitForText,    // `text` is on the screen
    kEnter,          // the Enter key
    kWaitForAnswer,  // the screen is split: the tutor reads the answer now
    kType,           // the characters of `text`
    kMessage,        // a message box showing `text` (and `more`): wait for it, close it
    kFinished,       // the answer's run (`text`: a line it prints, if any), then the question
  };
  Kind kind = kType;
  std::string text;
  std::string more;
};

struct Walk {
  std::vector<WalkStep> steps;
  std::string description;  // what the walk types differently, for messages
  // What it types for each level (its finished text, the foreseen errors taken back), in the
  // order typed: the k-th stands where the answer's k-th level stands.
  std::vector<std::string> levels;
};

// The program a walk leaves in the user window: the answer on its source lines (as
// Problem::program) with every level's text replaced by what the walk typed there; empty when a
// level's text cannot be found on its line.
std::string walk_program(const Problem& problem, const Walk& walk);

enum class ForeseenErrors { kTyped, kLeftOut };

Walk author_walk(const Problem& problem, ForeseenErrors errors = ForeseenErrors::kTyped);
std::optional<Walk> other_walk(const Problem& problem);

// What the walks type where any literal, any string or any number will do.
inline constexpr std::string_view kSampleLiteral = "sample";
inline constexpr std::string_view kSampleString = "\"sample\"";
inline constexpr std::string_view kSampleNumber = "7";

}  // namespace dorva::tools
