// Every problem of the course can be solved in the real tutor.
//
// The lesson sources of lessons/ are read with dorva-lesson's own code; each problem is given to
// build/dorvazun on an 80x25 pseudo-terminal (a student model whose next problem it is), which is
// then typed what a student would type: the author's answer with every foreseen error, whose
// advice must appear, and, where the problem allows one, another legal form of the answer. The
// problem must end, and the model file must count it done. (A new student through the whole
// course in one run: tests/tutor_e2e/whole_course_test.cpp.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/course_walk.h"
#include "tools/lesson/lesson_course.h"
#include "tools/lesson/lesson_output.h"
#include "tools/lesson/lesson_walk.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using tools::Problem;
using tools::Walk;

using e2e::kWalkPatience;
using e2e::message_box;

const e2e::BuiltCourse& course() { return e2e::built_course(LESSON_SOURCES); }

struct Case {
  const Problem* problem = nullptr;
  bool other_form = false;
};

std::vector<Case> cases(bool other_form) {
  std::vector<Case> out;
  if (!course().read.findings.empty()) return out;
  for (const Problem* p : course().read.course.problems()) {
    if (!other_form || tools::other_walk(*p)) out.push_back({p, other_form});
  }
  return out;
}

std::string case_name(const testing::TestParamInfo<Case>& info) {
  const Problem& p = *info.param.problem;
  std::string name = "L" + std::to_string(p.lesson) + "_P" + std::to_string(p.number) + "_";
  for (char c : p.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

TEST(Course, ReadsWithoutFindings) {
  std::string all;
  for (const std::string& f : course().read.findings) all += f + "\n";
  EXPECT_TRUE(course().read.findings.empty()) << all;
  EXPECT_FALSE(course().read.course.problems().empty());
}

// A weakness counted three times brings the extra problem that trains it: every word the
// tutor's rules or a foreseen error of the course can record has exactly one, in the lesson of
// the first error that records it or earlier (so a student is never sent ahead of his lessons).
TEST(Course, EveryWeaknessItRecordsHasOneExtraProblem) {
  std::map<std::string, int> first_recorded;  // word -> lesson of its first foreseen error
  for (const std::string& word : tools::rule_weaknesses()) first_recorded[word] = 99;
  std::map<std::string, std::vector<const Problem*>> trained;
  for (const Problem* p : course().read.course.problems()) {
    for (const tools::Foreseen& e : p->errors) {
      if (e.weakness == "none") continue;
      auto [at, added] = first_recorded.emplace(e.weakness, p->lesson);
      if (!added) at->second = std::min(at->second, p->lesson);
    }
    if (p->extra) trained[p->weakness].push_back(p);
  }
  for (const auto& [word, lesson] : first_recorded) {
    const auto problems = trained.find(word);
    if (problems == trained.end()) {
      ADD_FAILURE() << "no extra problem trains " << word;
      continue;
    }
    EXPECT_EQ(problems->second.size(), 1u) << word << " is trained by more than one problem";
    for (const Problem* p : problems->second) {
      EXPECT_LE(p->lesson, lesson) << word << " is first recorded in lesson " << lesson
                                   << ", but trained by " << p->name << " of lesson " << p->lesson;
    }
  }
}

// Every lesson asks for understanding: a required predict problem, a required debug problem from
// lesson 2 on, and a compose problem as its last required one.
TEST(Course, EveryLessonHasTheKindsOfProblem) {
  for (const tools::Lesson& lesson : course().read.course.lessons) {
    std::map<std::string, int> kinds;
    const Problem* last = nullptr;
    for (const Problem& p : lesson.problems) {
      if (p.extra) continue;
      ++kinds[p.kind];
      last = &p;
    }
    EXPECT_GE(kinds["predict"], 1) << "lesson " << lesson.number << " has no predict problem";
    if (lesson.number >= 2) {
      EXPECT_GE(kinds["debug"], 1) << "lesson " << lesson.number << " has no debug problem";
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->kind, "compose") << "lesson " << lesson.number << " ends with " << last->name;
  }
}

class Solvability : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("dorva-solvable-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    // A student whose next problem this is.
    e2e::write_problem_folder(dir_, *GetParam().problem, course().files);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_P(Solvability, TheTutorTakesTheAnswer) {
  const Problem& p = *GetParam().problem;
  const Walk walk = GetParam().other_form ? *tools::other_walk(p) : tools::author_walk(p);
  harness::Launch launch;
  launch.argv = {DORVAZUN};
  launch.cwd = dir_.string();
  harness::Terminal term(launch);
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.wait_for_text("Please enter your last name.", kWalkPatience))
      << term.screen_text();
  term.type("walker");
  term.enter();
  // The whole menu, down to its last line: a key pressed while it is still being drawn would
  // let the wait below see no box before the rest of it appears.
  ASSERT_TRUE(term.wait_until(
      [&] {
        return term.find_text("RESTARTING FROM PREVIOUS TERMINATION POINT -- OK?") &&
               message_box(term);
      },
      kWalkPatience))
      << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_until([&] { return !message_box(term); }, kWalkPatience))
      << term.screen_text();
  e2e::drive(term, walk);
  if (HasFatalFailure()) return;
  term.key(harness::Key::kDown);
  term.enter();  // NO: the model is saved and the tutor ends
  ASSERT_EQ(term.wait_exit(kWalkPatience), 0) << term.screen_text();
  std::ifstream model(dir_ / "walker.dat");
  std::vector<std::string> lines;
  for (std::string line; std::getline(model, line);) lines.push_back(line);
  const std::string done = "(problems-required " + std::to_string(p.lesson) + ")";
  EXPECT_NE(std::find(lines.begin(), lines.end(), done), lines.end())
      << "the model does not count " << p.name << " done";
}

INSTANTIATE_TEST_SUITE_P(AuthorsAnswer, Solvability, testing::ValuesIn(cases(false)), case_name);
INSTANTIATE_TEST_SUITE_P(OtherForm, Solvability, testing::ValuesIn(cases(true)), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Solvability);

}  // namespace
}  // namespace dorva
