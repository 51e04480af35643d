// A new student goes through the whole course in one go: from the name box through every
// required problem of every lesson, in the order the tutor offers them, to the congratulations.
//
// The course is read from lessons/*.lesson with dorva-lesson's own code, so the test follows it
// as it grows; the tutor runs on the lesson files the build made of them. The student types only
// right tokens: he records no weakness, so no extra problem may come on the way. Half way he
// stops twice, at the end of a lesson and after the first problem of the next: each time the
// model file must hold exactly his progress, and the tutor, started again under the same name,
// must go on where he stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/course_walk.h"
#include "tests/tutor_e2e/tutor_fixture.h"
#include "tools/lesson/lesson_course.h"
#include "tools/lesson/lesson_walk.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using e2e::kWalkPatience;
using e2e::message_box;
using tools::Lesson;
using tools::Problem;

constexpr std::string_view kStudent = "learner";
constexpr std::string_view kContinue = "PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?";

const e2e::LoadedCourse& course() {
  static const auto* loaded = new e2e::LoadedCourse(e2e::load_lesson_sources(LESSON_SOURCES));
  return *loaded;
}

std::vector<const Problem*> required(const Lesson& lesson) {
  std::vector<const Problem*> out;
  for (const Problem& p : lesson.problems) {
    if (!p.extra) out.push_back(&p);
  }
  return out;
}

tools::Walk right_answer(const Problem& p) {
  return tools::author_walk(p, tools::ForeseenErrors::kLeftOut);
}

// The line by which a problem is known on the screen: the first its walk waits for.
const std::string& opening(const Problem& p) {
  static std::map<int, std::string> lines;
  auto [at, added] = lines.try_emplace(p.number);
  if (added) {
    const tools::Walk walk = right_answer(p);
    if (!walk.steps.empty() && walk.steps.front().kind == tools::WalkStep::kWaitForText) {
      at->second = walk.steps.front().text;
    }
  }
  return at->second;
}

std::string named(const Problem& p) {
  return std::string(p.extra ? "the extra problem " : "the problem ") + p.name + " of lesson " +
         std::to_string(p.lesson);
}

// The student's progress as the model file must record it.
struct Progress {
  int lesson = 0;
  int problem = 0;
  std::set<int> done;

  void finish(const Problem& p) {
    lesson = p.lesson;
    problem = p.number;
    done.insert(p.number);
  }

  // The model file's lines, sorted: the catalogue without the problems done, each lesson's
  // required problems left in their order, and no weakness.
  std::vector<std::string> model() const {
    std::vector<std::string> lines = {"(current-lesson " + std::to_string(lesson) + ")",
                                      "(current-problem " + std::to_string(problem) + ")"};
    for (const Lesson& l : course().course.lessons) {
      std::string left = "(problems-required " + std::to_string(l.number);
      for (const Problem* p : required(l)) {
        if (!done.count(p->number)) left += " " + std::to_string(p->number);
      }
      lines.push_back(left + ")");
      for (const Problem& p : l.problems) {
        if (done.count(p.number)) continue;
        lines.push_back("(problem-description " + std::string(p.extra ? "extra " : "required ") +
                        std::to_string(p.number) + " " + p.weakness + ")");
      }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

class WholeCourse : public e2e::TutorSession {
 protected:
  std::vector<std::string> saved_model() const {
    return sorted_lines(dir_ / (std::string(kStudent) + ".dat"));
  }

  // The problems the tutor could offer next: every one not yet done.
  std::vector<const Problem*> open_problems() const {
    std::vector<const Problem*> out;
    for (const Problem* p : course().course.problems()) {
      if (!progress_.done.count(p->number)) out.push_back(p);
    }
    return out;
  }

  // Any other open problem that shows its opening line instead of `expected`.
  const Problem* offered_instead(const harness::Terminal& term, const Problem* expected) const {
    for (const Problem* p : open_problems()) {
      if (p == expected || opening(*p).empty()) continue;
      if (expected && opening(*p) == opening(*expected)) continue;
      if (term.find_text(opening(*p))) return p;
    }
    return nullptr;
  }

  // The tutor offers `expected`, and no other problem: least of all an extra one.
  void expect_offered(harness::Terminal& term, const Problem& expected) const {
    ASSERT_FALSE(opening(expected).empty()) << named(expected) << " shows no text first";
    ASSERT_TRUE(term.wait_until(
        [&] {
          return term.find_text(opening(expected)) || offered_instead(term, &expected) ||
                 message_box(term);
        },
        kWalkPatience))
        << named(expected) << " does not come\n"
        << term.screen_text();
    ASSERT_TRUE(term.wait_idle(kWalkPatience)) << term.screen_text();
    const Problem* other = offered_instead(term, &expected);
    ASSERT_TRUE(other == nullptr) << named(*other) << " comes instead of " << named(expected)
                                  << ", though the student has typed no wrong token\n"
                                  << term.screen_text();
    ASSERT_TRUE(term.find_text(opening(expected)))
        << "a message instead of " << named(expected) << "\n"
        << term.screen_text();
  }

  // After the last required problem of `lesson` the tutor declares it completed, with no extra
  // problem first.
  void expect_lesson_completed(harness::Terminal& term, int lesson) const {
    const std::string completed = "LESSON " + std::to_string(lesson) + " HAS BEEN COMPLETED.";
    ASSERT_TRUE(term.wait_until([&] { return message_box(term) || offered_instead(term, nullptr); },
                                kWalkPatience))
        << "lesson " << lesson << " does not end\n"
        << term.screen_text();
    ASSERT_TRUE(term.wait_idle(kWalkPatience)) << term.screen_text();
    const Problem* other = offered_instead(term, nullptr);
    ASSERT_TRUE(other == nullptr) << named(*other) << " comes after the last required problem,"
                                  << " though the student has typed no wrong token\n"
                                  << term.screen_text();
    ASSERT_TRUE(term.find_text(completed)) << term.screen_text();
    term.escape();
    ASSERT_TRUE(term.wait_until([&] { return !term.find_text(completed); }, kWalkPatience))
        << term.screen_text();
  }

  // YES to a question: the box closes.
  static void yes(harness::Terminal& term, std::string_view question) {
    ASSERT_TRUE(term.wait_for_text(question, kWalkPatience)) << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_until([&] { return !term.find_text(question); }, kWalkPatience))
        << term.screen_text();
  }

  // YES to the question after a problem: the screen is cleared for the next one.
  static void go_on(harness::Terminal& term) {
    ASSERT_NO_FATAL_FAILURE(yes(term, kContinue));
    ASSERT_TRUE(term.wait_until([&] { return !term.find_text("╠"); }, kWalkPatience))
        << term.screen_text();
  }

  std::unique_ptr<harness::Terminal> start() const {
    auto term = std::make_unique<harness::Terminal>(launch());
    EXPECT_TRUE(term->started()) << term->error();
    return term;
  }

  Progress progress_;
};

TEST_F(WholeCourse, ANewStudentWorksEveryLessonInOrderToTheCongratulations) {
  std::string findings;
  for (const std::string& f : course().findings) findings += f + "\n";
  ASSERT_TRUE(course().findings.empty()) << findings;
  const std::vector<Lesson>& lessons = course().course.lessons;
  ASSERT_FALSE(lessons.empty());
  ASSERT_TRUE(course().course.introduction);
  // The stops: at the end of the lesson before the middle one, and in the middle one.
  const std::size_t middle = lessons.size() / 2;
  std::set<const Problem*> stops = {required(lessons[middle]).front()};
  if (middle > 0) stops.insert(required(lessons[middle - 1]).back());
  const std::vector<std::string> untouched = progress_.model();
  EXPECT_EQ(untouched, sorted_lines(lesson_dir() / "new-student.dat"))
      << "the built lessons are not the course of the sources";

  std::unique_ptr<harness::Terminal> term = start();
  ASSERT_NO_FATAL_FAILURE(log_in(*term, kStudent));
  std::string welcome;
  std::string what_to_press;
  for (const std::string& line : course().course.introduction->lines) {
    const std::string text(tools::trim(line));
    if (text.empty()) continue;
    if (welcome.empty()) welcome = text;
    what_to_press = text;
  }
  ASSERT_TRUE(term->wait_for_text(welcome, kWalkPatience)) << term->screen_text();
  // The whole introduction is in sight, down to what to press, without scrolling.
  ASSERT_TRUE(term->wait_for_text(what_to_press, kWalkPatience)) << term->screen_text();
  term->enter();

  for (std::size_t l = 0; l < lessons.size(); ++l) {
    if (l > 0) {
      ASSERT_NO_FATAL_FAILURE(expect_lesson_completed(*term, lessons[l - 1].number));
    }
    const std::string offer = "LOADING LESSON " + std::to_string(lessons[l].number) + " -- OK?";
    ASSERT_NO_FATAL_FAILURE(yes(*term, offer));
    for (const Problem* p : required(lessons[l])) {
      ASSERT_NO_FATAL_FAILURE(expect_offered(*term, *p));
      ASSERT_NO_FATAL_FAILURE(e2e::drive(*term, right_answer(*p)));
      progress_.finish(*p);
      if (!stops.count(p)) {
        ASSERT_NO_FATAL_FAILURE(go_on(*term));
        continue;
      }
      term->key(harness::Key::kDown);
      term->enter();  // NO: the progress is saved and the tutor ends
      ASSERT_NO_FATAL_FAILURE(expect_end(*term, 0));
      ASSERT_EQ(saved_model(), progress_.model()) << "stopped after " << named(*p);
      term = start();
      ASSERT_NO_FATAL_FAILURE(log_in(*term, kStudent));
      // On from the next problem.
      ASSERT_NO_FATAL_FAILURE(yes(*term, "RESTARTING FROM PREVIOUS TERMINATION POINT -- OK?"));
    }
  }
  ASSERT_NO_FATAL_FAILURE(expect_lesson_completed(*term, lessons.back().number));
  ASSERT_TRUE(term->wait_for_text("CONGRATULATIONS -- YOU ARE FINISHED", kWalkPatience))
      << term->screen_text();
  term->escape();
  // A lesson may still be reviewed; NO ends the tutor.
  ASSERT_TRUE(term->wait_for_text("WOULD YOU LIKE TO REVIEW A LESSON?")) << term->screen_text();
  term->key(harness::Key::kDown);
  term->enter();
  ASSERT_NO_FATAL_FAILURE(expect_end(*term, 0));
  // Everything required is done; only the extra problems are left in the catalogue.
  EXPECT_EQ(saved_model(), progress_.model());
}

}  // namespace
}  // namespace dorva
