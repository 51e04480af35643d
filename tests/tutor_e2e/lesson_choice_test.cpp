// The choice of a lesson, end to end: the lesson menu opens on the lesson offered, a finished
// lesson can be reviewed without changing the record of what is done (also by a student who
// finished the course), an extra problem for a weakness waits for the end of the lesson being
// worked, and the boxes that end a lesson or the course are not drawn over "<< PLEASE WAIT >>".
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

using LessonChoice = e2e::TutorSession;
using e2e::kLessonOneDone;
using harness::Key;

constexpr std::string_view kMenuTitle =
    "CAUTION -- LOADING A LESSON OUT OF SEQUENCE IS NOT RECOMMENDED.";
constexpr std::string_view kLessonOne = "LESSON 1  : JUST THE FACTS";
constexpr std::string_view kLessonTwo = "LESSON 2  : FOLLOWING THE RULES";
// The first texts of the sample lessons' required problems and of lesson 1's extra problem.
constexpr std::string_view kLessonOneText = "LESSON 1 : JUST THE FACTS";
constexpr std::string_view kLessonTwoText = "LESSON 2 : FOLLOWING THE RULES";
constexpr std::string_view kExtraProblemText = "The fields of a fact keep their places";

// Both sample lessons done: the course is finished.
const std::vector<std::string> kCourseDone = {
    "(current-lesson 2)",
    "(current-problem 3)",
    "(problem-description extra 2 template-develop-relation)",
    "(problem-description extra 4 variables-in-rules)",
    "(problems-required 1)",
    "(problems-required 2)",
};

// The background of the menu row that holds `item`.
int item_background(const harness::Terminal& term, std::string_view item) {
  const auto at = term.find_text(item);
  return at ? term.cell(at->first, at->second).bg : -2;
}

// The lesson menu is open with `item` highlighted (and the other sample lesson not).
void expect_menu_on(harness::Terminal& term, std::string_view item, std::string_view other) {
  ASSERT_TRUE(term.wait_for_text(kMenuTitle)) << term.screen_text();
  ASSERT_TRUE(term.wait_for_frame(item));
  EXPECT_NE(item_background(term, item), item_background(term, other))
      << item << " is not highlighted\n"
      << term.screen_text();
}

// Lesson 2's required problem, from its first text to the question after it.
void answer_lesson_two(harness::Terminal& term) {
  ASSERT_TRUE(term.wait_for_text(kLessonTwoText)) << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("the two patterns of a rule"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("(defrule dog-owner"));
  term.type("(animal dog ?name) (owner ?name ?)");
  ASSERT_TRUE(e2e::reach_continue_question(term))
      << term.screen_text();
}

TEST_F(LessonChoice, TheMenuOpensOnTheLessonOffered) {
  write_model("jones.dat", kLessonOneDone);
  harness::Terminal term(launch());
  restart_into_lesson_two(term, "jones");
  term.key(Key::kDown);
  term.enter();  // NO: the menu, on lesson 2
  expect_menu_on(term, kLessonTwo, kLessonOne);
  term.enter();
  ASSERT_TRUE(term.wait_for_text(kLessonTwoText)) << term.screen_text();
  term.ctrl('c');
  expect_end(term, 1);
}

// A finished lesson chosen from the menu is offered for review; its problems come again with
// their texts, and the model keeps its record: lesson 1 done, lesson 2 still to do.
TEST_F(LessonChoice, AFinishedLessonCanBeReviewed) {
  write_model("jones.dat", kLessonOneDone);
  harness::Terminal term(launch());
  log_in(term, "jones");
  restart_into_menu(term);
  // Lesson 1 is finished: the menu opens on the lesson to go on with.
  expect_menu_on(term, kLessonTwo, kLessonOne);
  term.key(Key::kUp);
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LESSON 1 HAS BEEN COMPLETED -- REVIEW IT?"))
      << term.screen_text();
  term.enter();  // YES
  ASSERT_TRUE(term.wait_for_text(kLessonOneText)) << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("; a fact about a dog:")) << term.screen_text();
  answer_first_problem(term);
  term.enter();  // YES: the model is saved, the review goes on
  dismiss(term, "REVIEW OF LESSON 1 COMPLETED.");
  ASSERT_TRUE(term.wait_for_text("LOADING LESSON 2 -- OK?")) << term.screen_text();
  term.ctrl('c');
  expect_end(term, 1);
  std::vector<std::string> saved = sorted_lines(dir_ / "jones.dat");
  std::vector<std::string> kept = kLessonOneDone;
  std::erase(kept, "(current-problem 1)");
  std::erase(saved, "(current-problem 1)");
  EXPECT_EQ(saved, kept) << "only the problem last worked may change";
}

// A student who finished the course is congratulated and may then review any lesson; the
// boxes that end the lesson and the course show on a system window without "PLEASE WAIT".
TEST_F(LessonChoice, TheEndOfTheCourseLeadsToAReview) {
  write_model("jones.dat",
              {"(current-lesson 2)", "(current-problem 1)", "(problems-required 1)",
               "(problems-required 2 3)", "(problem-description required 3 none)"});
  harness::Terminal term(launch());
  restart(term, "jones");
  answer_lesson_two(term);
  term.enter();  // YES
  ASSERT_TRUE(term.wait_for_frame("LESSON 2 HAS BEEN COMPLETED.")) << term.screen_text();
  EXPECT_FALSE(term.find_text("PLEASE WAIT")) << term.screen_text();
  term.escape();
  ASSERT_TRUE(term.wait_for_frame("CONGRATULATIONS -- YOU ARE FINISHED")) << term.screen_text();
  EXPECT_FALSE(term.find_text("PLEASE WAIT")) << term.screen_text();
  term.escape();
  ASSERT_TRUE(term.wait_for_text("WOULD YOU LIKE TO REVIEW A LESSON?")) << term.screen_text();
  term.key(Key::kDown);
  term.enter();  // NO: the tutor ends
  expect_end(term, 0);
}

TEST_F(LessonChoice, AStudentWhoFinishedTheCourseReviewsALesson) {
  write_model("jones.dat", kCourseDone);
  harness::Terminal term(launch());
  restart(term, "jones");
  dismiss(term, "LESSON 2 HAS BEEN COMPLETED.");
  dismiss(term, "CONGRATULATIONS -- YOU ARE FINISHED");
  ASSERT_TRUE(term.wait_for_text("WOULD YOU LIKE TO REVIEW A LESSON?")) << term.screen_text();
  term.enter();  // YES
  expect_menu_on(term, kLessonTwo, kLessonOne);
  term.key(Key::kUp);
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LESSON 1 HAS BEEN COMPLETED -- REVIEW IT?"))
      << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text(kLessonOneText)) << term.screen_text();
  term.ctrl('c');
  expect_end(term, 1);
  EXPECT_EQ(sorted_lines(dir_ / "jones.dat"), kCourseDone);
}

// A weakness of lesson 1 counted three times does not take a student who
// chose lesson 2 out of it: its extra problem comes as review once lesson 2 is done.
TEST_F(LessonChoice, AnExtraProblemWaitsForTheEndOfTheLessonBeingWorked) {
  std::vector<std::string> model = kLessonOneDone;
  model.push_back("(student-weakness template-develop-relation 3)");
  write_model("jones.dat", model);
  harness::Terminal term(launch());
  log_in(term, "jones");
  restart_into_menu(term);
  expect_menu_on(term, kLessonTwo, kLessonOne);
  term.enter();  // lesson 2
  answer_lesson_two(term);
  EXPECT_FALSE(term.find_text(kExtraProblemText));
  term.enter();  // YES: the extra problem, before lesson 2 is declared done
  ASSERT_TRUE(term.wait_for_text(kExtraProblemText)) << term.screen_text();
  EXPECT_FALSE(term.find_text("LESSON 2 HAS BEEN COMPLETED."));
  term.ctrl('c');
  expect_end(term, 1);
}

}  // namespace
}  // namespace dorva
