// A terminal resized while the tutor runs, end to end: the screen redrawn at the new size,
// asking for room below the minimum, text wrapped to a new width, and open boxes shown again.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;

// From the colour grid: Escape closes it, the colour menu is back; Escape closes that, and one
// more Escape ends the script's wait.
void close_colour_grid_and_menu(ScriptRun& run) {
  Terminal& t = run.term();
  t.escape();
  ASSERT_TRUE(t.wait_until([&] { return !t.find_text("Select Another Item"); })) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Color SetUp Menu")) << run.screen();
  t.escape();
  ASSERT_TRUE(t.wait_until([&] { return !t.find_text("Color SetUp Menu"); })) << run.screen();
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  run.finish();
}

TEST(TerminalSize, ResizeRedrawsAtTheNewSize) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(format-print 0 system \"kept across the resize\")\n"
      "(get-keystroke system 27)\n(window-lines system)\n(window-columns)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("kept across the resize"));
  t.resize(43, 100);
  ASSERT_TRUE(t.wait_until([&] { return t.cell(42, 0).glyph == U'╚'; })) << run.screen();
  ASSERT_TRUE(t.wait_idle());
  EXPECT_EQ(t.cell(0, 99).glyph, U'╗');
  EXPECT_EQ(t.cell(42, 99).glyph, U'╝');
  EXPECT_TRUE(t.wait_for_text("kept across the resize")) << run.screen();
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  // 15 of 21 rows become trunc(39 * 15 / 21) = 27.
  EXPECT_NE(run.log().find("window-lines 27\nwindow-columns 96\n"), std::string::npos) << run.log();
}

TEST(TerminalSize, ShrinkingBelowTheMinimumAsksForRoomThenRedraws) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(format-print 0 system \"still here\")\n"
      "(get-keystroke system 27)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("still here"));
  t.resize(20, 70);
  ASSERT_TRUE(t.wait_for_text("Please enlarge the terminal to 80x25.")) << run.screen();
  t.escape();  // refused while nothing can be shown
  ASSERT_TRUE(t.wait_idle());
  EXPECT_EQ(run.log().find("get-keystroke"), std::string::npos);
  t.resize(25, 80);
  ASSERT_TRUE(t.wait_until([&] { return t.cell(24, 0).glyph == U'╚'; })) << run.screen();
  EXPECT_TRUE(t.wait_for_text("still here")) << run.screen();
  ASSERT_TRUE(t.wait_idle());
  EXPECT_EQ(run.screen().find("Please enlarge"), std::string::npos);
  t.escape();
  run.finish(0);
}

// Text printed after the terminal became narrower is wrapped for the new width: no line runs
// into the last text column or past it.
TEST(ScreenResize, TextAfterNarrowingWrapsToTheNewWidth) {
  std::string words;
  for (int i = 10; i < 50; ++i) words += "w" + std::to_string(i) + " ";
  const std::string script = "(init-tutor)\n(split-screen 15)\n(get-keystroke system 27)\n" +
                             ("(format-print 0 system \"" + words + "\")\n") +
                             "(get-keystroke system 27)\n(end-tutor)\n";
  ScriptRun run(script, {.cols = 100});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.resize(25, 80);
  ASSERT_TRUE(t.wait_until([&] { return t.cell(0, 79).glyph == U'╗'; })) << t.screen_text();
  t.escape();
  ASSERT_TRUE(t.wait_for_frame("w49")) << t.screen_text();
  // W = 76: a printed line holds at most 74 characters, in screen columns 1 to 74.
  for (int row = 3; row <= 17; ++row) {
    EXPECT_EQ(t.text_at(row, 75, 2), "  ") << "row " << row << "\n" << t.screen_text();
  }
  EXPECT_TRUE(t.find_text("w10")) << t.screen_text();
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  run.finish(0);
}

// Resizes and waits until the frame has been drawn again at the new size.
bool resize_and_redraw(Terminal& t, int rows, int cols) {
  t.resize(rows, cols);
  return t.wait_until([&] {
    return t.cell(rows - 1, 0).glyph == U'╚' && t.cell(0, cols - 1).glyph == U'╗';
  }) && t.wait_idle();
}

// A box stays on the screen across a resize, with its frame, and keeps working.
TEST(ScreenBoxResize, OpenBoxesAreShownAgainAtTheNewSize) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n"
      "(format-print 0 1 message \"Box survives\" crlf \"the resize\")\n"
      "(pop-up 5 10 \"MENU\" \"ONE\" \"TWO\")\n"
      "(pop-text-entry 5 5 \"Name:\")\n(get-keystroke system 27)\n(end-tutor)\n");
  Terminal& t = run.term();

  ASSERT_TRUE(t.wait_for_frame("Box survives")) << run.screen();
  ASSERT_TRUE(resize_and_redraw(t, 30, 90)) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Box survives")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("<ESC> or <RIGHT-CLICK> TO CANCEL"));
  t.escape();

  ASSERT_TRUE(run.wait_log("format-print 1")) << run.log();
  ASSERT_TRUE(t.wait_for_frame("MENU"));
  ASSERT_TRUE(resize_and_redraw(t, 28, 84)) << run.screen();
  EXPECT_TRUE(t.wait_for_text("MENU")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("<CR> or <LEFT-CLICK> TO SELECT"));
  auto two = t.find_text("TWO");
  ASSERT_TRUE(two.has_value()) << run.screen();
  t.key(Key::kDown);
  // The highlight still moves in the box shown again: TWO is now lit (item 14, grey on blue).
  EXPECT_TRUE(t.wait_until([&] { return t.cell(two->first, two->second).bg == 4; }))
      << run.screen();
  t.enter();
  ASSERT_TRUE(run.wait_log("pop-up 2")) << run.log();

  ASSERT_TRUE(t.wait_for_frame("Name:"));
  t.type("ab");
  ASSERT_TRUE(t.wait_idle());
  ASSERT_TRUE(resize_and_redraw(t, 25, 80)) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Name:")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("ab")) << "the text typed so far";
  t.type("c");
  t.enter();
  ASSERT_TRUE(run.wait_log("pop-text-entry \"abc\"")) << run.log();

  // The colour grid over its menu.
  ASSERT_TRUE(t.wait_idle());
  t.alt('k');
  ASSERT_TRUE(t.wait_for_text("Pick Color for Item")) << run.screen();
  t.enter();
  ASSERT_TRUE(t.wait_for_frame("<ESC> Select Another Item")) << run.screen();
  ASSERT_TRUE(resize_and_redraw(t, 27, 82)) << run.screen();
  EXPECT_TRUE(t.wait_for_text("<ESC> Select Another Item")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Color SetUp Menu")) << run.screen();
  close_colour_grid_and_menu(run);
}

// A box opened from another after the terminal shrank is placed on the screen as it is now:
// the colour grid from the colour menu opened on a larger terminal; the menu itself is moved to
// the middle of the smaller screen.
TEST(ScreenBoxResize, ABoxOpenedAfterAShrinkFitsTheNewSize) {
  ScriptRun run(kSplitScript, {.rows = 43, .cols = 120});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.wait_idle());
  t.alt('k');
  ASSERT_TRUE(t.wait_for_frame("Pick Color for Item")) << run.screen();
  ASSERT_TRUE(resize_and_redraw(t, 25, 80)) << run.screen();
  // On 80x25 the menu's key help is on screen row 21 (on 43x120 it was on row 30).
  ASSERT_TRUE(t.find_text("Pick Color for Item")) << run.screen();
  EXPECT_EQ(t.find_text("Pick Color for Item")->first, 21) << run.screen();
  t.enter();
  ASSERT_TRUE(t.wait_for_text("<ESC> Select Another Item")) << run.screen();
  // On 80x25 the grid's cells start at screen (2, 28), as when it opens there at once.
  EXPECT_EQ(t.text_at(2, 28, 3), " X ") << run.screen();
  close_colour_grid_and_menu(run);
}

// Where a box's text shows when the box opens on a terminal of `rows` x `cols` (nothing when it
// did not show).
std::optional<std::pair<int, int>> opened_at(const std::string& script, std::string_view text,
                                             int rows, int cols) {
  ScriptRun run(script, {.rows = rows, .cols = cols});
  Terminal& t = run.term();
  if (!t.wait_for_text(text) || !t.wait_idle()) return std::nullopt;
  return t.find_text(text);
}

// A box open while the terminal shrinks is placed again as if it had opened at the new size:
// a message box centred, a menu the rules placed moved inside the screen by the same clamps.
TEST(ScreenBoxResize, OpenBoxesArePlacedAgainForTheNewSize) {
  struct Case {
    std::string script;
    std::string text;
  };
  const Case cases[] = {
      {"(init-tutor)\n(split-screen 15)\n(format-print 0 1 message \"Centred again\")\n"
       "(end-tutor)\n",
       "Centred again"},
      {"(init-tutor)\n(split-screen 15)\n(pop-up 30 90 \"PLACED MENU\" \"ONE\" \"TWO\")\n"
       "(end-tutor)\n",
       "PLACED MENU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto small = opened_at(c.script, c.text, 25, 80);
    ASSERT_TRUE(small);
    ScriptRun run(c.script, {.rows = 43, .cols = 120});
    Terminal& t = run.term();
    ASSERT_TRUE(t.wait_for_text(c.text)) << run.screen();
    const auto large = t.find_text(c.text);
    ASSERT_TRUE(resize_and_redraw(t, 25, 80)) << run.screen();
    EXPECT_NE(large, small) << "the case shows nothing";
    EXPECT_EQ(t.find_text(c.text), small) << run.screen();
    t.escape();
    ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
    run.finish();
  }
}

// ALT-R's menu offers the heights the screen allows: a resize under it shows the new ones, where
// the menu opens on a screen of that size.
TEST(ScreenBoxResize, TheWindowSizeMenuFollowsTheTerminal) {
  constexpr std::string_view kTitle = "New Active Window Size";
  const auto open_menu = [&](ScriptRun& run) {
    EXPECT_TRUE(run.wait_log("split-screen 1"));
    run.term().alt('r');
    EXPECT_TRUE(run.term().wait_for_text(kTitle)) << run.screen();
    EXPECT_TRUE(run.term().wait_idle());
  };
  std::optional<std::pair<int, int>> large;
  {
    ScriptRun run(kSplitScript, {.rows = 43, .cols = 100});
    open_menu(run);
    large = run.term().find_text(kTitle);
  }
  ScriptRun run(kSplitScript);
  Terminal& t = run.term();
  open_menu(run);
  const auto small = t.find_text(kTitle);
  EXPECT_TRUE(t.find_text("15 rows"));
  EXPECT_FALSE(t.find_text("16 rows"));
  ASSERT_TRUE(resize_and_redraw(t, 43, 100)) << run.screen();
  // 39 text lines: 5 to 33 rows.
  ASSERT_TRUE(t.wait_for_text("33 rows")) << run.screen();
  EXPECT_FALSE(t.find_text("34 rows")) << run.screen();
  EXPECT_EQ(t.find_text(kTitle), large) << run.screen();
  ASSERT_TRUE(resize_and_redraw(t, 25, 80)) << run.screen();
  EXPECT_TRUE(t.wait_for_text("15 rows")) << run.screen();
  EXPECT_FALSE(t.find_text("16 rows")) << run.screen();
  EXPECT_EQ(t.find_text(kTitle), small) << run.screen();
  // The menu still answers.
  t.escape();
  ASSERT_TRUE(t.wait_until([&] { return !t.find_text(kTitle); })) << run.screen();
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  run.finish();
}

// While the terminal is too small to show the screen, keys do not reach the open box unseen;
// once it is large enough again the box is back and answers.
TEST(ScreenBoxResize, TooSmallTerminalRefusesKeysToABox) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(format-print 0 message \"Still here\")\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_frame("Still here")) << run.screen();
  t.resize(20, 70);
  ASSERT_TRUE(t.wait_for_frame("Please enlarge the terminal")) << run.screen();
  const int bells = t.bell_count();
  t.escape();
  ASSERT_TRUE(t.wait_until([&] { return t.bell_count() > bells; })) << "refused with a beep";
  EXPECT_EQ(run.log().find("format-print"), std::string::npos) << run.log();
  ASSERT_TRUE(resize_and_redraw(t, 25, 80)) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Still here")) << run.screen();
  EXPECT_EQ(run.log().find("format-print"), std::string::npos) << run.log();
  t.escape();
  ASSERT_TRUE(run.wait_log("format-print 1")) << run.log();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  run.finish();
}

}  // namespace
