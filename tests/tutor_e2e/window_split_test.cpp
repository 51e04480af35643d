// The split between the system and the user window as the student's terminal changes size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/harness/harness.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;

class WindowSplit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dorva-split-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& entry : fs::directory_iterator(fs::path(DORVA_SOURCE_DIR) / "lessons")) {
      fs::copy_file(entry.path(), dir_ / entry.path().filename());
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// The row of the frame line between the two windows, or -1.
int separator_row(const harness::Terminal& term) {
  auto at = term.find_text("╠═");
  return at ? at->first : -1;
}

// A window dragged taller one line at a time and back again: every step redraws at the new
// size, and at the old size the lesson's split is the one it set, not one worn down by the
// rounding of each step.
TEST_F(WindowSplit, DraggingTheTerminalTallerAndBackKeepsTheSplit) {
  harness::Launch l;
  l.argv = {DORVAZUN};
  l.cwd = dir_.string();
  harness::Terminal term(l);
  ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
  term.type("smith");
  term.enter();
  ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LOADING LESSON 1 -- OK?"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LESSON 1 : JUST THE FACTS"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("; a fact about a dog:"));
  const int before = separator_row(term);
  ASSERT_GT(before, 0) << term.screen_text();

  for (int rows : {26, 27, 28, 29, 30, 29, 28, 27, 26, 25}) {
    term.resize(rows, 80);
    ASSERT_TRUE(term.wait_until([&] { return term.find_text("╚═") &&
                                             term.find_text("╚═")->first == rows - 1; }))
        << rows << " rows\n" << term.screen_text();
    term.settle();
  }
  EXPECT_EQ(separator_row(term), before) << term.screen_text();
  EXPECT_TRUE(term.find_text("; a fact about a dog:")) << term.screen_text();

  term.alt('q');
  EXPECT_EQ(term.wait_exit(std::chrono::milliseconds(10000)), 1);
}

}  // namespace
}  // namespace dorva
