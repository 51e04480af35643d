// The fixture of the tutor's end-to-end tests: build/dorvazun in a scratch folder holding a
// copy of a built lesson set (E2E_LESSONS: the sample lessons of tests/tutor_e2e/lessons, or the
// course for the test that walks all of it), so that the student model files it writes stay out
// of the source and build trees.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/problem_end.h"

namespace dorva::e2e {

namespace fs = std::filesystem;

// A file's whole contents; empty when it cannot be read.
inline std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The model file of the sample lessons once lesson 1's required problem is done: its extra
// problems are not, lesson 2's required one is to do. Sorted: the rules write the lines in no
// order that anything depends on.
inline const std::vector<std::string> kLessonOneDone = {
    "(current-lesson 1)",
    "(current-problem 1)",
    "(problem-description extra 2 template-develop-relation)",
    "(problem-description extra 4 variables-in-rules)",
    "(problem-description required 3 none)",
    "(problems-required 1)",
    "(problems-required 2 3)",
};

class TutorSession : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = fs::temp_directory_path() /
           ("dorva-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(dir_);
    copy_lessons(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The built lessons.
  static fs::path lesson_dir() { return E2E_LESSONS; }
  static void copy_lessons(const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(lesson_dir())) {
      fs::copy_file(entry.path(), to / entry.path().filename());
    }
  }

  harness::Launch launch() const {
    harness::Launch l;
    l.argv = {DORVAZUN};
    l.cwd = dir_.string();
    return l;
  }

  // Answers the name box.
  static void log_in(harness::Terminal& term, std::string_view name) {
    ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
    term.type(name);
    term.enter();
  }

  // A returning student: from the name box to YES at the restart question.
  static void restart(harness::Terminal& term, std::string_view name) {
    log_in(term, name);
    ASSERT_TRUE(term.wait_for_text("RESTARTING FROM PREVIOUS TERMINATION POINT -- OK?"))
        << term.screen_text();
    term.enter();
  }

  // A returning student who has finished lesson 1: from the name box to the question that
  // loads lesson 2.
  static void restart_into_lesson_two(harness::Terminal& term, std::string_view name) {
    ASSERT_NO_FATAL_FAILURE(restart(term, name));
    dismiss(term, "LESSON 1 HAS BEEN COMPLETED.");
    ASSERT_TRUE(term.wait_for_text("LOADING LESSON 2 -- OK?")) << term.screen_text();
  }

  // From the restart question to the lesson menu (NO).
  static void restart_into_menu(harness::Terminal& term) {
    ASSERT_TRUE(term.wait_for_text("RESTARTING FROM PREVIOUS TERMINATION POINT -- OK?"))
        << term.screen_text();
    term.key(harness::Key::kDown);
    term.enter();
  }

  // A model file's lines, sorted: the rules write them in no order that anything depends on.
  static std::vector<std::string> sorted_lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  void write_model(const std::string& file, const std::vector<std::string>& lines) const {
    std::ofstream model(dir_ / file);
    for (const std::string& line : lines) model << line << "\n";
  }

  // From the name box to the first problem's answer window, for a new student.
  static void open_first_problem(harness::Terminal& term, std::string_view name) {
    log_in(term, name);
    first_problem_after_welcome(term);
  }

  // From the introduction a new student sees to the first problem's answer window.
  static void first_problem_after_welcome(harness::Terminal& term) {
    ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_for_text("LOADING LESSON 1 -- OK?"));
    term.enter();
    ASSERT_TRUE(term.wait_for_text("LESSON 1 : JUST THE FACTS")) << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_for_text("; a fact about a dog:")) << term.screen_text();
  }

  // Types the first problem's two facts, from its answer window to its last token.
  static void type_first_problem(harness::Terminal& term) {
    term.type("(animal dog \"Rex\")");
    ASSERT_TRUE(term.wait_for_text("Well done.")) << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_for_text("; an animal of your own:")) << term.screen_text();
    term.type("(animal cat \"Tom\")");
  }

  // Types the first problem's two facts, from its answer window to the question after it.
  static void answer_first_problem(harness::Terminal& term) {
    ASSERT_NO_FATAL_FAILURE(type_first_problem(term));
    ASSERT_TRUE(reach_continue_question(term)) << term.screen_text();
  }

  // Waits for a message box's text and closes the box.
  static void dismiss(harness::Terminal& term, std::string_view text) {
    ASSERT_TRUE(term.wait_for_text(text)) << "no box with: " << text << "\n" << term.screen_text();
    term.escape();
  }

  // The program ends with `status` and gives the terminal back.
  static void expect_end(harness::Terminal& term, int status) {
    EXPECT_EQ(term.wait_exit(std::chrono::milliseconds(10000)), status) << term.screen_text();
    expect_terminal_restored(term);
  }

  static void expect_terminal_restored(harness::Terminal& term) {
    EXPECT_FALSE(term.modes().alt_screen);
    EXPECT_FALSE(term.modes().mouse);
    EXPECT_TRUE(term.modes().cursor_visible);
  }

  fs::path dir_;
};

}  // namespace dorva::e2e
