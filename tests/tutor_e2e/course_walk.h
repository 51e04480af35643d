// The course as the end-to-end tests walk it: the lesson sources read with dorva-lesson's own
// code, and the walks of tools/lesson_walk.h typed into the real tutor on a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tools/lesson/lesson_course.h"
#include "tools/lesson/lesson_walk.h"

namespace dorva::e2e {

// Long enough for a loaded machine; every wait also ends at once on a message box it does not
// expect.
inline constexpr std::chrono::milliseconds kWalkPatience(20000);

struct LoadedCourse {
  tools::Course course;
  std::vector<std::string> findings;  // the check's diagnostics; the course is sound when empty
};

// Every *.lesson of `dir`, in name order, as the build reads them (examples not run: the build
// runs them).
inline LoadedCourse load_lesson_sources(const std::filesystem::path& dir) {
  LoadedCourse loaded;
  std::vector<std::string> sources;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".lesson") sources.push_back(entry.path().string());
  }
  std::sort(sources.begin(), sources.end());
  tools::Diagnostics diagnostics;
  tools::CourseOptions options;
  options.run_examples = false;
  loaded.course = tools::load_course(sources, options, diagnostics);
  loaded.findings = diagnostics.lines();
  return loaded;
}

// The course of a test program read once, with the lesson files it builds to (none when the
// sources have findings). Every caller of one program names the same folder: the first call's
// is the one read.
struct BuiltCourse {
  LoadedCourse read;
  std::vector<tools::OutputFile> files;
};

inline const BuiltCourse& built_course(const std::filesystem::path& dir) {
  static const BuiltCourse* built = [&dir] {
    auto* c = new BuiltCourse{load_lesson_sources(dir), {}};
    if (c->read.findings.empty()) c->files = tools::course_files(c->read.course);
    return c;
  }();
  return *built;
}

// `dir`, made empty, as a tutor directory in which the tutor starts at `problem`: the lesson files
// it reads for that problem, the new student's model, and the model file of a student "walker"
// whose next problem it is.
inline void write_problem_folder(const std::filesystem::path& dir, const tools::Problem& problem,
                                 const std::vector<tools::OutputFile>& files) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string base = "prb" + std::to_string(problem.number);
  for (const tools::OutputFile& f : files) {
    if (f.name == base + ".dat" || f.name == base + ".txt" || f.name == base + ".run" ||
        f.name == base + ".files" || f.name == "new-student.dat") {
      std::ofstream(dir / f.name, std::ios::binary) << f.content;
    }
  }
  const std::string lesson = std::to_string(problem.lesson);
  const std::string number = std::to_string(problem.number);
  std::ofstream(dir / "walker.dat")
      << "(current-lesson " << lesson << ")\n(current-problem 0)\n(problems-required " << lesson
      << " " << number << ")\n(problem-description required " << number << " none)\n";
}

// A message box or a menu is open. (Its hint line is its last row: the rows above it are drawn
// first.)
inline bool message_box(const harness::Terminal& term) {
  return term.find_text("TO CANCEL").has_value();
}

// Drives the walk; a failure names the step and shows the screen.
inline void drive(harness::Terminal& term, const tools::Walk& walk) {
  using std::chrono::milliseconds;
  using tools::WalkStep;
  for (std::size_t i = 0; i < walk.steps.size(); ++i) {
    const WalkStep& step = walk.steps[i];
    auto context = [&] {
      return "at step " + std::to_string(i + 1) + " of " + walk.description + "\n" +
             term.screen_text();
    };
    switch (step.kind) {
      case WalkStep::kWaitForText:
        ASSERT_TRUE(term.wait_until([&] { return term.find_text(step.text) || message_box(term); },
                                    kWalkPatience))
            << "no text \"" << step.text << "\" " << context();
        // A box may still be on its way over the text: what is there is read once the tutor
        // waits for a key.
        ASSERT_TRUE(term.wait_idle(kWalkPatience)) << "the tutor does not wait " << context();
        ASSERT_TRUE(term.find_text(step.text))
            << "a message instead of the text \"" << step.text << "\" " << context();
        break;
      case WalkStep::kEnter:
        term.enter();
        break;
      case WalkStep::kWaitForAnswer:
        ASSERT_TRUE(term.wait_until(
            [&] { return term.find_text("╠").has_value() || message_box(term); }, kWalkPatience))
            << "the answer window does not open " << context();
        ASSERT_TRUE(term.wait_idle(kWalkPatience)) << "the tutor does not wait " << context();
        ASSERT_FALSE(message_box(term)) << "a message before the answer " << context();
        break;
      case WalkStep::kType:
        term.type(step.text);
        break;
      case WalkStep::kMessage:
        ASSERT_TRUE(term.wait_until([&] { return message_box(term); }, kWalkPatience))
            << "no message \"" << step.text << "\" " << context();
        ASSERT_TRUE(term.wait_idle(kWalkPatience)) << "the tutor does not wait " << context();
        ASSERT_TRUE(term.find_text(step.text) && (step.more.empty() || term.find_text(step.more)))
            << "another message than \"" << step.text << "\" / \"" << step.more << "\" "
            << context();
        term.escape();
        ASSERT_TRUE(term.wait_until([&] { return !term.find_text(step.text); }, kWalkPatience))
            << "the message stays " << context();
        break;
      case WalkStep::kFinished:
        // The answer's run first, then the question.
        ASSERT_TRUE(term.wait_for_text("YOUR ANSWER RAN", kWalkPatience))
            << "the answer does not run " << context();
        // What the student's own answer printed, as its run says.
        if (!step.text.empty()) {
          ASSERT_TRUE(term.wait_for_text(step.text, kWalkPatience))
              << "the run's report lacks \"" << step.text << "\" " << context();
        }
        term.enter();
        ASSERT_TRUE(term.wait_until([&] { return message_box(term); }, kWalkPatience))
            << "the problem does not end " << context();
        ASSERT_TRUE(term.wait_idle(kWalkPatience)) << "the tutor does not wait " << context();
        ASSERT_TRUE(term.find_text("PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?"))
            << "a message instead of the end of the problem " << context();
        break;
    }
  }
}

}  // namespace dorva::e2e
