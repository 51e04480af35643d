// The split between the system and the user window as the student's terminal changes size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;

using WindowSplit = e2e::TutorSession;

// The row of the frame line between the two windows, or -1.
int separator_row(const harness::Terminal& term) {
  auto at = term.find_text("╠═");
  return at ? at->first : -1;
}

// A window dragged taller one line at a time and back again: every step redraws at the new
// size, and at the old size the lesson's split is the one it set, not one worn down by the
// rounding of each step.
TEST_F(WindowSplit, DraggingTheTerminalTallerAndBackKeepsTheSplit) {
  harness::Terminal term(launch());
  open_first_problem(term, "smith");
  const int before = separator_row(term);
  ASSERT_GT(before, 0) << term.screen_text();

  for (int rows : {26, 27, 28, 29, 30, 29, 28, 27, 26, 25}) {
    term.resize(rows, 80);
    ASSERT_TRUE(term.wait_until([&] {
      return term.find_text("╚═") && term.find_text("╚═")->first == rows - 1;
    })) << rows
        << " rows\n"
        << term.screen_text();
    term.wait_idle();
  }
  EXPECT_EQ(separator_row(term), before) << term.screen_text();
  EXPECT_TRUE(term.find_text("; a fact about a dog:")) << term.screen_text();

  term.alt('q');
  EXPECT_EQ(term.wait_exit(std::chrono::milliseconds(10000)), 1);
}

}  // namespace
}  // namespace dorva
