// A course of two rules built for the test with dorva-lesson, end to end. How a typed answer is
// laid out in the user window: the blank or ENTER a student types where the tutor has itself
// ended the token and the line (after ")", "=>") adds no indentation, and the rule's closing ")"
// typed at the end of the last action stays there, also when the lesson source writes it on a
// line of its own (as it must when the actions may come in any order). And the texts whose
// author wrote no closing line say what to press all the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

constexpr std::string_view kIntroduction =
    "introduction\n"
    "  WELCOME TO THE DORVA INTELLIGENT TUTOR\n"
    "\n"
    "  Press ENTER to go on.\n";

constexpr std::string_view kLesson =
    "lesson 1: JUST THE FACTS\n"
    "window 10\n"
    "\n"
    "problem own-line\n"
    "  text hold\n"
    "    Type the rule both.\n"
    "  answer\n"
    "    (defrule both\n"
    "      (a)\n"
    "      =>\n"
    "      (printout t \"b\" crlf)    [any order]\n"
    "      (assert (c))               [any order]\n"
    "    )\n"
    "  text prompt\n"
    "    Well done.\n"
    "  run\n"
    "    (a)\n"
    "    @prints\n"
    "      b\n"
    "\n"
    "problem same-line\n"
    "  text hold\n"
    "    Type the rule one. Press ENTER to start typing.\n"
    "  answer\n"
    "    (defrule one\n"
    "      (a)\n"
    "      =>\n"
    "      (assert (b)))\n"
    "  run\n"
    "    (a)\n"
    "    @leaves\n"
    "      (b)\n";

class BuiltCourse : public e2e::TutorSession {
 protected:
  void SetUp() override {
    e2e::TutorSession::SetUp();
    // The sample lessons' problem files go: this course has two problems.
    for (int n = 1; n <= 4; ++n) {
      e2e::fs::remove(dir_ / ("prb" + std::to_string(n) + ".dat"));
      e2e::fs::remove(dir_ / ("prb" + std::to_string(n) + ".txt"));
    }
    std::ofstream(dir_ / "00.lesson") << kIntroduction;
    std::ofstream(dir_ / "01.lesson") << kLesson;
    const std::string command = std::string(DORVA_BINARY_DIR) + "/dorva-lesson build -o \"" +
                                dir_.string() + "\" \"" + (dir_ / "00.lesson").string() +
                                "\" \"" + (dir_ / "01.lesson").string() + "\" >\"" +
                                (dir_ / "build.log").string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << std::ifstream(dir_ / "build.log").rdbuf();
  }

  // From the name box to the first problem's text.
  static void reach_first_problem(harness::Terminal& term) {
    log_in(term, "smith");
    ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR"))
        << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_for_text("LOADING LESSON 1 -- OK?"));
    term.enter();
    ASSERT_TRUE(term.wait_for_text("Type the rule both.")) << term.screen_text();
  }

  // The answer window is open: the rule typed as a student does, ENTER after every line, the
  // closing ")" right after the last action; then the prompt text, if the problem has one.
  static void type_rule(harness::Terminal& term, std::string_view name, std::string_view actions,
                        bool prompt) {
    term.type("(defrule ");
    term.type(name);
    term.enter();
    term.type("(a)");
    term.enter();
    term.type("=>");
    term.enter();
    term.type(actions);
    if (prompt) {
      ASSERT_TRUE(term.wait_for_text("Well done.")) << term.screen_text();
      term.enter();
    }
    ASSERT_TRUE(e2e::reach_continue_question(term))
        << term.screen_text();
    ASSERT_TRUE(term.wait_idle());
  }

  // Every line of the answer two columns in from the rule's first, and the closing ")" at the
  // end of the last action.
  static void expect_layout(harness::Terminal& term, std::string_view first,
                            std::string_view last_action) {
    const auto rule = term.find_text(first);
    ASSERT_TRUE(rule) << term.screen_text();
    const int margin = rule->second;
    int row = rule->first;
    for (std::string_view line : {std::string_view("(a)"), std::string_view("=>")}) {
      ++row;
      EXPECT_EQ(term.text_at(row, margin, static_cast<int>(line.size()) + 2),
                "  " + std::string(line))
          << "line " << row << "\n"
          << term.screen_text();
    }
    const auto end = term.find_text(last_action);
    ASSERT_TRUE(end) << term.screen_text();
    EXPECT_EQ(end->second, margin + 2) << term.screen_text();
    EXPECT_EQ(term.row_text(end->first + 1).find(')'), std::string::npos)
        << "a ) on a line of its own\n"
        << term.screen_text();
  }
};

TEST_F(BuiltCourse, TheSameKeysGiveTheSameLayout) {
  harness::Terminal term(launch());
  ASSERT_NO_FATAL_FAILURE(reach_first_problem(term));
  term.enter();
  ASSERT_NO_FATAL_FAILURE(
      type_rule(term, "both", "(printout t \"b\" crlf)\r(assert (c)))", true));
  ASSERT_NO_FATAL_FAILURE(expect_layout(term, "(defrule both", "(assert (c)))"));
  term.enter();  // YES
  ASSERT_TRUE(term.wait_for_text("Type the rule one.")) << term.screen_text();
  term.enter();
  ASSERT_NO_FATAL_FAILURE(type_rule(term, "one", "(assert (b)))", false));
  ASSERT_NO_FATAL_FAILURE(expect_layout(term, "(defrule one", "(assert (b)))"));
  term.ctrl('c');
  expect_end(term, 1);
}

// The first problem's text and its prompt text have no closing line in the source: the tutor
// shows one where it waits, two lines below the text's last.
TEST_F(BuiltCourse, TextsWithoutAClosingLineSayWhatToPress) {
  harness::Terminal term(launch());
  ASSERT_NO_FATAL_FAILURE(reach_first_problem(term));
  const auto text = term.find_text("Type the rule both.");
  ASSERT_TRUE(term.wait_for_text("Press ENTER to start typing.")) << term.screen_text();
  EXPECT_EQ(term.find_text("Press ENTER to start typing."),
            std::make_optional(std::make_pair(text->first + 2, text->second)));
  term.enter();
  term.type("(defrule both\r(a)\r=>\r(printout t \"b\" crlf)\r(assert (c)))");
  ASSERT_TRUE(term.wait_for_text("Well done.")) << term.screen_text();
  const auto prompt = term.find_text("Well done.");
  ASSERT_TRUE(term.wait_for_text("Press ENTER to go on.")) << term.screen_text();
  EXPECT_EQ(term.find_text("Press ENTER to go on."),
            std::make_optional(std::make_pair(prompt->first + 2, prompt->second)));
  term.enter();
  ASSERT_TRUE(e2e::reach_continue_question(term))
      << term.screen_text();
  term.ctrl('c');
  expect_end(term, 1);
}

}  // namespace
}  // namespace dorva
