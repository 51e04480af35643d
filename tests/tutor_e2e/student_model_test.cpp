// What the tutor keeps of a student between problems and between runs: the weakness counts
// (three of a kind bring the extra problem for it next, in the same run or after a restart),
// and not the error counts of a finished problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"
#include "tests/tutor_e2e/problem_end.h"

namespace dorva {
namespace {

using e2e::reach_continue_question;
using StudentModel = e2e::TutorSession;
using std::chrono::milliseconds;

// Closes a message box and waits until it is gone, so that the next keys reach the answer.
void close_box(harness::Terminal& term, std::string_view text) {
  ASSERT_TRUE(term.wait_for_text(text)) << "no box with: " << text << "\n" << term.screen_text();
  term.escape();
  ASSERT_TRUE(term.wait_until([&] { return !term.find_text(text); })) << term.screen_text();
}

// The relation of the first problem's fact typed in capitals: the foreseen error, which counts
// template-develop-relation once.
void wrong_relation(harness::Terminal& term) {
  term.type("Animal ");
  close_box(term, "The entry Animal should be replaced.");
}

// The rest of the first problem, from the kind of animal on, and the question after it.
void finish_first_problem(harness::Terminal& term) {
  term.type("dog \"Rex\")");
  ASSERT_TRUE(term.wait_for_text("Well done.")) << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("; an animal of your own:")) << term.screen_text();
  term.type("(animal cat \"Tom\")");
  ASSERT_TRUE(reach_continue_question(term))
      << term.screen_text();
}

// From the end of lesson 1 (its last required problem done) to the answer of lesson 2's.
void open_second_lesson(harness::Terminal& term) {
  close_box(term, "LESSON 1 HAS BEEN COMPLETED.");
  ASSERT_TRUE(term.wait_for_text("LOADING LESSON 2 -- OK?"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LESSON 2 : FOLLOWING THE RULES"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("the two patterns of a rule"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("(defrule dog-owner"));
}

constexpr std::string_view kExtraProblemText = "The fields of a fact keep their places";

TEST_F(StudentModel, AThirdErrorOfAKindBringsItsExtraProblemNextInTheSameRun) {
  harness::Terminal term(launch());
  open_first_problem(term, "smith");
  term.type("(");
  for (int i = 0; i < 3; ++i) wrong_relation(term);
  close_box(term, "The suggested response for this field is animal");
  term.type("animal ");
  finish_first_problem(term);
  term.enter();  // YES: the next problem is the extra one, before lesson 1 is declared done
  ASSERT_TRUE(term.wait_for_text(kExtraProblemText)) << term.screen_text();
  EXPECT_FALSE(term.find_text("LESSON 1 HAS BEEN COMPLETED."));
  term.ctrl('c');
  expect_end(term, 1);
}

TEST_F(StudentModel, ACountCarriedOverARestartBringsTheExtraProblemWhenItReachesThree) {
  {
    harness::Terminal term(launch());
    open_first_problem(term, "smith");
    term.type("(");
    wrong_relation(term);
    wrong_relation(term);
    term.type("animal ");
    finish_first_problem(term);
    term.key(harness::Key::kDown);
    term.enter();  // NO: the model is saved with the count
    expect_end(term, 0);
  }
  std::ifstream model(dir_ / "smith.dat");
  std::vector<std::string> lines;
  for (std::string line; std::getline(model, line);) lines.push_back(line);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "(student-weakness template-develop-relation 2)"),
            lines.end());

  harness::Terminal term(launch());
  ASSERT_NO_FATAL_FAILURE(restart(term, "smith"));
  open_second_lesson(term);
  // A word of the pattern in the wrong field: the third count of the same weakness.
  term.type("(dog ");
  close_box(term, "dog comes later in this statement");
  term.type("animal dog ?name) (owner ?name ?)");
  ASSERT_TRUE(reach_continue_question(term))
      << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text(kExtraProblemText)) << term.screen_text();
  term.ctrl('c');
  expect_end(term, 1);
}

TEST_F(StudentModel, ErrorCountsEndWithTheirProblem) {
  harness::Terminal term(launch());
  open_first_problem(term, "smith");
  // Two near misses of the kind of animal (level 1, position 2), then the problem finished.
  term.type("(animal dug ");
  close_box(term, "Did you mean dog?");
  term.type("dig ");
  close_box(term, "Did you mean dog?");
  finish_first_problem(term);
  term.enter();
  open_second_lesson(term);
  // The same place of the next problem: one error is one, not a third with a suggestion.
  term.type("(animal dxg ");
  close_box(term, "Did you mean dog?");
  term.type("dog ?name) (owner ?name ?)");
  ASSERT_TRUE(reach_continue_question(term))
      << term.screen_text();
  EXPECT_FALSE(term.find_text("The suggested response")) << term.screen_text();
  term.key(harness::Key::kDown);
  term.enter();
  expect_end(term, 0);
}

}  // namespace
}  // namespace dorva
