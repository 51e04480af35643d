// A bot that types a beginner's mistakes into the real tutor: the author's answer token by token
// and, at chosen places, first a wrong token of one of the kinds beginners make, reading the
// message the tutor gives for it. Shared by the end-to-end test of the diagnoses and by the
// diagnosis_bot tool that measures them over the whole course.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/course_walk.h"
#include "tools/lesson/lesson_output.h"
#include "tools/lesson/lesson_tokens.h"
#include "tools/lesson/lesson_walk.h"
#include "tutor/knowledge/diagnosis.h"

namespace dorva::e2e {

enum class MistakeKind {
  kKeywordNearMiss,  // a word of the language misspelt or in capitals
  kWordInQuotes,     // a word or number written as a string
  kStringUnquoted,   // the first word of a string, without its quotes
  kVariableNoMark,   // a variable's name without ? or $?
  kNextTooEarly,     // the token after this one, typed here
  kCloseTooEarly,    // a ) where more is expected
  kCustom,           // a token of the caller's own (MistakeRun::set_custom)
};

inline constexpr MistakeKind kMistakeKinds[] = {
    MistakeKind::kKeywordNearMiss, MistakeKind::kWordInQuotes,  MistakeKind::kStringUnquoted,
    MistakeKind::kVariableNoMark,  MistakeKind::kNextTooEarly, MistakeKind::kCloseTooEarly};

inline const char* kind_name(MistakeKind k) {
  switch (k) {
    case MistakeKind::kKeywordNearMiss:
      return "keyword-near-miss";
    case MistakeKind::kWordInQuotes:
      return "word-in-quotes";
    case MistakeKind::kStringUnquoted:
      return "string-unquoted";
    case MistakeKind::kVariableNoMark:
      return "variable-without-mark";
    case MistakeKind::kNextTooEarly:
      return "next-token-early";
    case MistakeKind::kCloseTooEarly:
      return "close-early";
    case MistakeKind::kCustom:
      return "custom";
  }
  return "?";
}

// What the student types at a place of the answer when he makes no mistake.
inline std::string right_token(const tools::Token& t) {
  if (t.text == "*literal*") return std::string(tools::kSampleLiteral);
  if (t.text == "*string*") return std::string(tools::kSampleString);
  if (t.text == "*number*") return std::string(tools::kSampleNumber);
  return t.text;
}

// The wrong token of kind `k` at token `pos` of `level`, or nothing where the kind does not
// apply (or where the token would be right there: another legal order, a name of his own).
inline std::optional<std::string> mistake_at(const tools::Problem& p, const tools::Level& level,
                                             std::size_t pos, MistakeKind k) {
  const tools::Token& t = level.tokens[pos];
  const std::string right = right_token(t);
  const bool last = pos + 1 == level.tokens.size();
  switch (k) {
    case MistakeKind::kKeywordNearMiss: {
      if (t.type != 0 || !knowledge::language_word(t.text)) return std::nullopt;
      if (t.text == "=>") return std::string("->");
      if (t.text.size() >= 5) return t.text.substr(0, t.text.size() - 1);
      if (t.text.size() >= 3) {
        std::string upper = t.text;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
      }
      return std::nullopt;
    }
    case MistakeKind::kWordInQuotes:
      if (t.type != 0 || t.text == "(" || t.text == ")" || t.text == "=>" || t.text == "<-")
        return std::nullopt;
      return "\"" + right + "\"";
    case MistakeKind::kStringUnquoted: {
      if (t.type != 1) return std::nullopt;
      std::string inside = right.substr(1, right.size() >= 2 ? right.size() - 2 : 0);
      const std::size_t begin = inside.find_first_not_of(' ');
      if (begin == std::string::npos) return std::nullopt;
      std::string word = inside.substr(begin, inside.find(' ', begin) - begin);
      // Only a plain word: a piece that the reader cuts otherwise is another mistake.
      if (word.find_first_of("()\";&|<=?$\\~") != std::string::npos) return std::nullopt;
      return word;
    }
    case MistakeKind::kVariableNoMark:
      if (t.type == 5) return t.text.substr(1);
      if (t.type == 4) return t.text.substr(2);
      return std::nullopt;
    case MistakeKind::kNextTooEarly: {
      if (last) return std::nullopt;
      const tools::Token& n = level.tokens[pos + 1];
      const std::string next = right_token(n);
      if (next == right || next == ")" || t.combination || n.combination) return std::nullopt;
      if (t.type >= 2 && n.type >= 2) return std::nullopt;  // a name of his own
      if ((t.text == "*literal*" || t.text == "*string*") && n.type == t.type) return std::nullopt;
      for (const std::vector<int>& set : p.interchangeable) {
        for (int id : set) {
          if (id == level.id && pos < 2) return std::nullopt;  // the other order of patterns
        }
      }
      return next;
    }
    case MistakeKind::kCloseTooEarly:
      if (t.text == ")" || last) return std::nullopt;
      return std::string(")");
    case MistakeKind::kCustom:
      return std::nullopt;
  }
  return std::nullopt;
}

// How the tutor answered a mistake.
enum class Answer {
  kSpecific,   // a diagnosis or the author's foreseen advice
  kGeneral,    // one of the general messages of the token judging
  kNoMessage,  // the token was taken as right, or nothing was said
};

// The general messages, by the words that tell them.
inline constexpr std::string_view kGeneralMessages[] = {
    "is either misspelled",                     // the entry X is either misspelled
    "There are still additional fields",        // something missing before )
    "Type mismatch.",                           // a literal was expected instead of ...
    "A pattern variable has already been bound",  // a variable bound elsewhere
    "is an invalid term for this field",        // a token of another place
    "Your response is either misspelled",       // at a combination place
    "must begin with an open parenthesis",      // a ( is expected
    "was expected. ",                           // A *literal* was expected.
};

inline Answer classify(std::string_view message) {
  for (std::string_view general : kGeneralMessages) {
    if (message.find(general) != std::string_view::npos) return Answer::kGeneral;
  }
  return Answer::kSpecific;
}

// The number of screen cells before byte `at` of a row's text (one cell a character).
inline int cells_before(const std::string& row, std::size_t at) {
  int cells = 0;
  for (std::size_t i = 0; i < at && i < row.size(); ++i) {
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) ++cells;
  }
  return cells;
}

// The text inside the open message box, its lines joined with blanks.
inline std::string box_text(const harness::Terminal& term) {
  auto hint = term.find_text("TO CANCEL");
  if (!hint) return {};
  int top = -1, left = 0, width = 0;
  for (int row = hint->first - 1; row >= 0 && top < 0; --row) {
    const std::string line = term.row_text(row);
    const std::size_t corner = line.find("╔═");
    if (corner == std::string::npos) continue;
    top = row;
    left = cells_before(line, corner);
    width = cells_before(line, line.find("╗", corner)) - left - 1;
  }
  std::string out;
  for (int row = top + 1; top >= 0 && row < hint->first; ++row) {
    std::string inside = term.text_at(row, left + 1, width);
    const std::size_t b = inside.find_first_not_of(' ');
    if (b == std::string::npos) continue;
    inside = inside.substr(b, inside.find_last_not_of(' ') - b + 1);
    out += (out.empty() ? "" : " ") + inside;
  }
  return out;
}

struct Attempt {
  const tools::Problem* problem = nullptr;
  int level = 0;
  std::size_t pos = 0;
  MistakeKind kind{};
  std::string typed;
  std::string expected;
  Answer answer = Answer::kNoMessage;
  std::string message;
};

// Which mistakes to type where: called for every place, it returns the kinds to try there.
using Chooser = std::function<std::vector<MistakeKind>(const tools::Level&, std::size_t pos)>;

// One problem in the real tutor, as a student whose next problem it is (in `dir`, made empty).
class MistakeRun {
 public:
  MistakeRun(const tools::Problem& problem, const std::vector<tools::OutputFile>& files,
             const std::filesystem::path& dir, const char* program)
      : problem_(problem), dir_(dir) {
    write_problem_folder(dir_, problem, files);
    launch_.argv = {program};
    launch_.cwd = dir_.string();
  }
  ~MistakeRun() { std::filesystem::remove_all(dir_); }

  const harness::Launch& launch() const { return launch_; }

  // The name box and the restart question answered: the problem's texts come next.
  bool log_in(harness::Terminal& term, std::string& why) {
    if (!term.started()) return fail(why, "the tutor does not start", term);
    if (!term.wait_for_text("Please enter your last name.", kWalkPatience))
      return fail(why, "no name box", term);
    term.type("walker");
    term.enter();
    // The whole menu, down to its last line: a key pressed while it is still being drawn would
    // let the wait below see no box before the rest of it appears.
    if (!term.wait_until(
            [&] {
              return term.find_text("RESTARTING FROM PREVIOUS TERMINATION POINT -- OK?") &&
                     message_box(term);
            },
            kWalkPatience))
      return fail(why, "no restart question", term);
    term.enter();
    term.wait_until([&] { return !message_box(term); }, kWalkPatience);
    return true;
  }

  // Logged in and through the texts before the answer: the answer window is open.
  bool open_answer(harness::Terminal& term, std::string& why) {
    if (!log_in(term, why)) return false;
    tools::Walk opening;
    opening.description = "the texts before the answer";
    for (const tools::WalkStep& step : tools::author_walk(problem_).steps) {
      opening.steps.push_back(step);
      if (step.kind == tools::WalkStep::kWaitForAnswer) break;
    }
    drive(term, opening);
    if (testing::Test::HasFatalFailure()) return fail(why, "the answer window does not open", term);
    return true;
  }

  // Wrong tokens to type at places (level, position), after the chosen kinds' mistakes.
  void set_custom(std::map<std::pair<int, std::size_t>, std::vector<std::string>> custom) {
    custom_ = std::move(custom);
  }

  // Types the answer with the chosen mistakes; every attempt goes to `seen`. False, with `why`
  // set, when the run could not go on (the tutor did something the walk does not expect).
  bool run(const Chooser& choose, const std::function<void(const Attempt&)>& seen,
           std::string& why) {
    harness::Terminal term(launch_);
    if (!log_in(term, why)) return false;
    const tools::Walk walk = tools::author_walk(problem_, tools::ForeseenErrors::kLeftOut);
    std::size_t level_index = 0;
    for (const tools::WalkStep& step : walk.steps) {
      if (step.kind != tools::WalkStep::kType) {
        tools::Walk one;
        one.steps.push_back(step);
        one.description = "the author's answer";
        drive(term, one);
        if (testing::Test::HasFatalFailure()) return fail(why, "the walk stopped", term);
        continue;
      }
      if (level_index >= problem_.levels.size()) return fail(why, "more lines than levels", term);
      const tools::Level& level = problem_.levels[level_index++];
      std::size_t at = 0;
      for (std::size_t pos = 0; pos < level.tokens.size(); ++pos) {
        const tools::Token& t = level.tokens[pos];
        term.type(level.text.substr(at, t.start - at));
        at = t.end;
        std::vector<std::pair<MistakeKind, std::string>> tries;
        for (MistakeKind k : choose(level, pos)) {
          if (std::optional<std::string> wrong = mistake_at(problem_, level, pos, k))
            tries.emplace_back(k, *wrong);
        }
        if (auto c = custom_.find({level.id, pos}); c != custom_.end()) {
          for (const std::string& wrong : c->second) tries.emplace_back(MistakeKind::kCustom, wrong);
        }
        for (const auto& [k, wrong] : tries) {
          Attempt a{&problem_, level.id, pos, k, wrong, t.text, Answer::kNoMessage, {}};
          if (!try_mistake(term, a, level, pos, why)) {
            seen(a);
            return false;
          }
          seen(a);
        }
        term.type(right_token(t));
      }
      term.type(level.text.substr(at) + (level.needs_blank ? " " : ""));
    }
    return true;
  }

 private:
  bool fail(std::string& why, const std::string& what, const harness::Terminal& term) {
    why = what + "\n" + term.screen_text();
    return false;
  }

  bool try_mistake(harness::Terminal& term, Attempt& a, const tools::Level& level,
                   std::size_t pos, std::string& why) {
    using std::chrono::milliseconds;
    // A blank first where the wrong token would join the token before it.
    const tools::Token& t = level.tokens[pos];
    const bool joins = t.start > 0 && std::string_view(" ()").find(level.text[t.start - 1]) ==
                                          std::string_view::npos;
    const std::string typed = (joins ? " " : "") + a.typed +
                              (tools::completes_itself(a.typed) ? "" : " ");
    term.type(typed);
    if (!term.wait_until([&] { return message_box(term); }, milliseconds(4000))) {
      a.answer = Answer::kNoMessage;
      return fail(why, "no message for " + a.typed, term);
    }
    // The whole box: its first rows come before the rest.
    if (!term.wait_idle(kWalkPatience)) return fail(why, "the tutor does not wait", term);
    a.message = box_text(term);
    a.answer = classify(a.message);
    term.escape();
    if (++errors_[{a.level, pos}] % 3 == 0) {
      if (!term.wait_until([&] { return term.find_text("suggested response").has_value(); },
                           milliseconds(4000)))
        return fail(why, "no suggestion after three errors", term);
      term.escape();
    }
    if (!term.wait_until([&] { return !message_box(term); }, kWalkPatience) ||
        !term.wait_idle(kWalkPatience))
      return fail(why, "the message stays", term);
    return true;
  }

  const tools::Problem& problem_;
  std::filesystem::path dir_;
  harness::Launch launch_;
  std::map<std::pair<int, std::size_t>, int> errors_;
  std::map<std::pair<int, std::size_t>, std::vector<std::string>> custom_;
};

}  // namespace dorva::e2e
