// The tutor's screen end to end: scripts of tutor-function calls run by screen_script on a
// pseudo-terminal, with keys and clicks sent and cells read back through the harness.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"
#include "tutor/screen/key_table.h"

namespace {

using dorva::harness::Key;
using dorva::harness::Launch;
using dorva::harness::Terminal;
using dorva::screen_e2e::kSplitScript;
using dorva::screen_e2e::ScriptRun;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// curses' palette index for a CGA colour on a 16-colour terminal (as libvterm reports it).
int palette(int cga) {
  // The two palettes number the primary colours in opposite bit order: blue is 1 in CGA and 4 in
  // curses, red is 4 in CGA and 1 in curses. The table therefore swaps bits 0 and 2, so 3 becomes
  // 6 and 6 becomes 3, while 0, 2, 5 and 7 stay as they are.
  constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // The mask keeps the index inside the eight entries, and the bright bit is carried over
  // unchanged: 1 gives 4, 15 gives 7 + 8 = 15. A -1 would come out as 15 too, so a caller that
  // uses -1 for "not checked" must sort it out before calling.
  return kMap[cga & 7] + (cga & 8);
}

// ---------------------------------------------------------------------------------------------
// Banner and frame

struct FrameCase {
  // Rows come first, so FrameCase{25, 120} is 25 lines by 120 columns.
  int rows, cols;
};

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

// Derives each position from the terminal size, so one table of cells serves all sizes. Columns: 0
// is the border, 1 to w text, w + 1 the strip's rule, w + 2 the strip, w + 3 the border. Rows: 0
// to 2 hold the banner, 3 to s + 2 the system window, s + 3 the divider, s + 4 to l + 2 the user
// window, l + 3 the bottom border.
TEST_P(FrameTest, BannerFrameGlyphsAndColours) {
  const int lines = GetParam().rows, cols = GetParam().cols;
  // At 25x80 w is 76 and l is 21: 15 rows for the system window, one for the divider and the
  // remaining 5 for the user window.
  const int w = cols - 4;   // text columns
  const int l = lines - 4;  // text lines
  const int s = 15;         // system rows, as split-screen asks
  ScriptRun run(kSplitScript, {.rows = lines, .cols = cols});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1")) << run.screen();
  // The log line shows that the script got past the call, not that the terminal has taken in all
  // the bytes drawn by it. The cells are read after the output has come to rest.
  ASSERT_TRUE(t.settle());
  struct Expect {
    int row, col;
    char32_t glyph;
  };
  // The corners, crossings and strip letters are the places where a wrong offset shows. At 25x80
  // the crossing of divider and strip, {s + 3, w + 1}, is screen cell (18, 77), and the bottom
  // right corner, {l + 3, w + 3}, is (24, 79).
  const std::vector<Expect> cells = {
      {0, 0, U'╔'},         {0, 5, U'═'},         {0, 10, U'╤'},        {0, w - 4, U'╤'},
      {0, w + 3, U'╗'},     {1, 0, U'║'},         {1, 10, U'│'},        {1, w - 4, U'│'},
      {1, w + 3, U'║'},     {2, 0, U'╟'},         {2, 1, U'─'},         {2, 10, U'┴'},
      {2, w - 4, U'┴'},     {2, w + 1, U'┬'},     {2, w + 3, U'╢'},     {3, 0, U'║'},
      {3, w + 1, U'│'},     {3, w + 2, U'T'},     {3, w + 3, U'║'},     {4, w + 1, U'├'},
      {4, w + 2, U'─'},     {4, w + 3, U'╢'},     {s + 2, w + 2, U'B'}, {s + 3, 0, U'╠'},
      {s + 3, 1, U'═'},     {s + 3, w, U'═'},     {s + 3, w + 1, U'╪'}, {s + 3, w + 2, U'═'},
      {s + 3, w + 3, U'╣'}, {s + 4, w + 2, U'T'}, {l + 2, w + 2, U'B'}, {l + 1, w + 1, U'├'},
      {l + 3, 0, U'╚'},     {l + 3, w, U'═'},     {l + 3, w + 1, U'╧'}, {l + 3, w + 2, U'═'},
      {l + 3, w + 3, U'╝'},
  };
  // EXPECT and not ASSERT, so that one run lists all the wrong cells instead of stopping at the
  // first.
  for (const Expect& e : cells) {
    EXPECT_EQ(t.cell(e.row, e.col).glyph, e.glyph) << "at " << e.row << "," << e.col << "\n"
                                                   << run.screen();
  }
  const std::string title = "DORVA INTELLIGENT TUTOR - Version 1.0";
  EXPECT_EQ(t.text_at(1, 2, 7), "RANE-AI");
  // Since w + 4 is the full width, this centres the title on the screen and not on the text area.
  // The title has 37 characters, so at 80 columns it starts at 40 - 18 = 22, and at 120 at 60 - 18
  // = 42. The cast keeps the subtraction signed.
  const int title_col = (w + 4) / 2 - static_cast<int>(title.size()) / 2;
  EXPECT_EQ(t.text_at(1, title_col, static_cast<int>(title.size())), title);
  EXPECT_EQ(t.text_at(1, w - 2, 4), "HELP");

  // Colours: border blue on black, tag red, title blue on grey, HELP white on magenta, the
  // active (system) light bar grey, the user one black, T/B white on red.
  struct Colour {
    int row, col, fg, bg;
  };
  // The numbers are CGA colours, turned into terminal colours by palette() below. A foreground of
  // -1 marks the light bar cells, where the background alone carries the meaning. With s = 15 the
  // user window's bar is looked at on row 21.
  const std::vector<Colour> colours = {
      {0, 0, 1, 0},      {1, 2, 4, 0},          {1, title_col, 1, 7}, {1, w - 2, 15, 5},
      {5, w + 2, -1, 7}, {s + 6, w + 2, -1, 0}, {3, w + 2, 15, 4},    {l + 3, 0, 1, 0},
  };
  for (const Colour& c : colours) {
    dorva::harness::Cell cell = t.cell(c.row, c.col);
    if (c.fg >= 0) {
      EXPECT_EQ(cell.fg, palette(c.fg)) << "fg at " << c.row << "," << c.col;
    }
    EXPECT_EQ(cell.bg, palette(c.bg)) << "bg at " << c.row << "," << c.col;
  }
  // Escape answers the key wait of the script, which then closes the screen and ends. The log and
  // the terminal modes are checked after the program has exited, when neither can change any more.
  t.escape();
  run.finish(0);
  EXPECT_NE(run.log().find("end-tutor 1"), std::string::npos);
  run.expect_restored();
}

// The second and third sizes each change one dimension of the first. At 43 rows l grows to 39 and
// the user window to 23 rows, while at 120 columns w grows to 116, so a row offset taken from the
// width, or the reverse, fails in one of them.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameTest,
                         ::testing::Values(FrameCase{25, 80}, FrameCase{43, 80},
                                           FrameCase{25, 120}));

// ---------------------------------------------------------------------------------------------
// Splitting

TEST(ScreenSplit, RequestsClampAndSingleMode) {
  // Traces the split rules. Before any split the system window has -1 lines and the width is 0. A
  // request for 3 rows is raised to 5, leaving 21 - 1 - 5 = 15 for the user window. Requests for
  // 16 and for 100 give one window of 21 lines, with 0 for the user. A final 15 brings the split
  // back with 5 user rows. The two key waits hold the script still while the screen is looked at.
  ScriptRun run(
      "(init-tutor)\n(window-lines system)\n(window-columns)\n"
      "(split-screen 3)\n(window-lines system)\n(window-lines user)\n(get-keystroke system 27)\n"
      "(split-screen 16)\n(window-lines system)\n(window-lines user)\n(get-keystroke system 27)\n"
      "(split-screen 100)\n(window-lines system)\n(split-screen 15)\n(window-lines user)\n"
      "(end-tutor)\n");
  Terminal& t = run.term();
  // The 15 is the user window's answer, the last line logged before the script stops at its first
  // key wait.
  ASSERT_TRUE(t.wait_until([&] { return run.log().find("window-lines 15") != std::string::npos; }))
      << run.log();
  ASSERT_TRUE(t.settle());
  // 5 system rows: the divider is screen row 8.
  EXPECT_EQ(t.cell(8, 0).glyph, U'╠') << run.screen();
  EXPECT_EQ(t.cell(8, 40).glyph, U'═');
  // Row 18 is where the divider stands for a 15-row system window. Here it must be plain side
  // border.
  EXPECT_EQ(t.cell(18, 0).glyph, U'║');
  t.escape();
  // No earlier answer contains this text (they are -1, 5, 15 and 21), so it marks the second split
  // as done and the script as close to its second key wait.
  ASSERT_TRUE(t.wait_until([&] { return run.log().find("window-lines 0") != std::string::npos; }));
  ASSERT_TRUE(t.settle());
  // Single mode: no divider anywhere, one window over all 21 text lines.
  for (int row = 3; row < 24; ++row) EXPECT_EQ(t.cell(row, 0).glyph, U'║') << row;
  EXPECT_EQ(t.cell(23, 78).glyph, U'B');
  // ALT-R beeps in single mode, ALT-A changes nothing.
  const int bells = t.bell_count();
  t.alt('r');
  ASSERT_TRUE(t.wait_until([&] { return t.bell_count() > bells; }));
  t.alt('a');
  ASSERT_TRUE(t.settle());
  // ALT-R would open the size box in split mode. The beep has arrived by now and the screen is at
  // rest, so a box that was going to open would be visible.
  EXPECT_EQ(run.screen().find("New Active Window Size"), std::string::npos);
  EXPECT_EQ(t.cell(10, 78).bg, palette(7));
  t.escape();
  run.finish(0);
  // The whole log is compared, which also fixes the order of the calls and shows that none was
  // skipped or answered twice.
  EXPECT_EQ(run.log(),
            "init-tutor 1\nwindow-lines -1\nwindow-columns 0\nsplit-screen 1\nwindow-lines 5\n"
            "window-lines 15\nget-keystroke 27\nsplit-screen 1\nwindow-lines 21\nwindow-lines 0\n"
            "get-keystroke 27\nsplit-screen 1\nwindow-lines 21\nsplit-screen 1\nwindow-lines 5\n"
            "end-tutor 1\ndone\n");
  run.expect_restored();
}

// ---------------------------------------------------------------------------------------------
// Token input

constexpr const char* kTokenScript =
    "(init-tutor)\n(split-screen 15)\n"
    "(get-token user)\n(get-token user)\n(get-token user)\n(get-token user)\n"
    "(get-token user)\n(get-token user)\n(get-token user)\n(facts)\n(get-keystroke user 27)\n"
    "(end-tutor)\n";

// Seven get-token calls are served from one burst of typing: two opening parentheses, assert, a, b
// and two closing ones. In the resulting facts the first number stays 0 for the response and the
// second counts the tokens from 0 to 6.
TEST(ScreenTokens, TypedStatementGivesOneFactPerToken) {
  ScriptRun run(kTokenScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.type("(assert (a b)) ");
  // The facts call closes its list with end-facts, so once that line is there the list above it is
  // complete.
  ASSERT_TRUE(run.wait_log("end-facts")) << run.log() << run.screen();
  ASSERT_TRUE(t.settle());
  // The seven facts are searched for as one string, so they must stand next to each other and in
  // typing order, with nothing in between.
  EXPECT_NE(run.log().find("(user-response 0 0 \"(\")\n(user-response 0 1 \"assert\")\n"
                           "(user-response 0 2 \"(\")\n(user-response 0 3 \"a\")\n"
                           "(user-response 0 4 \"b\")\n(user-response 0 5 \")\")\n"
                           "(user-response 0 6 \")\")\n"),
            std::string::npos)
      << run.log();
  // The text is echoed in the user window (screen row 19).
  EXPECT_EQ(t.text_at(19, 1, 15), "(assert (a b)) ");
  t.escape();
  run.finish(0);
}

// A token that was already reported is edited again. The first Backspace takes the blank, the
// second takes the t and so reaches into the token: its fact is withdrawn and a remove fact is
// asserted. The new blank ends the token as "asser", again with number 0.
TEST(ScreenTokens, BackspaceReopensAReportedToken) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-token user)\n(get-token user)\n"
      "(facts)\n(get-keystroke user 27)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.type("assert ");
  // The token must have been reported before the Backspaces arrive. Otherwise it would be edited
  // while still being typed, and there would be no fact to withdraw.
  ASSERT_TRUE(run.wait_log("get-token 1"));
  t.key(Key::kBackspace);
  t.key(Key::kBackspace);
  t.type(" ");
  ASSERT_TRUE(run.wait_log("end-facts")) << run.log();
  std::string log = run.log();
  EXPECT_NE(log.find("(user-response remove 0 0 \"assert\")"), std::string::npos) << log;
  EXPECT_NE(log.find("(user-response 0 0 \"asser\")"), std::string::npos) << log;
  // The original fact must be gone, not merely joined by the remove fact and the new one.
  EXPECT_EQ(log.find("(user-response 0 0 \"assert\")"), std::string::npos) << log;
  ASSERT_TRUE(t.settle());
  // Five letters, the blank typed over the t in column 6, and column 7 where the first blank was
  // erased.
  EXPECT_EQ(t.text_at(19, 1, 7), "asser  ");
  t.escape();
  run.finish(0);
}

// F1 ends a get-token although "ab" has not been completed, and the call still answers 1. ALT-H
// during get-keystroke gives -2. The fact list then holds one help request and nothing for "ab".
TEST(ScreenTokens, HelpKeyAssertsHelpRequest) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-token user)\n(get-keystroke user 10)\n"
      "(facts)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.type("ab");
  t.function_key(1);
  ASSERT_TRUE(run.wait_log("get-token 1"));
  t.alt('h');  // the second help key
  ASSERT_TRUE(run.wait_log("end-facts")) << run.log();
  EXPECT_NE(run.log().find("get-keystroke -2\n(user-response help-request)\nend-facts"),
            std::string::npos)
      << run.log();
  // No Escape is needed here: the script has no further key wait after the second help key.
  run.finish(0);
}

// ---------------------------------------------------------------------------------------------
// Boxes

TEST(ScreenBoxes, PopUpMenuByKeysAndMouse) {
  // Five menus are answered in turn. Down and Enter choose item 2; Escape gives 0 whichever item
  // is lit; the third menu starts on item 3 because of the number before its items, so Enter alone
  // gives 3; a click on the third item gives 3 again. The last has 19 items, too many for the
  // screen, and gives 0 without waiting for a key.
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
  // The result of find is a byte offset in UTF-8 text and not a column, as the border glyphs take
  // several bytes. It is used here just to tell whether the item is on this row.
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
  ASSERT_TRUE(t.wait_for_text("CHOOSE"));
  ASSERT_TRUE(t.settle());
  // The menu follows the pointer; the press must not arrive together with the motion.
  t.mouse_move(10, 12);
  EXPECT_TRUE(t.wait_until([&] { return t.cell(10, 12).bg == palette(1); }))
      << "the highlight follows the pointer";
  ASSERT_TRUE(t.settle(milliseconds(150)));
  // A long gap: on a loaded machine a press and release read together lose the press.
  t.click(10, 12, 1, milliseconds(500));
  // The third menu has already logged a 3, so waiting for a single "pop-up 3" would succeed at
  // once. The pair of lines appears when the click has been answered too.
  ASSERT_TRUE(t.wait_until([&] {
    return run.log().find("\npop-up 3\npop-up 3\n") != std::string::npos;
  })) << run.log();
  EXPECT_TRUE(run.wait_log("end-tutor 1"));
  EXPECT_EQ(run.log(),
            "init-tutor 1\nsplit-screen 1\npop-up 2\npop-up 0\npop-up 3\npop-up 3\npop-up 0\n"
            "end-tutor 1\ndone\n");
  run.finish(0);
}

// Four entries: the first joins its two prompt strings and returns what is typed; the second is
// left empty, which gives "ERROR"; the third takes at most 3 characters; the last has two
// arguments and gives "ERROR" without opening a box.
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
  // The limit is 3, so a, b and c are kept and d is refused with the message.
  t.type("abcd");
  EXPECT_TRUE(t.wait_for_text("Buffer is full!")) << run.screen();
  t.key(Key::kBackspace);
  EXPECT_TRUE(
      t.wait_until([&] { return run.screen().find("Buffer is full!") == std::string::npos; }));
  // The Backspace above already took c and cleared the message. Of these three the first two take
  // b and a, and the third finds the buffer empty. Had d been stored, one more would be needed to
  // get the message.
  t.key(Key::kBackspace);
  t.key(Key::kBackspace);
  t.key(Key::kBackspace);
  EXPECT_TRUE(t.wait_for_text("Buffer is empty!")) << run.screen();
  t.function_key(2);
  EXPECT_TRUE(t.wait_for_text("Invalid character!")) << run.screen();
  // The entry must still work after the three error messages, and the result "xy" shows that
  // nothing of the refused input was kept.
  t.type("xy");
  t.enter();
  ASSERT_TRUE(run.wait_log("pop-text-entry \"xy\"")) << run.log();
  // Fewer than three arguments: the default at once.
  EXPECT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  // "ERROR" was logged before by the second entry, so the lines on both sides are included to pin
  // down the last one.
  EXPECT_NE(run.log().find("\"xy\"\npop-text-entry \"ERROR\"\nend-tutor"), std::string::npos);
  run.finish(0);
}

// The two boxes are closed in the two permitted ways, Escape and a right click. The calls with the
// arguments 0 3 message and with too few arguments both give 0 and open nothing, so the script
// runs on from the second box straight to the text in the system window.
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
  // The first box is expected to have rung the bell by the time its text is on the screen.
  const int bells = t.bell_count();
  EXPECT_GE(bells, 1);
  t.enter();
  t.type("x");
  ASSERT_TRUE(t.settle());
  EXPECT_NE(run.screen().find("Wrong token."), std::string::npos);
  // The call returns when its box is closed. With no format-print line in the log, Enter and x
  // have left the first box open.
  EXPECT_EQ(run.log().find("format-print"), std::string::npos);
  t.escape();
  ASSERT_TRUE(t.wait_for_text("Second box"));
  ASSERT_TRUE(t.settle());
  const std::string screen = run.screen();
  // The box's row is looked up on the screen instead of being worked out here, so the click lands
  // on the box wherever it is placed. The result is -1 if the text isn't on any of the 25 rows.
  const int row = [&] {
    for (int r = 0; r < 25; ++r) {
      if (t.row_text(r).find("Second box") != std::string::npos) return r;
    }
    return -1;
  }();
  ASSERT_GE(row, 0);
  // Button 3 is the right one, and column 40 is the middle of the 80 columns.
  t.click(row, 40, 3);
  ASSERT_TRUE(t.wait_for_text("to the window"));
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  EXPECT_EQ(run.log(),
            "init-tutor 1\nsplit-screen 1\nformat-print 1\nformat-print 1\nformat-print 0\n"
            "format-print 0\nformat-print 1\nget-keystroke 27\nend-tutor 1\ndone\n");
  run.finish(0);
}

// ---------------------------------------------------------------------------------------------
// Quitting and signals

TEST(ScreenQuit, CtrlCEndsWithCodeOneAndNoQuestion) {
  // The script is waiting for a token when Ctrl-C arrives. No colour was changed, so the program
  // ends with code 1 without the save question and without writing a colour file.
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(get-token user)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.ctrl('c');
  run.finish(1);
  EXPECT_EQ(run.screen().find("SAVE COLORS?"), std::string::npos);
  EXPECT_FALSE(fs::exists(run.dir() / "zunclr.dat"));
  run.expect_restored();
}

// The counterpart of the test above: one changed colour is enough for the question to appear on
// quitting. Saving doesn't alter the exit code, which stays 1 for a run that was quit.
TEST(ScreenQuit, ChangedColoursAreOfferedForSaving) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(get-token user)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.alt('f');  // next foreground colour of the system window
  // The colour change has to be carried out before ALT-Q, since it is what makes the program ask.
  ASSERT_TRUE(t.settle());
  t.alt('q');
  ASSERT_TRUE(t.wait_for_text("SAVE COLORS?")) << run.screen();
  t.enter();  // YES is preselected
  run.finish(1);
  ASSERT_TRUE(fs::exists(run.dir() / "zunclr.dat"));
  // A saved colour file has 42 bytes. The test of a corrupt file further down relies on the same
  // size and supplies one byte fewer.
  EXPECT_EQ(fs::file_size(run.dir() / "zunclr.dat"), 42u);
  run.expect_restored();
}

// ---------------------------------------------------------------------------------------------
// Terminal types and sizes

class TerminalTypeTest : public ::testing::TestWithParam<const char*> {};

// Checks text and restoring alone, because glyphs, colours and mouse differ between these types.
// The tests that depend on such a difference name their terminal type themselves.
TEST_P(TerminalTypeTest, KnownTypesDrawTheScreen) {
  ScriptRun run(kSplitScript, {.term = GetParam()});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1")) << run.log() << run.screen();
  EXPECT_TRUE(t.wait_for_text("DORVA INTELLIGENT TUTOR - Version 1.0")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("HELP"));
  t.escape();
  run.finish(0);
  EXPECT_NE(run.log().find("end-tutor 1"), std::string::npos);
  run.expect_restored();
}

INSTANTIATE_TEST_SUITE_P(Types, TerminalTypeTest,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux",
                                           "vt100", "ibm-pc", "bios-pc", ""));

// The whole frame is one column narrower on this type: its right corner moves from column 79 to
// 78. On terminals of this kind, writing the last cell of the last line can scroll the screen,
// which would push the banner off.
TEST(TerminalType, AnsiTypesLeaveTheLastColumnFree) {
  ScriptRun run(kSplitScript, {.term = "ansi-pc"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1")) << run.screen();
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(t.cell(0, 78).glyph, U'╗');
  EXPECT_EQ(t.cell(0, 79).glyph, U' ');
  t.escape();
  run.finish(0);
}

TEST(TerminalType, UnknownTypeIsRefused) {
  ScriptRun run(kSplitScript, {.term = "no-such-terminal"});
  Terminal& t = run.term();
  // No key is sent: without a screen the key wait answers -1 at once, so the script runs through
  // to its end by itself.
  ASSERT_TRUE(run.wait_log("done")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Bad terminal type no-such-terminal!")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Use \"set TERM=ibm-pc|ega-pc|bios-pc|c_ansi-pc|ansi-pc\""));
  // A refused set-up isn't fatal. The calls that follow report failure, the script reaches its
  // last line and the program still exits with 0.
  EXPECT_EQ(run.log(), "init-tutor 0\nsplit-screen 0\nget-keystroke -1\nend-tutor 0\ndone\n");
  run.finish(0);
}

// This is the size check at start, which refuses to open the screen. Shrinking to the same 20x70
// while the tutor runs is handled differently: it asks for room and keeps the script waiting.
TEST(TerminalSize, TooSmallIsRefusedPlainly) {
  ScriptRun run(kSplitScript, {.rows = 20, .cols = 70});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("done")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("at least 80 columns and 25 lines")) << run.screen();
  EXPECT_NE(run.log().find("init-tutor 0\n"), std::string::npos);
  run.finish(0);
}

TEST(TerminalSize, ResizeRedrawsAtTheNewSize) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(format-print 0 system \"kept across the resize\")\n"
      "(get-keystroke system 27)\n(window-lines system)\n(window-columns)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("kept across the resize"));
  t.resize(43, 100);
  // Row 42 doesn't exist on the old 25-line screen, so a corner there can come from nothing but
  // the redraw.
  ASSERT_TRUE(t.wait_until([&] { return t.cell(42, 0).glyph == U'╚'; })) << run.screen();
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(t.cell(0, 99).glyph, U'╗');
  EXPECT_EQ(t.cell(42, 99).glyph, U'╝');
  EXPECT_TRUE(t.wait_for_text("kept across the resize")) << run.screen();
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  // 15 of 21 rows become trunc(39 * 15 / 21) = 27.
  EXPECT_NE(run.log().find("window-lines 27\nwindow-columns 96\n"), std::string::npos) << run.log();
}

// ---------------------------------------------------------------------------------------------
// Command keys

TEST(ScreenCommands, ScrollingMovesTheViewAndTheIndicators) {
  // Thirty lines go into a window of 15 rows, so there is always text out of view. The strip's end
  // cells tell on which side: T and B mean that the end is reached, the arrows that more lies
  // beyond.
  std::string script = "(init-tutor)\n(split-screen 15)\n";
  for (int i = 1; i <= 30; ++i) {
    script += "(format-print 0 system \"line " + std::to_string(i) + "\" crlf)\n";
  }
  script += "(get-keystroke system 27)\n(end-tutor)\n";
  ScriptRun run(script);
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("line 30"));
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(t.cell(3, 78).glyph, U'↑') << run.screen();
  EXPECT_EQ(t.cell(17, 78).glyph, U'B');
  t.key(Key::kHome);
  ASSERT_TRUE(t.wait_until([&] { return t.cell(3, 78).glyph == U'T'; })) << run.screen();
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(t.text_at(3, 1, 6), "line 1");
  EXPECT_EQ(t.cell(17, 78).glyph, U'↓');
  const int bells = t.bell_count();
  t.key(Key::kHome);  // already at the top: a beep, nothing moves
  ASSERT_TRUE(t.wait_until([&] { return t.bell_count() > bells; }));
  // Down moves the view by one line, so the second line comes to the top.
  t.key(Key::kDown);
  ASSERT_TRUE(t.wait_until([&] { return t.text_at(3, 1, 6) == "line 2"; })) << run.screen();
  t.key(Key::kEnd);
  ASSERT_TRUE(t.wait_until([&] { return t.cell(17, 78).glyph == U'B'; }));
  EXPECT_TRUE(t.wait_for_text("line 30"));
  t.escape();
  run.finish(0);
}

// Shows that ALT-A moves the grey light bar to the other window and back. It must be back on the
// system window before ALT-R, since the resize applies to the active window.
TEST(ScreenCommands, ToggleAndResizeTheActiveWindow) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-keystroke system 27)\n"
      "(window-lines system)\n(window-lines user)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(t.cell(6, 78).bg, palette(7));  // system light bar lit
  EXPECT_EQ(t.cell(21, 78).bg, palette(0));
  t.alt('a');
  ASSERT_TRUE(t.wait_until([&] { return t.cell(21, 78).bg == palette(7); })) << run.screen();
  EXPECT_EQ(t.cell(6, 78).bg, palette(0));
  t.alt('a');
  ASSERT_TRUE(t.wait_until([&] { return t.cell(6, 78).bg == palette(7); }));
  t.alt('r');
  ASSERT_TRUE(t.wait_for_text("New Active Window Size")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("15 rows"));
  // Ten steps of one row take the size from 15 to 5, the least that split-screen grants as well.
  // The user window gets the rest: 21 - 1 - 5 = 15, as the log confirms.
  for (int i = 0; i < 10; ++i) t.key(Key::kUp);
  t.enter();
  // System window 5 rows: the divider moves to screen row 8.
  ASSERT_TRUE(t.wait_until([&] { return t.cell(8, 0).glyph == U'╠'; })) << run.screen();
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1"));
  EXPECT_NE(run.log().find("window-lines 5\nwindow-lines 15\n"), std::string::npos) << run.log();
}

// The information box opens over a token that is still being typed. Escape closes the box and
// leaves "ab" pending, and the blank then completes it, so that get-token returns and the script
// can end.
TEST(ScreenCommands, InformationTextForATokenBeingTyped) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(get-token user)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.type("ab");
  t.alt('=');
  ASSERT_TRUE(t.wait_for_text("Waiting for current token to be completed")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("by one of the following delimeters :"));
  t.escape();
  t.type(" ");
  ASSERT_TRUE(run.wait_log("end-tutor 1"));
  run.finish(0);
}

// Saves the colours, changes one, and loads the file again. The background of cell (5, 5), inside
// the system window, goes from 0 to 1 with ALT-B and must return to 0, which shows that the values
// came from the file.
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
  ASSERT_TRUE(t.settle());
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
  ASSERT_TRUE(t.settle());
  // This Escape is for the script's key wait; the one before it closed the message box. No save
  // question is answered in this test, though ALT-B had changed a colour before the load.
  t.escape();
  run.finish(0);
}

// Picks a colour by way of the menu and its grid. Enter in the grid accepts the choice and goes
// back to the menu, and the first Escape closes the menu. The second Escape ends the key wait, and
// as a colour differs now, the question about saving comes up on this normal way out too.
TEST(ScreenCommands, ColourSetUpGridAndDefaults) {
  ScriptRun run(kSplitScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.alt('k');
  ASSERT_TRUE(t.wait_for_text("System Window")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("<CRT> Pick Color for Item"));
  t.type("D");  // all defaults already: the menu stays
  ASSERT_TRUE(t.settle());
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
  // YES is preselected, so Down moves to the refusal. The exit code is 0, because the script ended
  // by itself, and no colour file may be left behind.
  t.key(Key::kDown);
  t.enter();
  run.finish(0);
  EXPECT_FALSE(fs::exists(run.dir() / "zunclr.dat"));
}

// ---------------------------------------------------------------------------------------------
// Functions answered from the window records

TEST(ScreenFunctions, QueriesHoldPrintAndRouterNames) {
  // One script runs through the calls that need no key, with two key waits for looking at the
  // screen. A second init-tutor is accepted and gives 1. The advance by 2 takes the system cursor
  // from row 1 to row 3, and a negative advance gives 0. Text printed to werror must not show up
  // on the screen.
  ScriptRun run(
      "(init-tutor)\n(init-tutor)\n(split-screen 15)\n"
      "(format-print 0 system \"abc\")\n(window-cursor-y system)\n(window-cursor-x system)\n"
      "(advance-cursor system 2 3)\n(window-cursor-y system)\n(window-cursor-x system)\n"
      "(advance-cursor user -1 0)\n(window-columns)\n"
      "(probe s.scr)\n(probe no-such-file)\n(reset-hold-print system-hold)\n"
      "(tutor-token-type \"?x\")\n(tutor-token-type \"$?\")\n(tutor-token-type \"\\\"s\\\"\")\n"
      "(token-in-progressp user)\n(get-mode)\n"
      "(printout t \"through t\" crlf)\n(printout werror \"never seen\" crlf)\n"
      "(format-print 0 user-hold \"u1\" crlf \"u2\" crlf \"u3\" crlf \"u4\" crlf \"u5\" crlf "
      "\"u6\" crlf \"u7\")\n"
      "(get-keystroke user 27)\n(clear-buffer user)\n(scroll-end system)\n"
      "(get-keystroke user 27)\n(end-tutor)\n(printout t \"after the end\" crlf)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("through t")) << run.screen();
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(run.screen().find("never seen"), std::string::npos);
  // Held printing shows one window's worth (5 rows) and announces the rest with the arrow.
  EXPECT_TRUE(t.wait_for_text("u5"));
  EXPECT_EQ(run.screen().find("u6"), std::string::npos) << run.screen();
  // Seven lines were printed to a window of 5 rows in hold mode, so u1 to u5 are shown while u6
  // and u7 wait below. Without the hold, the view would follow the printing to u7.
  EXPECT_EQ(t.cell(23, 78).glyph, U'↓');
  t.escape();
  // After the key the script clears the user buffer. There is nothing below the view any more, so
  // the arrow gives way to B.
  ASSERT_TRUE(t.wait_until([&] { return t.cell(23, 78).glyph == U'B'; }));
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(run.screen().find("u5"), std::string::npos) << run.screen();
  t.escape();
  // This line is printed after end-tutor, when printout writes to the ordinary terminal again.
  ASSERT_TRUE(t.wait_for_text("after the end")) << run.screen();
  EXPECT_TRUE(run.wait_log("done"));
  EXPECT_EQ(run.log(),
            "init-tutor 1\ninit-tutor 1\nsplit-screen 1\nformat-print 1\n"
            "window-cursor-y 1\nwindow-cursor-x 5\nadvance-cursor 1\nwindow-cursor-y 3\n"
            "window-cursor-x 5\nadvance-cursor 0\nwindow-columns 76\nprobe 1\nprobe 0\n"
            "reset-hold-print 1\ntutor-token-type 5\ntutor-token-type 2\ntutor-token-type 1\n"
            "token-in-progressp 0\nget-mode 0\nprintout -\nprintout -\nformat-print 1\n"
            "get-keystroke 27\nclear-buffer 1\nscroll-end 1\nget-keystroke 27\nend-tutor 1\n"
            "printout -\ndone\n");
  run.finish(0);
}

// Two tokens are typed without a blank between them. Taking back number 1 withdraws both, and the
// text counts as a token in progress again. Number 7 doesn't exist and gives 0. After new-response
// nothing is in progress, and the next token is numbered 1 0: second response, first token.
TEST(ScreenFunctions, UngetTokenWithdrawsAndReopensATouchingToken) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-token user)\n(get-token user)\n"
      "(unget-token user 1)\n(token-in-progressp user)\n(unget-token user 7)\n(facts)\n"
      "(new-response user)\n(token-in-progressp user)\n(get-token user)\n(facts)\n"
      "(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.type("?x<- ");
  ASSERT_TRUE(run.wait_log("end-facts")) << run.log();
  std::string log = run.log();
  // ?x and <- touch: taking back <- also takes back ?x, which is typed again.
  EXPECT_NE(log.find("unget-token 1\ntoken-in-progressp 1\nunget-token 0\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("(user-response remove 0 1 \"<-\")"), std::string::npos) << log;
  EXPECT_NE(log.find("(user-response remove 0 0 \"?x\")"), std::string::npos) << log;
  // The typing has to wait for this line. It follows new-response in the script, so "b" is sure to
  // count for the new response and not for the reopened token.
  ASSERT_TRUE(run.wait_log("token-in-progressp 0"));
  t.type("b ");
  ASSERT_TRUE(t.wait_until([&] { return run.log().find("done") != std::string::npos; }))
      << run.log();
  EXPECT_NE(run.log().find("(user-response 1 0 \"b\")"), std::string::npos) << run.log();
  run.finish(0);
}

// The codes after the window name are the keys asked for, and they decide what Enter answers: 10
// where 10 is listed, 13 where 13 is. The code 400 is not valid and gives -1 without waiting. The
// help key gives -2 although the last call asks for 10 alone.
TEST(ScreenFunctions, GetKeystrokeCodesCommandsAndHelp) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-keystroke system 10 27)\n"
      "(get-keystroke system 10 27)\n(get-keystroke system 13)\n(get-keystroke system 360)\n"
      "(get-keystroke system 400)\n(get-keystroke user 10)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.settle());
  const int bells = t.bell_count();
  t.function_key(9);  // unbound: a beep
  t.type("z");        // printable and not asked for: ignored
  ASSERT_TRUE(t.wait_until([&] { return t.bell_count() > bells; }));
  t.enter();
  ASSERT_TRUE(run.wait_log("get-keystroke 10")) << run.log();
  t.escape();
  ASSERT_TRUE(run.wait_log("get-keystroke 27")) << run.log();
  t.enter();
  ASSERT_TRUE(run.wait_log("get-keystroke 13")) << run.log();
  // A mouse is present here, so 360 is a valid code: a click anywhere returns it.
  ASSERT_TRUE(t.settle());
  t.click(12, 40);
  ASSERT_TRUE(run.wait_log("get-keystroke 360")) << run.log();
  ASSERT_TRUE(run.wait_log("get-keystroke -1"));
  t.function_key(1);
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  // The two answers stand next to each other: -1 came without any key, and F1 went to the call
  // after it.
  EXPECT_NE(run.log().find("get-keystroke -1\nget-keystroke -2\n"), std::string::npos);
  run.finish(0);
}

TEST(ScreenFunctions, MouseCodesNeedAMouse) {
  // The same code 360 that a click answers on a terminal with a mouse is refused at once here, so
  // the script ends without any input. The message about the mouse is looked for after the program
  // has exited.
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(get-keystroke system 360)\n(end-tutor)\n",
                {.term = "vt100"});
  ASSERT_TRUE(run.wait_log("done")) << run.screen();
  EXPECT_NE(run.log().find("get-keystroke -1\n"), std::string::npos);
  run.finish(0);
  EXPECT_TRUE(run.term().wait_for_text("Mouse not installed."));
}

// ---------------------------------------------------------------------------------------------
// Mouse on the scroll-bar strip

TEST(ScreenMouse, StripClicksScrollSwitchAndAskForHelp) {
  // The 30 rows overfill the system window, so that its strip has something to scroll. The script
  // waits in get-token meanwhile, and the clicks on the strip are carried out without ending that
  // wait.
  std::string script = "(init-tutor)\n(split-screen 15)\n";
  for (int i = 1; i <= 30; ++i) {
    script += "(format-print 0 system \"row " + std::to_string(i) + "\" crlf)\n";
  }
  script += "(get-token user)\n(facts)\n(end-tutor)\n";
  ScriptRun run(script);
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("row 30"));
  ASSERT_TRUE(t.settle());
  // Reports that reach curses in one read collapse into the last: let each click settle.
  auto click = [&](int row, int col, int button) {
    t.click(row, col, button);
    ASSERT_TRUE(t.settle(milliseconds(150)));
  };
  click(3, 78, 3);  // right on the system window's top cell: to the top
  EXPECT_EQ(t.text_at(3, 1, 5), "row 1") << run.screen();
  // A page is one line less than the window's 15 rows: from row 1 the view moves 14 lines, and row
  // 15 comes to the top.
  click(17, 78, 1);  // left on its bottom cell: a page down
  EXPECT_EQ(t.text_at(3, 1, 6), "row 15") << run.screen();
  click(21, 78, 3);  // right on the inactive user light bar: nothing
  EXPECT_EQ(t.cell(21, 78).bg, palette(0));
  click(21, 78, 1);  // left: the user window becomes active
  EXPECT_EQ(t.cell(21, 78).bg, palette(7)) << run.screen();
  // The wait for a token must survive this click. The next one, on the HELP box in columns 74 to
  // 77, is the one that ends it with a help request.
  click(12, 40, 1);   // inside a text window: nothing at all
  t.click(1, 75, 1);  // the HELP box
  ASSERT_TRUE(run.wait_log("end-facts")) << run.log();
  EXPECT_NE(run.log().find("get-token 1\n(user-response help-request)\nend-facts"),
            std::string::npos)
      << run.log();
  run.finish(0);
}

// ---------------------------------------------------------------------------------------------
// Display mode, shell commands, exit paths

TEST(ScreenModes, EgaFollowsTheTerminalHeight) {
  // The same script runs at both heights, and the mode that fits the height is the one granted: at
  // 25 lines get-mode gives 0 and ega is refused, at 43 lines it gives 1 and cga is refused.
  // Asking for the current mode again still gives 1 after changes have been forbidden.
  const std::string script =
      "(init-tutor)\n(split-screen 15)\n(get-mode)\n(set-mode ega)\n(set-mode cga)\n"
      "(forbid-change-mode 1)\n(set-mode cga)\n(end-tutor)\n";
  {
    ScriptRun run(script, {.rows = 25, .cols = 80});
    Terminal& t = run.term();
    // The refusal opens a box that holds the script until Escape. The run at 43 lines sends no key
    // at all, so refusing cga there opens no box.
    ASSERT_TRUE(t.wait_for_text("Sorry, this machine does not support EGA!!")) << run.screen();
    t.escape();
    ASSERT_TRUE(run.wait_log("done"));
    EXPECT_EQ(run.log(),
              "init-tutor 1\nsplit-screen 1\nget-mode 0\nset-mode 0\nset-mode 1\n"
              "forbid-change-mode 1\nset-mode 1\nend-tutor 1\ndone\n");
    run.finish(0);
  }
  {
    ScriptRun run(script, {.rows = 43, .cols = 80});
    ASSERT_TRUE(run.wait_log("done")) << run.screen();
    EXPECT_EQ(run.log(),
              "init-tutor 1\nsplit-screen 1\nget-mode 1\nset-mode 1\nset-mode 0\n"
              "forbid-change-mode 1\nset-mode 0\nend-tutor 1\ndone\n");
    run.finish(0);
  }
}

// While the prompt is waiting, the terminal must be out of the alternate screen, so that the
// command's output goes to the ordinary one. The key typed there brings the tutor back and isn't
// passed on to it.
TEST(ScreenShell, CommandRunsWithTheScreenSuspended) {
  ScriptRun run(kSplitScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(run.enter_command("echo ran > out.txt")) << run.screen();
  ASSERT_TRUE(t.wait_for_text("Press any key to return to DORVA ZUN...")) << run.screen();
  EXPECT_FALSE(t.modes().alt_screen);
  t.type("k");
  ASSERT_TRUE(t.wait_for_text("DORVA INTELLIGENT TUTOR")) << run.screen();
  EXPECT_TRUE(t.modes().alt_screen);
  // The command wrote to a relative path, so finding the file here also shows that it ran in the
  // test's own directory.
  std::ifstream out(run.dir() / "out.txt");
  std::string word;
  out >> word;
  EXPECT_EQ(word, "ran");
  t.escape();
  run.finish(0);
}

TEST(ScreenShell, EmptyCommandRunsError) {
  // The program called ERROR is supplied as a script in the run's directory, and "." is added at
  // the end of PATH so that the shell finds it there. PATH must be set where the tests run.
  ScriptRun run(kSplitScript, {.env = {"PATH=" + std::string(getenv("PATH")) + ":."},
                               .files = {{"ERROR", "#!/bin/sh\necho the ERROR command ran\n"}}});
  // The shell runs the script by name, so it needs the execute bit, and it must have it before the
  // empty command is entered.
  fs::permissions(run.dir() / "ERROR", fs::perms::owner_all);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(run.enter_command("")) << run.screen();
  ASSERT_TRUE(t.wait_for_text("the ERROR command ran")) << run.screen();
  ASSERT_TRUE(t.wait_for_text("Press any key to return to DORVA ZUN..."));
  t.type(" ");
  ASSERT_TRUE(t.wait_for_text("DORVA INTELLIGENT TUTOR"));
  t.escape();
  run.finish(0);
}

TEST(ScreenShell, ShellEscapeRunsComspec) {
  ScriptRun run(kSplitScript, {.env = {"COMSPEC=/bin/sh"}});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.alt('p');
  ASSERT_TRUE(t.wait_for_text("Type EXIT to return to DORVA ZUN...")) << run.screen();
  // The carriage return is what the Enter key sends. The file shows that a shell took the line,
  // and exit brings the tutor back without another key press.
  t.type("touch shell-was-here; exit\r");
  ASSERT_TRUE(t.wait_for_text("DORVA INTELLIGENT TUTOR")) << run.screen();
  EXPECT_TRUE(fs::exists(run.dir() / "shell-was-here"));
  t.escape();
  run.finish(0);
}

class SignalTest : public ::testing::TestWithParam<int> {};

// A signal sent from outside must still give the terminal back, and the exit code is 128 plus its
// number: 143 for SIGTERM (15), 130 for SIGINT (2). Ctrl-C typed on the keyboard is different: it
// is read as a key and ends with 1.
TEST_P(SignalTest, EverySignalLeavesTheTerminalRestored) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(get-token user)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  // Without this check the test could pass on a terminal that had not been switched in the first
  // place.
  ASSERT_TRUE(t.modes().alt_screen);
  t.send_signal(GetParam());
  EXPECT_EQ(t.wait_exit(), 128 + GetParam());
  run.expect_restored();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV));

// The script ends with the screen still open, as there is no end-tutor call. The program must
// still come to a normal exit with 0.
TEST(ScreenExit, LeavingWithoutEndTutorRestoresTheTerminal) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n");
  ASSERT_TRUE(run.wait_log("done"));
  run.finish(0);
}

// ---------------------------------------------------------------------------------------------
// What a keystroke costs on the wire

TEST(ScreenOutput, EchoAndMessageBoxSendOnlyWhatChanged) {
  // The log line waited for below belongs to the print into the system window. After it the script
  // stops in get-token, and the message box is opened as soon as the token is complete.
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(format-print 0 system \"Type the fact.\" crlf)\n"
      "(get-token user)\n"
      "(format-print 1 1 message \"The relation name must be a word.\" crlf "
      "\"Try the token again.\")\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("format-print 1"));
  ASSERT_TRUE(t.settle());
  // The output is cleared after it has come to rest, so that what is counted next was caused by
  // the one key. The same is done before the blank.
  t.clear_output();
  t.type("a");
  ASSERT_TRUE(t.wait_until([&] { return t.cell(19, 1).glyph == U'a'; }));
  ASSERT_TRUE(t.settle());
  const std::size_t echo = t.output().size();
  t.clear_output();
  // The blank ends the token, so this measurement covers the echo of the blank and the drawing of
  // the whole message box.
  t.type(" ");
  ASSERT_TRUE(t.wait_for_text("Try the token again."));
  ASSERT_TRUE(t.settle());
  const std::size_t box = t.output().size();
  t.clear_output();
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1"));
  std::cout << "bytes for one echoed character: " << echo
            << "; for the delimiter and the judged token's message box: " << box << "\n";
  // Both numbers also go into the XML report of the test run, where they can be compared between
  // runs. The checks below set no more than upper limits.
  RecordProperty("echo_bytes", static_cast<int>(echo));
  RecordProperty("message_box_bytes", static_cast<int>(box));
  // A full redraw of the 80x25 screen is several thousand bytes; these must be far less. The
  // echo is the character with its colour set and reset around it.
  EXPECT_LE(echo, 48u);
  EXPECT_LE(box, 1200u);
  run.finish(0);
}

// ---------------------------------------------------------------------------------------------
// Settings files read at set-up

std::string key_file_without_f1() {
  // The defaults are copied into a local table, so unbinding the key here affects the file's
  // contents and not the defaults.
  dorva::screen::KeyTable table = dorva::screen::default_key_table();
  // The codes from 261 up are stored behind 32 other entries, so code r is at index 32 + (r -
  // 261). F1 sends 261, as the raw code test shows, and is therefore entry 32.
  table[32 + (dorva::screen::kRawF1 - 261)] = dorva::screen::kKeyUnbound;
  // Signature and table are copied by range, not as C strings, so a zero byte in either doesn't
  // cut the file short.
  std::string bytes(dorva::screen::kKeyFileSignature.begin(),
                    dorva::screen::kKeyFileSignature.end());
  bytes.append(table.begin(), table.end());
  return bytes;
}

TEST(ScreenSettings, KeyFileRebindsAndCorruptColourFileIsReported) {
  // One byte short of the 42 that a saved colour file has, which is enough for the file to be
  // rejected.
  std::string colours = "\xDE\xBC\xDC\xFE" + std::string(37, '\x11');  // 41 bytes
  ScriptRun run(kSplitScript,
                {.files = {{"zunkey.dat", key_file_without_f1()}, {"zunclr.dat", colours}}});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.settle());
  // Defaults in force: the border is blue on black.
  EXPECT_EQ(t.cell(0, 0).fg, palette(1));
  const int bells = t.bell_count();
  t.function_key(1);  // unbound now: a beep, no help
  ASSERT_TRUE(t.wait_until([&] { return t.bell_count() > bells; }));
  // ALT-H is bound separately, so it still asks for help and ends the key wait. This shows that
  // one entry of the table was changed and the rest left alone.
  t.alt('h');
  ASSERT_TRUE(run.wait_log("get-keystroke -2")) << run.log();
  ASSERT_TRUE(run.wait_log("done"));
  // The messages wait until the screen is given back.
  EXPECT_TRUE(t.wait_for_text("Color setup file corrupted...Default colors will be used."))
      << run.screen();
  run.finish(0);
}

// Changes of mode are forbidden before the screen is set up, while the terminal type asks for EGA.
// The set-up must still succeed, with a message instead of a failure.
TEST(ScreenSettings, ForbiddenEgaRequestFallsBackWithAMessage) {
  ScriptRun run(
      "(forbid-change-mode 1)\n(init-tutor)\n(split-screen 15)\n(get-mode)\n"
      "(end-tutor)\n",
      {.rows = 43, .cols = 80, .term = "ega-pc"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("done")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("EGA not supported...using CGA environment.")) << run.screen();
  EXPECT_NE(run.log().find("init-tutor 1\nsplit-screen 1\n"), std::string::npos) << run.log();
  run.finish(0);
}

// ---------------------------------------------------------------------------------------------
// A real multiplexer: its own key sequences and terminal types

class TmuxTest : public ::testing::TestWithParam<const char*> {};

// There is no ScriptRun here: the test writes the script itself, starts the script program inside
// tmux, and reads the pane back through tmux. The keys therefore arrive in the form that tmux
// gives them. Where tmux isn't installed, the test is skipped before it creates anything.
TEST_P(TmuxTest, KeysGlyphsAndRestoreUnderTmux) {
  if (!dorva::harness::tmux_available()) GTEST_SKIP() << "no tmux";
  // This must be a writable array, as mkdtemp replaces the X characters in place with the name it
  // chose.
  char templ[] = "/tmp/dorva-screen-tmux-XXXXXX";
  fs::path dir = mkdtemp(templ);
  std::string script = "(init-tutor)\n(split-screen 15)\n";
  for (int i = 1; i <= 30; ++i) {
    script += "(format-print 0 system \"item " + std::to_string(i) + "\" crlf)\n";
  }
  script += "(get-keystroke system 27)\n(end-tutor)\n";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before tmux starts the program.
  std::ofstream(dir / "s.scr") << script;
  dorva::harness::TmuxLaunch launch;
  launch.argv = {SCREEN_SCRIPT, (dir / "s.scr").string(), (dir / "s.log").string()};
  launch.term = GetParam();
  launch.cwd = dir.string();
  launch.env = {"NCURSES_GPM_TERMS=none"};
  {
    dorva::harness::TmuxSession s(launch);
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(s.wait_for_text("item 30")) << s.capture();
    const std::string top = s.capture_row(0);
    // The glyph takes 3 bytes in UTF-8, so the cut ends just behind it. If it isn't found, npos +
    // 3 wraps round to 2, and the 2 bytes left can't equal the expected 6, so the check fails as
    // it should.
    EXPECT_EQ(top.substr(0, top.find("═") + 3), "╔═") << top;
    EXPECT_NE(s.capture_row(18).find("╪═╣"), std::string::npos) << s.capture();
    ASSERT_TRUE(s.send_keys({"Home"}));
    // The blank after the number tells this line from item 10 to item 19.
    EXPECT_TRUE(s.wait_for_text("item 1 ")) << s.capture();
    EXPECT_TRUE(s.capture_row(3).find("item 1") != std::string::npos) << s.capture();
    ASSERT_TRUE(s.send_keys({"End"}));
    EXPECT_TRUE(s.wait_for_text("item 30")) << s.capture();
    ASSERT_TRUE(s.send_keys({"M-a"}));  // Alt as Escape + key
    ASSERT_TRUE(s.send_keys({"Escape"}));
    EXPECT_EQ(s.wait_exit(), 0);
    // Alternate screen, keypad cursor mode and mouse reporting as tmux itself records them for the
    // pane, read after the program has exited. All three must be off.
    EXPECT_EQ(s.format("#{alternate_on} #{keypad_cursor_flag} #{mouse_any_flag}"), "0 0 0");
  }
  // The session object is gone by now, so nothing uses the directory any more. The error code form
  // doesn't throw, and a failed clean-up doesn't fail the test.
  std::error_code ec;
  fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Types, TmuxTest, ::testing::Values("tmux-256color", "screen", "linux"));

// ---------------------------------------------------------------------------------------------
// Rule files run by the rule-base compiler's runner

Launch rule_launch(const std::string& file, int rows = 25, int cols = 80) {
  Launch launch;
  // The macros are string literals joined to the text beside them by the preprocessor's rules for
  // adjacent literals. The second is wrapped in std::string because a file name known at run time
  // is added.
  launch.argv = {DORVA_BINARY_DIR "/dorva-kbc", "run",
                 std::string(DORVA_SOURCE_DIR "/tests/screen_e2e/rules/") + file};
  launch.rows = rows;
  launch.cols = cols;
  launch.env = {"NCURSES_GPM_TERMS=none"};
  return launch;
}

TEST(ScreenRules, RuleDrawsTheScreenAndAMessageBox) {
  Terminal t(rule_launch("split_and_print.dvr"));
  ASSERT_TRUE(t.wait_for_text("A box from a rule.")) << t.screen_text();
  EXPECT_TRUE(t.wait_for_text("printed through t"));
  // Waits for the box to vanish, so that the next Escape answers the wait behind it and isn't
  // taken by the box.
  EXPECT_TRUE(t.wait_for_text("in the user window"));
  EXPECT_EQ(t.screen_text().find("never shown"), std::string::npos);
  EXPECT_EQ(t.cell(0, 0).glyph, U'╔');
  t.escape();
  ASSERT_TRUE(t.wait_until([&] { return t.screen_text().find("A box") == std::string::npos; }));
  t.escape();
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(t.wait_for_text("screen closed")) << t.screen_text();
  EXPECT_FALSE(t.modes().alt_screen);
}

TEST(ScreenRules, TokensReportedToRules) {
  Terminal t(rule_launch("read_tokens.dvr"));
  ASSERT_TRUE(t.wait_for_text("HELP")) << t.screen_text();
  ASSERT_TRUE(t.settle());
  t.type("(assert (a b)) ");
  // Token 6 is the last of the seven, so the earlier ones have been printed by the time it shows.
  EXPECT_TRUE(t.wait_for_text("token 6: )")) << t.screen_text();
  EXPECT_TRUE(t.wait_for_text("token 1: assert"));
  t.function_key(1);
  EXPECT_TRUE(t.wait_for_text("help asked")) << t.screen_text();
  t.type(";");  // STOP outranks SHOW: it waits for Escape and closes the screen
  ASSERT_TRUE(t.settle());
  t.escape();
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(t.wait_for_text("done reading"));
  EXPECT_FALSE(t.modes().alt_screen);
}

TEST(ScreenRules, BackspaceIntoATokenWhoseFactARuleRetracted) {
  Terminal t(rule_launch("retracted_token.dvr"));
  ASSERT_TRUE(t.wait_for_text("HELP")) << t.screen_text();
  ASSERT_TRUE(t.settle());
  // The blank completes token 0, and a rule retracts its fact at once, which "dropped 0" reports.
  // The withdrawal caused by the Backspaces further down therefore meets a fact that no longer
  // exists, and must still produce the remove fact.
  t.type("gone ");
  ASSERT_TRUE(t.wait_for_text("dropped 0")) << t.screen_text();
  ASSERT_TRUE(t.settle());
  t.key(Key::kBackspace);  // the blank
  t.key(Key::kBackspace);  // into "gone": withdrawn, its fact already gone
  t.type("e ");            // the rules see the "remove" fact once the token is complete
  EXPECT_TRUE(t.wait_for_text("removed 0: gone")) << t.screen_text();
  EXPECT_TRUE(t.wait_for_text("dropped 0")) << t.screen_text();
  t.type(";");
  ASSERT_TRUE(t.settle());
  t.escape();
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(t.wait_for_text("done reading"));
}

TEST(ScreenRules, CtrlCQuitsTheRunWithCodeOne) {
  Terminal t(rule_launch("read_tokens.dvr"));
  ASSERT_TRUE(t.wait_for_text("HELP")) << t.screen_text();
  ASSERT_TRUE(t.settle());
  // The key ends the run with 1 even though rules are in charge and not a script. Screen and mouse
  // modes must be switched off on this way out too.
  t.ctrl('c');
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_FALSE(t.modes().alt_screen);
  EXPECT_FALSE(t.modes().mouse);
}

// ---------------------------------------------------------------------------------------------
// Fewer colours, no colours, no UTF-8

TEST(ScreenLooks, EightColourTerminalsShowBrightAsBold) {
  // With 8 colours there is no index for the bright half, so white 15 is sent as colour 7 with
  // bold in place of the bright bit. The border's blue, CGA 1, has no bright bit: it becomes 4
  // without bold.
  ScriptRun run(kSplitScript, {.term = "screen"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.settle());
  const dorva::harness::Cell help = t.cell(1, 74);  // white (bright grey) on magenta
  EXPECT_EQ(help.fg, 7);
  EXPECT_EQ(help.bg, 5);
  EXPECT_TRUE(help.bold);
  EXPECT_EQ(t.cell(0, 0).fg, 4);  // the blue border, not bold
  EXPECT_FALSE(t.cell(0, 0).bold);
  t.escape();
  run.finish(0);
}

TEST(ScreenLooks, WithoutColoursHighlightsAreReverseVideo) {
  // This type has no colours, so what is on a grey background elsewhere must be told apart by
  // reverse video, and what is on black must stay normal.
  ScriptRun run(kSplitScript, {.term = "vt100"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.settle());
  EXPECT_TRUE(t.cell(1, 30).reverse);    // the title field, grey background
  EXPECT_TRUE(t.cell(6, 78).reverse);    // the active window's light bar
  EXPECT_FALSE(t.cell(21, 78).reverse);  // the other one
  EXPECT_FALSE(t.cell(0, 0).reverse);    // the frame
  EXPECT_FALSE(t.cell(5, 5).reverse);    // the text
  t.escape();
  run.finish(0);
}

TEST(ScreenLooks, WithoutUtf8TheFrameUsesLineDrawing) {
  // The positions are those of the UTF-8 frame at 25x80, and the double lines become single ones:
  // the divider's left end at (18, 0), its crossing with the strip at (18, 77), the last corner at
  // (24, 79). Letters such as the strip's T are unaffected.
  ScriptRun run(kSplitScript, {.locale = "C"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(t.cell(0, 0).glyph, U'┌');
  EXPECT_EQ(t.cell(0, 5).glyph, U'─');
  EXPECT_EQ(t.cell(18, 0).glyph, U'├');
  EXPECT_EQ(t.cell(18, 77).glyph, U'┼');
  EXPECT_EQ(t.cell(24, 79).glyph, U'┘');
  EXPECT_EQ(t.cell(3, 78).glyph, U'T');
  t.escape();
  run.finish(0);
}

TEST(ScreenLooks, TextBytesAreCodePage437Glyphs) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(format-print 0 system \"caf\x82 \xAE\xE1\xAF\")\n"
      "(get-keystroke system 27)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("format-print 1"));
  ASSERT_TRUE(t.settle());
  // The 8 counts screen cells. In UTF-8 the expected text is 12 bytes long, as four of its
  // characters take two bytes each.
  EXPECT_EQ(t.text_at(3, 1, 8), "café «ß»") << run.screen();
  t.escape();
  run.finish(0);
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
  ASSERT_TRUE(t.settle());
  // An empty result here means that the script is still waiting: the Escape sent while the request
  // for room was up has not been stored for it. The Escape at the end of the test is the one that
  // counts.
  EXPECT_EQ(run.log().find("get-keystroke"), std::string::npos);
  t.resize(25, 80);
  ASSERT_TRUE(t.wait_until([&] { return t.cell(24, 0).glyph == U'╚'; })) << run.screen();
  EXPECT_TRUE(t.wait_for_text("still here")) << run.screen();
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(run.screen().find("Please enlarge"), std::string::npos);
  t.escape();
  run.finish(0);
}

// ---------------------------------------------------------------------------------------------
// Raw key codes as the terminal sends the keys

TEST(ScreenKeys, EveryKindOfKeyArrivesAsItsRawCode) {
  using dorva::harness::kAlt;
  using dorva::harness::kCtrl;
  using dorva::harness::kShift;
  // One key as the harness sends it, and the code that get-keystroke must return for it.
  struct Press {
    std::function<void(Terminal&)> send;
    int raw;
  };
  // Samples the ends of each block of codes. Function keys take ten codes per modifier: 261 to 270
  // plain, then Shift from 271, Ctrl up to 290, and ALT-F2 at 292. ALT letters follow the
  // keyboard's rows: q is 332, a comes ten later at 342, and m is the last at 357. Ctrl-C is a
  // plain 3 here, whereas it quits during get-token.
  const std::vector<Press> presses = {
      {[](Terminal& t) { t.function_key(1); }, 261},
      {[](Terminal& t) { t.function_key(10); }, 270},
      {[](Terminal& t) { t.function_key(1, kShift); }, 271},
      {[](Terminal& t) { t.function_key(10, kCtrl); }, 290},
      {[](Terminal& t) { t.function_key(2, kAlt); }, 292},
      {[](Terminal& t) { t.key(Key::kTab, kShift); }, 301},
      {[](Terminal& t) { t.key(Key::kLeft, kCtrl); }, 303},
      {[](Terminal& t) { t.key(Key::kRight, kCtrl); }, 304},
      {[](Terminal& t) { t.key(Key::kEnd, kCtrl); }, 305},
      {[](Terminal& t) { t.key(Key::kPageDown, kCtrl); }, 306},
      {[](Terminal& t) { t.key(Key::kHome, kCtrl); }, 307},
      {[](Terminal& t) { t.key(Key::kPageUp, kCtrl); }, 308},
      {[](Terminal& t) { t.key(Key::kDown); }, 309},
      {[](Terminal& t) { t.key(Key::kUp); }, 310},
      {[](Terminal& t) { t.key(Key::kLeft); }, 311},
      {[](Terminal& t) { t.key(Key::kRight); }, 312},
      {[](Terminal& t) { t.key(Key::kHome); }, 313},
      {[](Terminal& t) { t.key(Key::kEnd); }, 314},
      {[](Terminal& t) { t.key(Key::kPageDown); }, 315},
      {[](Terminal& t) { t.key(Key::kPageUp); }, 316},
      {[](Terminal& t) { t.key(Key::kDelete); }, 317},
      {[](Terminal& t) { t.key(Key::kInsert); }, 318},
      {[](Terminal& t) { t.alt('1'); }, 320},
      {[](Terminal& t) { t.alt('0'); }, 329},
      {[](Terminal& t) { t.alt('-'); }, 330},
      {[](Terminal& t) { t.alt('='); }, 331},
      {[](Terminal& t) { t.alt('q'); }, 332},
      {[](Terminal& t) { t.alt('A'); }, 342},
      {[](Terminal& t) { t.alt('m'); }, 357},
      {[](Terminal& t) { t.key(Key::kUp, kCtrl); }, 358},
      {[](Terminal& t) { t.key(Key::kDown, kCtrl); }, 359},
      {[](Terminal& t) { t.key(Key::kBackspace); }, 8},
      {[](Terminal& t) { t.ctrl('h'); }, 8},
      {[](Terminal& t) { t.enter(); }, 13},
      {[](Terminal& t) { t.ctrl('j'); }, 10},
      {[](Terminal& t) { t.ctrl('c'); }, 3},
      {[](Terminal& t) { t.escape(); }, 27},
      {[](Terminal& t) { t.type("x"); }, 'x'},
  };
  std::string script = "(init-tutor)\n(split-screen 15)\n";
  // One call for each entry, without a list of codes, so that whatever key arrives is returned.
  // The script's length follows the table when entries are added.
  for (std::size_t i = 0; i < presses.size(); ++i) script += "(get-keystroke system)\n";
  script += "(end-tutor)\n";
  ScriptRun run(script);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.settle());
  std::string expected = "init-tutor 1\nsplit-screen 1\n";
  for (const Press& p : presses) {
    // The expected log grows by one line per key and is compared from its start, so a key that
    // gave two codes or none is caught at the next comparison.
    expected += "get-keystroke " + std::to_string(p.raw) + "\n";
    // The keys go out one at a time, each after the answer to the one before. Sent together,
    // Escape and the key after it could be read as one ALT key.
    p.send(t);
    // After the last key the script goes on to end-tutor, so the log may already hold more.
    ASSERT_TRUE(t.wait_until([&] { return run.log().starts_with(expected); }, milliseconds(5000)))
        << "expected raw " << p.raw << "\n"
        << run.log();
  }
  run.finish(0);
}

TEST(ScreenMouse, ClicksStillWorkAfterAMenuClosed) {
  std::string script = "(init-tutor)\n(split-screen 15)\n";
  for (int i = 1; i <= 30; ++i) {
    script += "(format-print 0 system \"row " + std::to_string(i) + "\" crlf)\n";
  }
  script += "(pop-up 5 10 \"MENU\" \"ONE\" \"TWO\")\n(get-keystroke system 27)\n(end-tutor)\n";
  ScriptRun run(script);
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("MENU"));
  ASSERT_TRUE(t.settle());
  // Cleared before the menu is closed, so that the sequences searched for below are the ones sent
  // on closing it and not those from start-up.
  t.clear_output();
  t.escape();
  ASSERT_TRUE(run.wait_log("pop-up 0"));
  ASSERT_TRUE(t.settle());
  // Motion reports off, and button reports (which xterm drops with them) on again.
  EXPECT_NE(t.output().find("\033[?1003l"), std::string::npos);
  // Searched for without its prefix, as the number may stand behind others in one combined
  // sequence.
  EXPECT_NE(t.output().find("1000h"), std::string::npos);
  EXPECT_TRUE(t.modes().mouse);
  t.click(3, 78, 3);  // to the top of the system window
  ASSERT_TRUE(t.wait_until([&] { return t.text_at(3, 1, 5) == "row 1"; })) << run.screen();
  t.escape();
  run.finish(0);
}

}  // namespace
