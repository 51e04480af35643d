// The tutor's diagnoses in the real tutor, over the course of lessons/: every kind of mistake a
// beginner makes, typed at a representative place of every lesson, gets its specific advice and
// not one of the general messages of the token judging. (The share over every place of the
// course is measured by diagnosis_bot.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/tutor_e2e/mistake_bot.h"
#include "tests/tutor_e2e/problem_end.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using e2e::MistakeKind;
using tools::Problem;

const e2e::BuiltCourse& course() { return e2e::built_course(LESSON_SOURCES); }

// The advice each kind of mistake must get (any one of the texts).
const std::map<MistakeKind, std::vector<std::string>> kAdvice = {
    {MistakeKind::kKeywordNearMiss, {"Did you mean", "Capitals count"}},
    {MistakeKind::kWordInQuotes, {"without quotes", "has no quotes"}},
    {MistakeKind::kStringUnquoted, {"in double quotes"}},
    {MistakeKind::kVariableNoMark, {"begins with ?", "begins with $?"}},
    {MistakeKind::kNextTooEarly, {"comes later"}},
    {MistakeKind::kCloseTooEarly, {"is still missing before this )"}},
};

// Mistakes of the variables and of the parentheses, each at one place of the course that shows
// it: problem, statement (level), token position, what is typed, the advice.
struct PlacedMistake {
  const char* problem;
  int level;
  std::size_t pos;
  const char* typed;
  const char* advice;
};
const PlacedMistake kPlaced[] = {
    // (defrule go-at-green: a rule's name with a blank
    {"first-rule", 1, 2, "go", "A name is one word"},
    // (printout t "The car is " ?colour crlf): a typo of the bound variable
    {"first-variable", 4, 4, "?color", "Did you mean ?colour?"},
    // (assert (child ?c ?p)): a variable that no pattern binds
    {"child-of", 4, 4, "?kid", "?kid is not the variable of this field"},
    // (assert (grandparent ?g ?c)): the two variables swapped
    {"grandparent", 5, 4, "?c", "?c holds the value of another field"},
    // the arrow after too few patterns
    {"grandparent", 3, 0, "=>", "=> comes later: first a ( that begins a fact or a pattern"},
    // (bind ?total (* ?n ?p)): no call where its value belongs
    {"total-price", 4, 3, "=", "A ( is expected here: a call such as"},
    // (printout t ...) after (printout was taken back: the ( typed again
    {"first-variable", 4, 1, "(", "There is a ( just before this one already"},
    // (animal *literal* *string* *number*): a word where any number belongs
    {"a-fact-list", 1, 4, "five", "Here comes a number, such as 7, not a word."},
    // (printout t "The car is " ...): a ( where the logical name belongs
    {"first-variable", 4, 2, "(", "Here comes the logical name t"},
    // (child cy bob) typed (child ann ...: the word that comes is another word, not "a word"
    {"parents-turned", 2, 2, "ann", "first another"},
    // the debug problem's tempting wrong mend: the rule that works, typed for the broken one
    {"no-tea", 1, 2, "boil-water", "The rule to mend is make-tea"},
    {"no-dinner", 1, 2, "cook", "The rule to mend is shop"},
    // (retract ?g) (retract ?b) in the other order, which the task does not ask for
    {"check-out", 5, 2, "?b", "the guest's fact first"},
    // (not (paid ?name)) typed as (paid ...): not opens a not pattern, it is no function
    {"everybody-reminded", 3, 1, "paid", "first the word not"},
    // predict problems: the call written where the fact holds its value, and a fact that a
    // later firing retracts
    {"which-cost-first", 1, 3, "(", "not the call itself"},
    {"which-key", 1, 2, "(", "the name that gensym gives"},
    // a right form the answer model cannot take: the advice says so
    {"wrong-average", 4, 5, "+", "Halving each mark"},
    {"what-the-queue-leaves", 1, 1, "queue", "retracted at the first firing"},
    {"which-rooms", 2, 2, "hall", "(not (detector hall)) fails"},
    {"which-key", 2, 2, "gen1", "the second call gives gen2"},
    // the relation in the plural, where the text names it city
    {"words-numbers-strings", 1, 1, "cities", "The relation is city"},
};

struct Check {
  int level = 0;
  std::size_t pos = 0;
  MistakeKind kind{};
  std::string typed;
  std::vector<std::string> advice;
};

// The place of the course where a kind of mistake is checked for a lesson: the middle one of
// the places, in its problems and statements, where the mistake applies, the author foresaw no
// error of his own with that token (his advice would answer it) and the kind's advice is the one
// to give: a ) early after the first token, the next token early when it is no ( (a ( early gets
// the advice for what comes here).
std::map<const Problem*, std::vector<Check>> checks_of_lesson(int lesson) {
  std::map<const Problem*, std::vector<Check>> out;
  for (MistakeKind kind : e2e::kMistakeKinds) {
    std::vector<std::pair<const Problem*, Check>> places;
    for (const Problem* p : course().read.course.problems()) {
      if (p->lesson != lesson) continue;
      for (const tools::Level& level : p->levels) {
        for (std::size_t pos = 0; pos < level.tokens.size(); ++pos) {
          std::optional<std::string> typed = e2e::mistake_at(*p, level, pos, kind);
          if (!typed) continue;
          if (kind == MistakeKind::kCloseTooEarly && pos == 0) continue;
          if (kind == MistakeKind::kNextTooEarly && (*typed == "(" || *typed == "=>")) continue;
          const bool foreseen = std::any_of(p->errors.begin(), p->errors.end(), [&](auto& e) {
            return e.level == level.id && e.wrong == *typed;
          });
          if (!foreseen) places.push_back({p, {level.id, pos, kind, *typed, kAdvice.at(kind)}});
        }
      }
    }
    if (!places.empty()) {
      const auto& [p, check] = places[places.size() / 2];
      out[p].push_back(check);
    }
  }
  for (const PlacedMistake& m : kPlaced) {
    for (const Problem* p : course().read.course.problems()) {
      if (p->lesson == lesson && p->name == m.problem) {
        out[p].push_back({m.level, m.pos, MistakeKind::kCustom, m.typed, {m.advice}});
      }
    }
  }
  return out;
}

std::vector<int> lessons() {
  std::vector<int> out;
  if (!course().read.findings.empty()) return out;
  for (const Problem* p : course().read.course.problems()) {
    if (std::find(out.begin(), out.end(), p->lesson) == out.end()) out.push_back(p->lesson);
  }
  return out;
}

class Diagnoses : public testing::TestWithParam<int> {};

TEST_P(Diagnoses, EveryKindOfMistakeGetsItsAdvice) {
  const auto checks = checks_of_lesson(GetParam());
  ASSERT_FALSE(checks.empty());
  for (const auto& [problem, wanted] : checks) {
    SCOPED_TRACE(problem->name);
    const fs::path dir = fs::temp_directory_path() / ("dorva-diagnoses-" +
                                                      std::to_string(::getpid()) + "-" +
                                                      std::to_string(problem->number));
    e2e::MistakeRun run(*problem, course().files, dir, DORVAZUN);
    std::map<std::pair<int, std::size_t>, std::vector<std::string>> custom;
    for (const Check& c : wanted) {
      if (c.kind == MistakeKind::kCustom) custom[{c.level, c.pos}].push_back(c.typed);
    }
    run.set_custom(custom);
    std::vector<e2e::Attempt> seen;
    std::string why;
    const bool done = run.run(
        [&](const tools::Level& level, std::size_t pos) {
          std::vector<MistakeKind> kinds;
          for (const Check& c : wanted) {
            if (c.level == level.id && c.pos == pos && c.kind != MistakeKind::kCustom)
              kinds.push_back(c.kind);
          }
          return kinds;
        },
        [&](const e2e::Attempt& a) { seen.push_back(a); }, why);
    ASSERT_TRUE(done) << why;
    for (const Check& c : wanted) {
      auto a = std::find_if(seen.begin(), seen.end(), [&](const e2e::Attempt& s) {
        return s.level == c.level && s.pos == c.pos && s.kind == c.kind && s.typed == c.typed;
      });
      ASSERT_NE(a, seen.end()) << c.typed << " was not typed at " << c.level << ":" << c.pos;
      EXPECT_TRUE(std::any_of(c.advice.begin(), c.advice.end(), [&](const std::string& text) {
        return a->message.find(text) != std::string::npos;
      })) << e2e::kind_name(c.kind) << ": " << c.typed << " for " << a->expected << " at "
          << c.level << ":" << c.pos << " got \"" << a->message << "\"";
      EXPECT_EQ(a->answer, e2e::Answer::kSpecific) << a->message;
    }
  }
}

const Problem* problem_named(const char* name) {
  for (const Problem* p : course().read.course.problems()) {
    if (p->name == name) return p;
  }
  return nullptr;
}

// The traps of the editing itself: ALT-= says what the answer leaves open, a ) after the
// finished statement (or after the whole answer) is one too many, and ENTER inside a string is
// told instead of becoming a blank.
TEST(EditingTraps, OpenStatementsExtraCloseAndEnterInAString) {
  if (!course().read.findings.empty()) GTEST_SKIP() << "the course has findings";
  const Problem* first = problem_named("first-fact");
  ASSERT_NE(first, nullptr);
  const fs::path dir = fs::temp_directory_path() / ("dorva-traps-" + std::to_string(::getpid()));
  e2e::MistakeRun run(*first, course().files, dir, DORVAZUN);
  harness::Terminal term(run.launch());
  std::string why;
  ASSERT_TRUE(run.open_answer(term, why)) << why;
  term.type("(animal dog ");
  term.alt('=');
  ASSERT_TRUE(term.wait_for_text("One ) closes the fact (animal ...).", e2e::kWalkPatience))
      << term.screen_text();
  term.escape();
  term.type(")");
  ASSERT_TRUE(term.wait_for_text("Well done", e2e::kWalkPatience)) << term.screen_text();
  term.type(")");
  ASSERT_TRUE(term.wait_for_frame("This ) is one too many", e2e::kWalkPatience))
      << term.screen_text();
  // The box closes with ESC alone: its text must say so before it sends the student to ENTER.
  EXPECT_TRUE(term.find_text("Press ESC, then ENTER to go on.")) << term.screen_text();
  term.escape();
  ASSERT_TRUE(term.wait_until([&] { return !e2e::message_box(term); }, e2e::kWalkPatience));
  term.enter();
  ASSERT_TRUE(e2e::reach_continue_question(term)) << term.screen_text();
  term.ctrl('c');
  term.wait_exit(e2e::kWalkPatience);

  const Problem* strings = problem_named("kinds-of-fields");
  ASSERT_NE(strings, nullptr);
  e2e::MistakeRun second(*strings, course().files, dir, DORVAZUN);
  harness::Terminal again(second.launch());
  ASSERT_TRUE(second.open_answer(again, why)) << why;
  again.type("(animal cat \"To");
  again.enter();
  ASSERT_TRUE(again.wait_for_text("A string stays on one line", e2e::kWalkPatience))
      << again.screen_text();
  again.escape();
  // This problem has no text after its answer: the ) typed after the last one is told too,
  // instead of going silently to the wait after the run, whether the tutor reads it before
  // the run, during it or after it.
  again.type("m\" 3))");
  ASSERT_TRUE(again.wait_until(
      [&] { return again.find_text("(animal cat \"Tom\" 3)").has_value(); }, e2e::kWalkPatience))
      << "ENTER put nothing into the string " << again.screen_text();
  ASSERT_TRUE(again.wait_for_text("This ) is one too many: the answer is", e2e::kWalkPatience))
      << again.screen_text();
  again.escape();
  ASSERT_TRUE(again.wait_for_text("YOUR ANSWER RAN", e2e::kWalkPatience)) << again.screen_text();
  again.ctrl('c');
  again.wait_exit(e2e::kWalkPatience);
}

// A held text longer than the window on 80x25 shows its first window of lines, and the arrow
// says there is more. The first ENTER shows the rest, down to its closing line, and the answer
// window opens only at the second, with the end of the text, the task, in sight
// (what-the-planner-has: a program of 17 lines, then the task).
TEST(EditingTraps, ALongTextIsShownWholeBeforeTheAnswer) {
  if (!course().read.findings.empty()) GTEST_SKIP() << "the course has findings";
  const Problem* planner = problem_named("what-the-planner-has");
  ASSERT_NE(planner, nullptr);
  const fs::path dir = fs::temp_directory_path() / ("dorva-long-" + std::to_string(::getpid()));
  e2e::MistakeRun run(*planner, course().files, dir, DORVAZUN);
  harness::Terminal term(run.launch());
  std::string why;
  ASSERT_TRUE(run.log_in(term, why)) << why;
  const std::string task = "Type the have facts in the order they are asserted.";
  ASSERT_TRUE(term.wait_for_frame("PREDICT : WHAT THE PLANNER HAS", e2e::kWalkPatience))
      << term.screen_text();
  EXPECT_FALSE(term.find_text(task)) << "the text fits the window: " << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("Press ENTER to start.", e2e::kWalkPatience))
      << term.screen_text();
  EXPECT_TRUE(term.find_text(task)) << term.screen_text();
  EXPECT_FALSE(term.find_text("╠")) << "the answer window opened unread " << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("╠", e2e::kWalkPatience)) << term.screen_text();
  EXPECT_TRUE(term.find_text(task)) << term.screen_text();
  term.ctrl('c');
  term.wait_exit(e2e::kWalkPatience);
}

std::string lesson_name(const testing::TestParamInfo<int>& param) {
  return "Lesson" + std::to_string(param.param);
}

INSTANTIATE_TEST_SUITE_P(Course, Diagnoses, testing::ValuesIn(lessons()), lesson_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Diagnoses);

}  // namespace
}  // namespace dorva
