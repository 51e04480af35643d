// Every problem of the course can be solved in the real tutor.
//
// The lesson sources of lessons/ are read with dorva-lesson's own code; each problem is given to
// build/dorvazun on an 80x25 pseudo-terminal (a student model whose next problem it is), which is
// then typed what a student would type: the author's answer with every foreseen error, whose
// advice must appear, and, where the problem allows one, another legal form of the answer. The
// problem must end, and the model file must count it done. One more case takes a new student
// through the whole course in one run, with a stop and a restart half way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tools/lesson_course.h"
#include "tools/lesson_output.h"
#include "tools/lesson_walk.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using tools::Problem;
using tools::Walk;
using tools::WalkStep;

// Long enough for a loaded machine; every wait also ends at once on a message box it does not
// expect.
constexpr milliseconds kPatience(20000);

struct LoadedCourse {
  tools::Course course;
  std::vector<std::string> findings;
  std::vector<tools::OutputFile> files;
};

const LoadedCourse& course() {
  static const LoadedCourse* loaded = [] {
    auto* c = new LoadedCourse;
    std::vector<std::string> sources;
    for (const auto& entry : fs::directory_iterator(LESSON_SOURCES)) {
      if (entry.path().extension() == ".lesson") sources.push_back(entry.path().string());
    }
    std::sort(sources.begin(), sources.end());
    tools::Diagnostics diagnostics;
    tools::CourseOptions options;
    options.run_examples = false;  // the build runs them
    c->course = tools::load_course(sources, options, diagnostics);
    c->findings = diagnostics.lines();
    if (c->findings.empty()) c->files = tools::course_files(c->course);
    return c;
  }();
  return *loaded;
}

struct Case {
  const Problem* problem = nullptr;
  bool other_form = false;
};

std::vector<Case> cases(bool other_form) {
  std::vector<Case> out;
  if (!course().findings.empty()) return out;
  for (const Problem* p : course().course.problems()) {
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
  for (const std::string& f : course().findings) all += f + "\n";
  EXPECT_TRUE(course().findings.empty()) << all;
  EXPECT_FALSE(course().course.problems().empty());
}

class Solvability : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("dorva-solvable-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const Problem& p = *GetParam().problem;
    const std::string base = "prb" + std::to_string(p.number);
    for (const tools::OutputFile& f : course().files) {
      if (f.name == base + ".dat" || f.name == base + ".txt" || f.name == "new-student.dat") {
        std::ofstream(dir_ / f.name, std::ios::binary) << f.content;
      }
    }
    // A student whose next problem this is.
    const std::string lesson = std::to_string(p.lesson), number = std::to_string(p.number);
    std::ofstream(dir_ / "walker.dat")
        << "(current-lesson " << lesson << ")\n(current-problem 0)\n(problems-required " << lesson
        << " " << number << ")\n(problem-description required " << number << " none)\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

bool message_box(const harness::Terminal& term) { return term.find_text("TO CANCEL").has_value(); }

// Drives the walk; a failure names the step and shows the screen.
void drive(harness::Terminal& term, const Walk& walk) {
  for (std::size_t i = 0; i < walk.steps.size(); ++i) {
    const WalkStep& step = walk.steps[i];
    auto context = [&] {
      return "at step " + std::to_string(i + 1) + " of " + walk.description + "\n" +
             term.screen_text();
    };
    switch (step.kind) {
      case WalkStep::kWaitForText:
        ASSERT_TRUE(term.wait_until([&] { return term.find_text(step.text) || message_box(term); },
                                    kPatience))
            << "no text \"" << step.text << "\" " << context();
        ASSERT_TRUE(term.find_text(step.text))
            << "a message instead of the text \"" << step.text << "\" " << context();
        break;
      case WalkStep::kEnter:
        term.enter();
        break;
      case WalkStep::kWaitForAnswer:
        ASSERT_TRUE(term.wait_until(
            [&] { return term.find_text("╠").has_value() || message_box(term); }, kPatience))
            << "the answer window does not open " << context();
        ASSERT_FALSE(message_box(term)) << "a message before the answer " << context();
        break;
      case WalkStep::kType:
        term.type(step.text);
        break;
      case WalkStep::kMessage:
        ASSERT_TRUE(term.wait_until([&] { return message_box(term); }, kPatience))
            << "no message \"" << step.text << "\" " << context();
        ASSERT_TRUE(term.wait_until(
            [&] {
              return term.find_text(step.text) && (step.more.empty() || term.find_text(step.more));
            },
            milliseconds(2000)))
            << "another message than \"" << step.text << "\" / \"" << step.more << "\" "
            << context();
        term.escape();
        ASSERT_TRUE(term.wait_until([&] { return !term.find_text(step.text); }, kPatience))
            << "the message stays " << context();
        break;
      case WalkStep::kFinished:
        ASSERT_TRUE(term.wait_until([&] { return message_box(term); }, kPatience))
            << "the problem does not end " << context();
        ASSERT_TRUE(term.find_text("PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?"))
            << "a message instead of the end of the problem " << context();
        break;
    }
  }
}

TEST_P(Solvability, TheTutorTakesTheAnswer) {
  const Problem& p = *GetParam().problem;
  const Walk walk = GetParam().other_form ? *tools::other_walk(p) : tools::author_walk(p);
  harness::Launch launch;
  launch.argv = {DORVAZUN};
  launch.cwd = dir_.string();
  harness::Terminal term(launch);
  ASSERT_TRUE(term.started());
  ASSERT_TRUE(term.wait_for_text("Please enter your last name.", kPatience)) << term.screen_text();
  term.type("walker");
  term.enter();
  ASSERT_TRUE(term.wait_for_text("RESTARTING FROM PREVIOUS TERMINATION POINT -- OK?", kPatience))
      << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_until([&] { return !message_box(term); }, kPatience)) << term.screen_text();
  drive(term, walk);
  if (HasFatalFailure()) return;
  term.key(harness::Key::kDown);
  term.enter();  // NO: the model is saved and the tutor ends
  ASSERT_EQ(term.wait_exit(kPatience), 0) << term.screen_text();
  std::ifstream model(dir_ / "walker.dat");
  std::vector<std::string> lines;
  for (std::string line; std::getline(model, line);) lines.push_back(line);
  const std::string done = "(problems-required " + std::to_string(p.lesson) + ")";
  EXPECT_NE(std::find(lines.begin(), lines.end(), done), lines.end())
      << "the model does not count " << p.name << " done";
}

// The author's walk without its foreseen errors: what a student types who makes no mistake.
Walk without_errors(const Walk& walk) {
  Walk plain;
  plain.description = "the author's answer, in a run through the whole course";
  for (std::size_t i = 0; i < walk.steps.size(); ++i) {
    const bool wrong_token = walk.steps[i].kind == WalkStep::kType && i + 1 < walk.steps.size() &&
                             walk.steps[i + 1].kind == WalkStep::kMessage;
    if (wrong_token || walk.steps[i].kind == WalkStep::kMessage) continue;
    plain.steps.push_back(walk.steps[i]);
  }
  return plain;
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A new student goes from the name box through every required problem of every lesson, in
// order, to the end of the course; half way, after lesson 5, he stops, and the tutor started
// again goes on from the model file it saved.
TEST(Course, ANewStudentWorksThroughEveryLessonToTheEnd) {
  ASSERT_TRUE(course().findings.empty());
  struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("dorva-course-" + std::to_string(::getpid()));
    Scratch() {
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
  } scratch;
  const fs::path& dir = scratch.dir;
  for (const tools::OutputFile& f : course().files) {
    std::ofstream(dir / f.name, std::ios::binary) << f.content;
  }
  const std::vector<tools::Lesson>& lessons = course().course.lessons;
  constexpr int kStopAfter = 5;
  harness::Launch launch;
  launch.argv = {DORVAZUN};
  launch.cwd = dir.string();
  auto start = [&](harness::Terminal& term, std::string_view question) {
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.wait_for_text("Please enter your last name.", kPatience))
        << term.screen_text();
    term.type("newcomer");
    term.enter();
    ASSERT_TRUE(term.wait_for_text(question, kPatience)) << term.screen_text();
  };
  auto close_box = [&](harness::Terminal& term, std::string_view text) {
    ASSERT_TRUE(term.wait_for_text(text, kPatience)) << term.screen_text();
    term.escape();
    ASSERT_TRUE(term.wait_until([&] { return !term.find_text(text); }, kPatience))
        << term.screen_text();
  };
  auto offered = [&](harness::Terminal& term, int lesson) {
    const std::string offer = "LOADING LESSON " + std::to_string(lesson) + " -- OK?";
    ASSERT_TRUE(term.wait_for_text(offer, kPatience)) << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_until([&] { return !term.find_text(offer); }, kPatience))
        << term.screen_text();
  };
  // The lessons from `first` on, to the stop half way or to the end of the course.
  auto work_through = [&](harness::Terminal& term, std::size_t first) {
    for (std::size_t l = first; l < lessons.size(); ++l) {
      const int number = lessons[l].number;
      const Problem* last = nullptr;
      for (const Problem& p : lessons[l].problems) {
        if (!p.extra) last = &p;
      }
      for (const Problem& p : lessons[l].problems) {
        if (p.extra) continue;
        SCOPED_TRACE("lesson " + std::to_string(number) + ", problem " + p.name);
        drive(term, without_errors(tools::author_walk(p)));
        if (testing::Test::HasFatalFailure()) return;
        if (&p == last && number == kStopAfter) {
          term.key(harness::Key::kDown);
          term.enter();  // NO: the model is saved and the tutor ends
          return;
        }
        term.enter();  // YES
        ASSERT_TRUE(term.wait_until(
            [&] { return !term.find_text("PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?"); },
            kPatience))
            << term.screen_text();
      }
      close_box(term, " LESSON " + std::to_string(number) + " HAS BEEN COMPLETED.");
      if (testing::Test::HasFatalFailure()) return;
      if (l + 1 < lessons.size()) offered(term, lessons[l + 1].number);
      if (testing::Test::HasFatalFailure()) return;
    }
    close_box(term, "CONGRATULATIONS -- YOU ARE FINISHED");
  };

  // The first lesson after the stop.
  std::size_t resume = 0;
  while (resume < lessons.size() && lessons[resume].number <= kStopAfter) ++resume;
  ASSERT_LT(resume, lessons.size());
  {
    harness::Terminal term(launch);
    start(term, "WELCOME TO THE DORVA INTELLIGENT TUTOR");
    if (HasFatalFailure()) return;
    term.enter();
    offered(term, lessons.front().number);
    if (HasFatalFailure()) return;
    work_through(term, 0);
    if (HasFatalFailure()) return;
    ASSERT_EQ(term.wait_exit(kPatience), 0) << term.screen_text();
  }
  // The model file counts lessons 1 to 5 done and the rest still to do.
  const std::vector<std::string> model = lines_of(dir / "newcomer.dat");
  auto holds = [&](const std::string& line) {
    return std::find(model.begin(), model.end(), line) != model.end();
  };
  EXPECT_TRUE(holds("(current-lesson " + std::to_string(kStopAfter) + ")"));
  for (std::size_t l = 0; l < lessons.size(); ++l) {
    std::string required = "(problems-required " + std::to_string(lessons[l].number);
    if (lessons[l].number > kStopAfter) {
      for (const Problem& p : lessons[l].problems) {
        if (!p.extra) required += " " + std::to_string(p.number);
      }
    }
    EXPECT_TRUE(holds(required + ")")) << required << ")";
  }
  {
    harness::Terminal term(launch);
    start(term, "RESTARTING FROM PREVIOUS TERMINATION POINT -- OK?");
    if (HasFatalFailure()) return;
    term.enter();
    close_box(term, " LESSON " + std::to_string(kStopAfter) + " HAS BEEN COMPLETED.");
    if (HasFatalFailure()) return;
    offered(term, lessons[resume].number);
    if (HasFatalFailure()) return;
    work_through(term, resume);
    if (HasFatalFailure()) return;
    ASSERT_EQ(term.wait_exit(kPatience), 0) << term.screen_text();
  }
  const std::vector<std::string> final_model = lines_of(dir / "newcomer.dat");
  for (const tools::Lesson& lesson : lessons) {
    const std::string done = "(problems-required " + std::to_string(lesson.number) + ")";
    EXPECT_NE(std::find(final_model.begin(), final_model.end(), done), final_model.end()) << done;
  }
}

INSTANTIATE_TEST_SUITE_P(AuthorsAnswer, Solvability, testing::ValuesIn(cases(false)), case_name);
INSTANTIATE_TEST_SUITE_P(OtherForm, Solvability, testing::ValuesIn(cases(true)), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Solvability);

}  // namespace
}  // namespace dorva
