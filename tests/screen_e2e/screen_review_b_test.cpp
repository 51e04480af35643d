// The tutor's boxes end to end: what happens to an open menu, text entry or message box when
// the terminal is resized, and where a mouse press counts in a pop-up menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using dorva::harness::Key;
using dorva::harness::Terminal;
using dorva::screen_e2e::kSplitScript;
using dorva::screen_e2e::ScriptRun;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// Resizes and waits until the frame has been drawn again at the new size.
bool resize_and_redraw(Terminal& t, int rows, int cols) {
  t.resize(rows, cols);
  return t.wait_until([&] {
    return t.cell(rows - 1, 0).glyph == U'╚' && t.cell(0, cols - 1).glyph == U'╗';
  }) && t.settle();
}

// A box stays on the screen across a resize, with its frame, and keeps working.
TEST(ScreenBoxResize, OpenBoxesAreShownAgainAtTheNewSize) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n"
      "(format-print 0 1 message \"Box survives\" crlf \"the resize\")\n"
      "(pop-up 5 10 \"MENU\" \"ONE\" \"TWO\")\n"
      "(pop-text-entry 5 5 \"Name:\")\n(get-keystroke system 27)\n(end-tutor)\n");
  Terminal& t = run.term();

  ASSERT_TRUE(t.wait_for_text("Box survives")) << run.screen();
  ASSERT_TRUE(t.settle());
  ASSERT_TRUE(resize_and_redraw(t, 30, 90)) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Box survives")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("<ESC> or <RIGHT-CLICK> TO CANCEL"));
  t.escape();

  ASSERT_TRUE(run.wait_log("format-print 1")) << run.log();
  ASSERT_TRUE(t.wait_for_text("MENU"));
  ASSERT_TRUE(t.settle());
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

  ASSERT_TRUE(t.wait_for_text("Name:"));
  ASSERT_TRUE(t.settle());
  t.type("ab");
  ASSERT_TRUE(t.settle());
  ASSERT_TRUE(resize_and_redraw(t, 25, 80)) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Name:")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("ab")) << "the text typed so far";
  t.type("c");
  t.enter();
  ASSERT_TRUE(run.wait_log("pop-text-entry \"abc\"")) << run.log();

  // The colour grid over its menu.
  ASSERT_TRUE(t.settle());
  t.alt('k');
  ASSERT_TRUE(t.wait_for_text("Pick Color for Item")) << run.screen();
  t.enter();
  ASSERT_TRUE(t.wait_for_text("<ESC> Select Another Item")) << run.screen();
  ASSERT_TRUE(t.settle());
  ASSERT_TRUE(resize_and_redraw(t, 27, 82)) << run.screen();
  EXPECT_TRUE(t.wait_for_text("<ESC> Select Another Item")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Color SetUp Menu")) << run.screen();
  t.escape();
  ASSERT_TRUE(t.wait_for_text("Pick Color for Item")) << run.screen();
  t.escape();
  ASSERT_TRUE(t.settle());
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
  ASSERT_TRUE(t.wait_for_text("Still here")) << run.screen();
  ASSERT_TRUE(t.settle());
  t.resize(20, 70);
  ASSERT_TRUE(t.wait_for_text("Please enlarge the terminal")) << run.screen();
  ASSERT_TRUE(t.settle());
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

// A left press counts on an item of the menu; anywhere else it does nothing. A right press
// cancels wherever it is.
TEST(ScreenBoxMouse, PopUpTakesLeftPressesOnlyOnItsItems) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n"
      "(pop-up 5 10 \"CHOOSE\" \"ONE\" \"TWO\" \"THREE\")\n"
      "(pop-up 5 10 \"CHOOSE\" \"ONE\" \"TWO\" \"THREE\")\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("CHOOSE")) << run.screen();
  ASSERT_TRUE(t.settle());
  auto one = t.find_text("ONE");
  ASSERT_TRUE(one.has_value());
  const int row_two = one->first + 1;
  // Reports that reach curses in one read collapse into the last, so a press must be read
  // before its release is sent: a press that does nothing gets a long gap, one that closes
  // the menu ends its wait as soon as the menu goes.
  // The pointer is moved there first: the motion report may itself be answered (the
  // highlight follows it), which would release the button before the press was read.
  const milliseconds quiet_gap(400);
  const milliseconds closing_gap(3000);
  auto press = [&](int row, int col, int button, milliseconds gap) {
    t.mouse_move(row, col);
    ASSERT_TRUE(t.settle(milliseconds(150)));
    t.click(row, col, button, gap);
  };
  // On the row of TWO but far to the right of the menu, then on the system window's text and
  // on the menu's title: none of these chooses anything.
  press(row_two, 75, 1, quiet_gap);
  ASSERT_TRUE(t.settle(milliseconds(200)));
  press(4, 3, 1, quiet_gap);
  ASSERT_TRUE(t.settle(milliseconds(200)));
  auto title = t.find_text("CHOOSE");
  ASSERT_TRUE(title.has_value());
  press(title->first, title->second, 1, quiet_gap);
  ASSERT_TRUE(t.settle(milliseconds(200)));
  EXPECT_EQ(run.log().find("pop-up"), std::string::npos) << run.log();
  EXPECT_TRUE(t.wait_for_text("CHOOSE", milliseconds(200))) << "the menu is still open";
  // On TWO itself.
  press(row_two, one->second, 1, closing_gap);
  ASSERT_TRUE(run.wait_log("pop-up 2")) << run.log();
  ASSERT_TRUE(t.wait_for_text("CHOOSE"));
  ASSERT_TRUE(t.settle());
  press(4, 3, 3, closing_gap);
  ASSERT_TRUE(run.wait_log("pop-up 0")) << run.log();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  run.finish();
}

}  // namespace

namespace {

// ALT-S "SAVE COLORS" says nothing while the colours are unchanged and saves them once they
// changed; key bindings are saved under a typed name and a load that fails says so.
TEST(ScreenEnvironmentMenus, SaveColoursOnlyWhenChangedAndKeyBindings) {
  ScriptRun run(kSplitScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.settle());
  t.alt('s');
  ASSERT_TRUE(t.wait_for_text("ENVIRONMENT SAVE")) << run.screen();
  t.enter();  // SAVE COLORS, nothing changed
  ASSERT_TRUE(t.wait_until([&] { return !t.find_text("ENVIRONMENT SAVE"); })) << run.screen();
  ASSERT_TRUE(t.settle());
  EXPECT_FALSE(t.find_text("Colors saved")) << run.screen();
  EXPECT_FALSE(t.find_text("Could not save")) << run.screen();

  t.alt('f');  // the active window's foreground changes
  ASSERT_TRUE(t.settle());
  t.alt('s');
  ASSERT_TRUE(t.wait_for_text("ENVIRONMENT SAVE"));
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Colors saved in zunclr.dat.")) << run.screen();
  t.escape();
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(fs::file_size(run.dir() / "zunclr.dat"), 42u);

  t.alt('s');
  ASSERT_TRUE(t.wait_for_text("ENVIRONMENT SAVE"));
  t.key(Key::kUp);  // wraps to SAVE KEY-BINDINGS AS...
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Enter File Name :")) << run.screen();
  t.type("keys.dat");
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Key-bindings saved in keys.dat.")) << run.screen();
  t.escape();
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(fs::file_size(run.dir() / "keys.dat"), 135u);

  t.alt('l');
  ASSERT_TRUE(t.wait_for_text("ENVIRONMENT LOAD"));
  t.key(Key::kDown);
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Enter File Name :"));
  t.type("nokeys.dat");
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Could not load key-bindings from nokeys.dat!")) << run.screen();
  t.escape();
  t.alt('l');
  ASSERT_TRUE(t.wait_for_text("ENVIRONMENT LOAD"));
  t.key(Key::kDown);
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Enter File Name :"));
  t.type("keys.dat");
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Key-bindings loaded from keys.dat.")) << run.screen();
  t.escape();
  ASSERT_TRUE(t.settle());
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log() << run.screen();
  run.finish();
}

}  // namespace

namespace {

// The colour grid of ALT-K: the blinking X follows the keys, wrapping at both edges, and
// Enter gives the item the colour under it.
TEST(ScreenColourGrid, MovesWrapAndEnterSetsTheColour) {
  ScriptRun run(kSplitScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.settle());
  t.alt('k');
  ASSERT_TRUE(t.wait_for_text("Pick Color for Item")) << run.screen();
  t.enter();  // the system window: light grey (7) on black (0)
  ASSERT_TRUE(t.wait_for_text("<ESC> Select Another Item")) << run.screen();
  // On 80x25 the grid's cells start at screen (2, 28); the X of (f, g) is at (2 + f, 29 + 3g).
  // Exactly the X of (f, g) blinks: moving restores the old cell.
  auto blinking_at = [&](int f, int g) {
    return t.wait_until([&] {
      for (int ff = 0; ff < 16; ++ff) {
        for (int gg = 0; gg < 8; ++gg) {
          const dorva::harness::Cell c = t.cell(2 + ff, 29 + 3 * gg);
          if (c.text != "X" || c.blink != (ff == f && gg == g)) return false;
        }
      }
      return true;
    });
  };
  ASSERT_TRUE(blinking_at(7, 0)) << run.screen();
  struct Move {
    Key key;
    int f, g;
  };
  const Move moves[] = {
      {Key::kLeft, 7, 7},      // background 0 -> 7
      {Key::kRight, 7, 0},     // and back
      {Key::kPageUp, 6, 1},    // right and up
      {Key::kHome, 5, 0},      // left and up
      {Key::kEnd, 6, 7},       // left and down, wrapping
      {Key::kPageDown, 7, 0},  // right and down, wrapping
  };
  for (const Move& m : moves) {
    t.key(m.key);
    EXPECT_TRUE(blinking_at(m.f, m.g)) << m.f << "," << m.g << "\n" << run.screen();
  }
  for (int i = 0; i < 8; ++i) t.key(Key::kUp);  // foreground 7 -> 0 -> 15
  EXPECT_TRUE(blinking_at(15, 0)) << run.screen();
  t.key(Key::kRight);
  ASSERT_TRUE(blinking_at(15, 1));
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Pick Color for Item"));
  t.escape();
  // White on blue in the system window, redrawn.
  ASSERT_TRUE(t.wait_until([&] { return t.cell(5, 5).bg == 4; })) << run.screen();
  t.escape();
  ASSERT_TRUE(t.wait_for_text("SAVE COLORS?"));
  t.key(Key::kDown);
  t.enter();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  run.finish();
}

}  // namespace
