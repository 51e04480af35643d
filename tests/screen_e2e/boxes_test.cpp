// The boxes end to end: pop-up menus by keys and mouse, the text-entry box, message boxes,
// the environment save and load menus, and the colour set-up menu with its grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;

TEST(ScreenBoxes, PopUpMenuByKeysAndMouse) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(pop-up 5 10 \"CHOOSE\" \"ONE\" \"TWO\" \"THREE\")\n"
      "(pop-up 5 10 \"CHOOSE\" \"ONE\" \"TWO\" \"THREE\")\n"
      "(pop-up 5 10 \"CHOOSE\" 3 \"ONE\" \"TWO\" \"THREE\")\n"
      "(pop-up 5 10 \"CHOOSE\" \"ONE\" \"TWO\" \"THREE\")\n"
      "(pop-up 5 10 \"TOO BIG\" a b c d e f g h i j k l m n o p q r s)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("CHOOSE")) << run.screen();
  ASSERT_TRUE(t.wait_for_text("<CR> or <LEFT-CLICK> TO SELECT"));
  // Items on inner rows 2.. of the menu at row 5: screen rows 8, 9, 10; the first is lit.
  std::string row8 = t.row_text(8);
  int one = static_cast<int>(row8.find("ONE"));
  ASSERT_GE(one, 0) << run.screen();
  EXPECT_EQ(t.cell(8, 12).bg, palette(1));  // highlight: grey on blue
  EXPECT_EQ(t.cell(9, 12).bg, palette(7));  // other items: blue on grey
  t.key(Key::kDown);
  t.enter();
  ASSERT_TRUE(run.wait_log("pop-up 2")) << run.log();
  t.key(Key::kUp);  // wraps to the last item
  t.escape();
  ASSERT_TRUE(t.wait_until([&] { return run.log().find("pop-up 0") != std::string::npos; }));
  ASSERT_TRUE(t.wait_for_text("CHOOSE"));
  t.enter();
  ASSERT_TRUE(run.wait_log("pop-up 3")) << run.log();
  ASSERT_TRUE(t.wait_for_frame("CHOOSE"));
  // The menu follows the pointer; the press must not arrive together with the motion.
  t.mouse_move(10, 12);
  EXPECT_TRUE(t.wait_until([&] { return t.cell(10, 12).bg == palette(1); }))
      << "the highlight follows the pointer";
  ASSERT_TRUE(t.settle(milliseconds(150)));
  // A long gap: on a loaded machine a press and release read together lose the press.
  t.click(10, 12, 1, milliseconds(500));
  ASSERT_TRUE(t.wait_until([&] {
    return run.log().find("\npop-up 3\npop-up 3\n") != std::string::npos;
  })) << run.log();
  EXPECT_TRUE(run.wait_log("end-tutor 1"));
  EXPECT_EQ(run.log(),
            "init-tutor 1\nsplit-screen 1\npop-up 2\npop-up 0\npop-up 3\npop-up 3\npop-up 0\n"
            "end-tutor 1\ndone\n");
  run.finish(0);
}

// The tutor's lesson menu, called as its rule calls it: a 63-character title and items padded
// to 45 characters. The menu is 63 columns wide inside its margins, 65 inside the frame, and
// each item stands at the centre column 32 less 22, with 10 blank columns on either side
// inside the frame, at any terminal width.
TEST(ScreenBoxes, LessonMenuItemsAreCentredInsideTheFrame) {
  const std::string title = "CAUTION -- LOADING A LESSON OUT OF SEQUENCE IS NOT RECOMMENDED.";
  const std::vector<std::string> items = {
      "LESSON 1  : JUST THE FACTS                   ",
      "LESSON 2  : FOLLOWING THE RULES              ",
      "LESSON 3  : ADDING DETAILS                   ",
      "LESSON 4  : VARIABLE INTERESTS               ",
      "LESSON 5  : BEING FUNCTIONAL                 ",
      "LESSON 6  : HOW TO BE IN CONTROL             ",
      "LESSON 7  : LET'S BE LOGICAL                 ",
      "LESSON 8  : POWERFUL PATTERNS                ",
      "LESSON 9  : ADDING STRUCTURE                 ",
      "LESSON 10 : BACKWARDS AND FORWARDS           ",
      "            ***  QUIT  ***                   ",
  };
  std::string call = "(pop-up 3 5 \"" + title + "\"";
  for (const std::string& item : items) call += " \"" + item + "\"";
  for (int cols : {80, 120}) {
    ScriptRun run("(init-tutor)\n(split-screen 15)\n" + call + ")\n(end-tutor)\n", {.cols = cols});
    Terminal& t = run.term();
    ASSERT_TRUE(t.wait_for_frame("***  QUIT  ***")) << run.screen();
    EXPECT_EQ(t.cell(3, 5).glyph, U'╔') << cols << "\n" << run.screen();
    EXPECT_EQ(t.cell(3, 71).glyph, U'╗') << cols;
    EXPECT_EQ(t.text_at(4, 7, 63), title) << cols;
    for (std::size_t k = 0; k < items.size(); ++k) {
      const int row = 6 + static_cast<int>(k);
      EXPECT_EQ(t.text_at(row, 6, 65), std::string(10, ' ') + items[k] + std::string(10, ' '))
          << cols << ", item " << k + 1;
      EXPECT_EQ(t.cell(row, 5).glyph, U'║');
      EXPECT_EQ(t.cell(row, 71).glyph, U'║');
    }
    EXPECT_EQ(t.text_at(6, 16, 8), "LESSON 1") << cols;
    EXPECT_EQ(t.text_at(16, 28, 3), "***") << cols;
    t.escape();
    ASSERT_TRUE(run.wait_log("pop-up 0")) << run.log();
    run.finish(0);
  }
}

TEST(ScreenBoxes, TextEntryTypingErrorsAndDefault) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(pop-text-entry 5 5 \"Enter your \" \"name:\")\n"
      "(pop-text-entry 5 5 \"Name:\")\n(pop-text-entry 5 5 3 \"Code:\")\n(pop-text-entry 1 1)\n"
      "(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("Enter your name:")) << run.screen();
  t.type("Smith");
  t.enter();
  ASSERT_TRUE(run.wait_log("pop-text-entry \"Smith\"")) << run.log();
  ASSERT_TRUE(t.wait_for_text("Name:"));
  t.enter();
  ASSERT_TRUE(run.wait_log("pop-text-entry \"ERROR\"")) << run.log();
  ASSERT_TRUE(t.wait_for_text("Code:"));
  t.type("abcd");
  EXPECT_TRUE(t.wait_for_text("Buffer is full!")) << run.screen();
  t.key(Key::kBackspace);
  EXPECT_TRUE(
      t.wait_until([&] { return run.screen().find("Buffer is full!") == std::string::npos; }));
  t.key(Key::kBackspace);
  t.key(Key::kBackspace);
  t.key(Key::kBackspace);
  EXPECT_TRUE(t.wait_for_text("Buffer is empty!")) << run.screen();
  t.function_key(2);
  EXPECT_TRUE(t.wait_for_text("Invalid character!")) << run.screen();
  t.type("xy");
  t.enter();
  ASSERT_TRUE(run.wait_log("pop-text-entry \"xy\"")) << run.log();
  // Fewer than three arguments: the default at once.
  EXPECT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  EXPECT_NE(run.log().find("\"xy\"\npop-text-entry \"ERROR\"\nend-tutor"), std::string::npos);
  run.finish(0);
}

TEST(ScreenBoxes, MessageBoxClosesOnlyByEscapeOrClick) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n"
      "(format-print 1 1 message \"Wrong token.\" crlf \"Try it again.\")\n"
      "(format-print 0 message \"Second box\")\n"
      "(format-print 0 3 message \"never shown\")\n(format-print 0 \"too few\")\n"
      "(format-print 0 system \"to the window\")\n(get-keystroke system 27)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("Wrong token.")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Try it again."));
  EXPECT_TRUE(t.wait_for_text("<ESC> or <RIGHT-CLICK> TO CANCEL"));
  const int bells = t.bell_count();
  EXPECT_GE(bells, 1);
  t.enter();
  t.type("x");
  ASSERT_TRUE(t.wait_idle());
  EXPECT_NE(run.screen().find("Wrong token."), std::string::npos);
  EXPECT_EQ(run.log().find("format-print"), std::string::npos);
  t.escape();
  ASSERT_TRUE(t.wait_for_frame("Second box"));
  const std::string screen = run.screen();
  const int row = [&] {
    for (int r = 0; r < 25; ++r) {
      if (t.row_text(r).find("Second box") != std::string::npos) return r;
    }
    return -1;
  }();
  ASSERT_GE(row, 0);
  t.click(row, 40, 3);
  ASSERT_TRUE(t.wait_for_text("to the window"));
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  EXPECT_EQ(run.log(),
            "init-tutor 1\nsplit-screen 1\nformat-print 1\nformat-print 1\nformat-print 0\n"
            "format-print 0\nformat-print 1\nget-keystroke 27\nend-tutor 1\ndone\n");
  run.finish(0);
}

// A left press counts on an item of the menu; anywhere else it does nothing. A right press
// cancels wherever it is.
TEST(ScreenBoxMouse, PopUpTakesLeftPressesOnlyOnItsItems) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n"
      "(pop-up 5 10 \"CHOOSE\" \"ONE\" \"TWO\" \"THREE\")\n"
      "(pop-up 5 10 \"CHOOSE\" \"ONE\" \"TWO\" \"THREE\")\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_frame("CHOOSE")) << run.screen();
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
  ASSERT_TRUE(t.wait_for_frame("CHOOSE"));
  press(4, 3, 3, closing_gap);
  ASSERT_TRUE(run.wait_log("pop-up 0")) << run.log();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  run.finish();
}

TEST(ScreenCommands, SaveAndReloadColours) {
  ScriptRun run(kSplitScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.alt('s');
  ASSERT_TRUE(t.wait_for_text("ENVIRONMENT SAVE")) << run.screen();
  t.key(Key::kDown);
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Enter File Name :")) << run.screen();
  t.type("my.clr");
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Colors saved in my.clr.")) << run.screen();
  t.escape();
  ASSERT_TRUE(t.wait_idle());
  EXPECT_EQ(fs::file_size(run.dir() / "my.clr"), 42u);
  // Change the system window's background, then load the saved colours back.
  t.alt('b');
  ASSERT_TRUE(t.wait_until([&] { return t.cell(5, 5).bg == palette(1); })) << run.screen();
  t.alt('l');
  ASSERT_TRUE(t.wait_for_text("ENVIRONMENT LOAD")) << run.screen();
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Enter File Name :"));
  t.type("my.clr");
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Colors loaded from my.clr.")) << run.screen();
  t.escape();
  ASSERT_TRUE(t.wait_until([&] { return t.cell(5, 5).bg == palette(0); })) << run.screen();
  // A load that fails says so.
  t.alt('l');
  ASSERT_TRUE(t.wait_for_text("ENVIRONMENT LOAD"));
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Enter File Name :"));
  t.type("missing.clr");
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Could not load colors from missing.clr!")) << run.screen();
  t.escape();
  ASSERT_TRUE(t.wait_idle());
  t.escape();
  run.finish(0);
}

// ALT-S "SAVE COLORS" says nothing while the colours are unchanged and saves them once they
// changed; key bindings are saved under a typed name and a load that fails says so.
TEST(ScreenEnvironmentMenus, SaveColoursOnlyWhenChangedAndKeyBindings) {
  ScriptRun run(kSplitScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.wait_idle());
  t.alt('s');
  ASSERT_TRUE(t.wait_for_text("ENVIRONMENT SAVE")) << run.screen();
  t.enter();  // SAVE COLORS, nothing changed
  ASSERT_TRUE(t.wait_until([&] { return !t.find_text("ENVIRONMENT SAVE"); })) << run.screen();
  ASSERT_TRUE(t.wait_idle());
  EXPECT_FALSE(t.find_text("Colors saved")) << run.screen();
  EXPECT_FALSE(t.find_text("Could not save")) << run.screen();

  t.alt('f');  // the active window's foreground changes
  ASSERT_TRUE(t.wait_idle());
  t.alt('s');
  ASSERT_TRUE(t.wait_for_text("ENVIRONMENT SAVE"));
  t.enter();
  ASSERT_TRUE(t.wait_for_text("Colors saved in zunclr.dat.")) << run.screen();
  t.escape();
  ASSERT_TRUE(t.wait_idle());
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
  ASSERT_TRUE(t.wait_idle());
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
  ASSERT_TRUE(t.wait_idle());
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log() << run.screen();
  run.finish();
}

TEST(ScreenCommands, ColourSetUpGridAndDefaults) {
  ScriptRun run(kSplitScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.alt('k');
  ASSERT_TRUE(t.wait_for_text("System Window")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("<CRT> Pick Color for Item"));
  t.type("D");  // all defaults already: the menu stays
  ASSERT_TRUE(t.wait_idle());
  EXPECT_NE(run.screen().find("Pick Color for Item"), std::string::npos);
  t.enter();  // grid for the system window
  ASSERT_TRUE(t.wait_for_text("<ESC> Select Another Item")) << run.screen();
  t.key(Key::kRight);  // background 0 -> 1
  t.enter();
  ASSERT_TRUE(t.wait_for_text("<CRT> Pick Color for Item"));
  t.escape();
  ASSERT_TRUE(t.wait_until([&] { return t.cell(5, 5).bg == palette(1); })) << run.screen();
  EXPECT_EQ(run.screen().find("Pick Color"), std::string::npos);
  t.escape();
  ASSERT_TRUE(t.wait_for_text("SAVE COLORS?"));
  t.key(Key::kDown);
  t.enter();
  run.finish(0);
  EXPECT_FALSE(fs::exists(run.dir() / "zunclr.dat"));
}

// The colour grid of ALT-K: the blinking X follows the keys, wrapping at both edges, and
// Enter gives the item the colour under it.
TEST(ScreenColourGrid, MovesWrapAndEnterSetsTheColour) {
  ScriptRun run(kSplitScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.wait_idle());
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
