// The help key and ALT-= while the tutor shows a problem's text and waits for ENTER, end to end:
// the help menu comes once, so that every key in it counts for what is highlighted; its longest
// text stays inside the frame; ALT-= says that ENTER starts the answer.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

using HelpKeys = e2e::TutorSession;
using harness::Key;

constexpr std::string_view kHelpTitle = " HELP TOPICS ";

// A new student at the first problem's text, which waits for ENTER before the answer window.
void reach_first_text(harness::Terminal& term) {
  ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LOADING LESSON 1 -- OK?"));
  term.enter();
  ASSERT_TRUE(term.wait_for_frame("LESSON 1 : JUST THE FACTS")) << term.screen_text();
}

// Closes a box and waits until it is gone and the screen is quiet.
void close_box(harness::Terminal& term, std::string_view text) {
  ASSERT_TRUE(term.wait_for_text(text)) << "no box with: " << text << "\n" << term.screen_text();
  term.escape();
  ASSERT_TRUE(term.wait_until([&] { return !term.find_text(text); })) << term.screen_text();
  ASSERT_TRUE(term.settle(std::chrono::milliseconds(200)));
}

// The frame's left border and scroll-bar strip, row by row.
std::string frame_edges(const harness::Terminal& term) {
  std::string edges;
  for (int row = 0; row < term.rows(); ++row) {
    edges += term.text_at(row, 0, 1) + term.text_at(row, term.cols() - 3, 3) + "\n";
  }
  return edges;
}

TEST_F(HelpKeys, EveryKeyInTheHelpMenuCountsOnce) {
  harness::Terminal term(launch());
  log_in(term, "smith");
  ASSERT_NO_FATAL_FAILURE(reach_first_text(term));
  struct Case {
    std::string_view name;
    int downs;                   // Down keys before ENTER; -1: ESC instead
    std::string_view topic;      // the text the first ENTER opens
  };
  const Case cases[] = {
      {"ENTER on the first topic", 0, "DORVA ZUN SCROLLING OPERATIONS"},
      {"Down, Down, ENTER", 2, "To Exit the tutor:"},
      {"ESC", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    term.function_key(1);
    ASSERT_TRUE(term.wait_for_frame(kHelpTitle)) << term.screen_text();
    if (c.downs < 0) {
      term.escape();
    } else {
      for (int i = 0; i < c.downs; ++i) term.key(Key::kDown);
      term.enter();
      ASSERT_NO_FATAL_FAILURE(close_box(term, c.topic));
    }
    ASSERT_TRUE(term.wait_until([&] { return !term.find_text(kHelpTitle); }))
        << "the key did not count\n"
        << term.screen_text();
    ASSERT_TRUE(term.settle(std::chrono::milliseconds(200)));
    EXPECT_FALSE(term.find_text(kHelpTitle)) << "a second menu\n" << term.screen_text();
  }
  // Still waiting for ENTER, which opens the answer window.
  term.enter();
  EXPECT_TRUE(term.wait_for_text("; a fact about a dog:")) << term.screen_text();
}

// The scrolling help's 76-character line is wrapped: the box leaves the frame as it was.
TEST_F(HelpKeys, TheLongestHelpTextStaysInsideTheFrame) {
  harness::Terminal term(launch());
  log_in(term, "smith");
  ASSERT_NO_FATAL_FAILURE(reach_first_text(term));
  const std::string edges = frame_edges(term);
  term.function_key(1);
  ASSERT_TRUE(term.wait_for_text(kHelpTitle)) << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_frame("DORVA ZUN SCROLLING OPERATIONS")) << term.screen_text();
  const auto line = term.find_text("(The active window is defined as the window");
  ASSERT_TRUE(line) << term.screen_text();
  EXPECT_EQ(term.text_at(line->first + 1, line->second, 6), "right)") << term.screen_text();
  EXPECT_EQ(frame_edges(term), edges) << term.screen_text();
}

TEST_F(HelpKeys, AltEqualsBeforeTheAnswerWindowSaysThatEnterStartsIt) {
  harness::Terminal term(launch());
  log_in(term, "smith");
  ASSERT_NO_FATAL_FAILURE(reach_first_text(term));
  term.alt('=');
  ASSERT_TRUE(term.wait_for_text("The tutor is waiting for ENTER.")) << term.screen_text();
  EXPECT_TRUE(term.find_text("ENTER goes on; after the problem's texts it opens"));
  EXPECT_TRUE(term.find_text("the lower window, where you type the answer."));
  ASSERT_NO_FATAL_FAILURE(close_box(term, "The tutor is waiting for ENTER."));
  term.enter();
  EXPECT_TRUE(term.wait_for_text("; a fact about a dog:")) << term.screen_text();
}

}  // namespace
}  // namespace dorva
