// Keys and clicks while the tutor waits end to end: every kind of key as its raw code,
// get-keystroke, scrolling, switching and resizing the windows, the information text, and the
// scroll-bar strip's mouse actions.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;

// The table drives both the script and the expected log, so a new key needs only a new row. Each
// key must answer exactly one get-keystroke call.
TEST(ScreenKeys, EveryKindOfKeyArrivesAsItsRawCode) {
  using dorva::harness::kAlt;
  using dorva::harness::kCtrl;
  using dorva::harness::kShift;
  struct Press {
    std::function<void(Terminal&)> send;
    int raw;
  };
  // The function keys fit steps of ten from 261: F1 is 261, SHIFT-F1 271, CTRL-F10 261 + 20 + 9 =
  // 290 and ALT-F2 261 + 30 + 1 = 292. The ALT letters fit keyboard order: q is 332, and after the
  // ten letters of its row a is 342. Backspace and CTRL-H share code 8, while Enter (13) and
  // CTRL-J (10) must stay apart.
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
  // One call per row, with no codes listed, so whatever key comes next ends the wait and is
  // logged. With fewer calls than rows the last keys would go unanswered.
  for (std::size_t i = 0; i < presses.size(); ++i) script += "(get-keystroke system)\n";
  script += "(end-tutor)\n";
  ScriptRun run(script);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.wait_idle());
  // Holds the whole log from its start, not just the newest line, so a lost, doubled or extra code
  // fails at the key that caused it.
  std::string expected = "init-tutor 1\nsplit-screen 1\n";
  for (const Press& p : presses) {
    expected += "get-keystroke " + std::to_string(p.raw) + "\n";
    // The next key is sent only after this one's code is logged, which keeps two keys from being
    // read together.
    p.send(t);
    // After the last key the script goes on to end-tutor, so the log may already hold more.
    ASSERT_TRUE(t.wait_until([&] { return run.log().starts_with(expected); }, milliseconds(5000)))
        << "expected raw " << p.raw << "\n"
        << run.log();
  }
  run.finish(0);
}

TEST(ScreenFunctions, GetKeystrokeCodesCommandsAndHelp) {
  // The first four calls are answered by Enter, Escape, Enter and a click. The call for 400
  // returns -1 without any input, and the last is ended by F1 with -2.
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-keystroke system 10 27)\n"
      "(get-keystroke system 10 27)\n(get-keystroke system 13)\n(get-keystroke system 360)\n"
      "(get-keystroke system 400)\n(get-keystroke user 10)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.wait_idle());
  // Taken before the key is sent, so that only a later beep satisfies the wait below.
  const int bells = t.bell_count();
  t.function_key(9);  // unbound: a beep
  t.type("z");        // printable and not asked for: ignored
  ASSERT_TRUE(t.wait_until([&] { return t.bell_count() > bells; }));
  // Enter answers as 10 here because the call lists 10; the third call lists 13, and there the
  // same key answers as 13.
  t.enter();
  ASSERT_TRUE(run.wait_log("get-keystroke 10")) << run.log();
  t.escape();
  ASSERT_TRUE(run.wait_log("get-keystroke 27")) << run.log();
  t.enter();
  ASSERT_TRUE(run.wait_log("get-keystroke 13")) << run.log();
  // A mouse is present here, so 360 is a valid code: a click anywhere returns it.
  ASSERT_TRUE(t.wait_idle());
  t.click(12, 40);
  ASSERT_TRUE(run.wait_log("get-keystroke 360")) << run.log();
  ASSERT_TRUE(run.wait_log("get-keystroke -1"));
  // F1 is not among the codes this call lists, yet it ends the wait: the result is -2, the request
  // for help.
  t.function_key(1);
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  // The two results must be adjacent, which ties -1 to the call for 400 and -2 to the call after
  // it.
  EXPECT_NE(run.log().find("get-keystroke -1\nget-keystroke -2\n"), std::string::npos);
  run.finish(0);
}

// On a vt100 terminal there is no mouse, so code 360 is refused with -1. No key is ever sent, so
// reaching "done" shows that the call did not wait.
TEST(ScreenFunctions, MouseCodesNeedAMouse) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(get-keystroke system 360)\n(end-tutor)\n",
                {.term = "vt100"});
  ASSERT_TRUE(run.wait_log("done")) << run.screen();
  EXPECT_NE(run.log().find("get-keystroke -1\n"), std::string::npos);
  run.finish(0);
  EXPECT_TRUE(run.term().wait_for_text("Mouse not installed."));
}

// Thirty lines overflow the 15-row system window, which covers screen rows 3 to 17. Column 78
// shows T or B when the view is at that end of the text, and an arrow when there is more beyond
// it.
TEST(ScreenCommands, ScrollingMovesTheViewAndTheIndicators) {
  std::string script = "(init-tutor)\n(split-screen 15)\n";
  for (int i = 1; i <= 30; ++i) {
    script += "(format-print 0 system \"line " + std::to_string(i) + "\" crlf)\n";
  }
  // Only Escape is asked for, so Home, End and Down act as scrolling commands instead of being
  // returned to the script.
  script += "(get-keystroke system 27)\n(end-tutor)\n";
  ScriptRun run(script);
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_frame("line 30"));
  EXPECT_EQ(t.cell(3, 78).glyph, U'↑') << run.screen();
  EXPECT_EQ(t.cell(17, 78).glyph, U'B');
  t.key(Key::kHome);
  ASSERT_TRUE(t.wait_until([&] { return t.cell(3, 78).glyph == U'T'; })) << run.screen();
  ASSERT_TRUE(t.wait_idle());
  EXPECT_EQ(t.text_at(3, 1, 6), "line 1");
  EXPECT_EQ(t.cell(17, 78).glyph, U'↓');
  const int bells = t.bell_count();
  t.key(Key::kHome);  // already at the top: a beep, nothing moves
  ASSERT_TRUE(t.wait_until([&] { return t.bell_count() > bells; }));
  t.key(Key::kDown);
  ASSERT_TRUE(t.wait_until([&] { return t.text_at(3, 1, 6) == "line 2"; })) << run.screen();
  t.key(Key::kEnd);
  ASSERT_TRUE(t.wait_until([&] { return t.cell(17, 78).glyph == U'B'; }));
  EXPECT_TRUE(t.wait_for_text("line 30"));
  t.escape();
  run.finish(0);
}

TEST(ScreenCommands, ToggleAndResizeTheActiveWindow) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-keystroke system 27)\n"
      "(window-lines system)\n(window-lines user)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.wait_idle());
  // Rows 6 and 21 of column 78 lie on the light bars of the system and user windows. Exactly one
  // is lit, and ALT-A moves the light to the other.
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
  // Ten steps up from 15 rows leave 5. The system window's text starts on screen row 3, so the
  // divider lands on 3 + 5 = 8.
  for (int i = 0; i < 10; ++i) t.key(Key::kUp);
  t.enter();
  // System window 5 rows: the divider moves to screen row 8.
  ASSERT_TRUE(t.wait_until([&] { return t.cell(8, 0).glyph == U'╠'; })) << run.screen();
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1"));
  // The window-lines calls run only after Escape has ended get-keystroke, so they report the sizes
  // after the change. The user window takes the rows the system window gave up: 5 + 15 = 20.
  EXPECT_NE(run.log().find("window-lines 5\nwindow-lines 15\n"), std::string::npos) << run.log();
}

TEST(ScreenCommands, InformationTextForATokenBeingTyped) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(get-token user)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  // Without a delimiter the token stays incomplete and get-token keeps waiting, which is the state
  // the information text describes.
  t.type("ab");
  t.alt('=');
  ASSERT_TRUE(t.wait_for_text("Waiting for current token to be completed")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("by one of the following delimiters :"));
  // Escape only closes the information text. The space that follows is the delimiter that
  // completes the token and lets the script go on.
  t.escape();
  t.type(" ");
  ASSERT_TRUE(run.wait_log("end-tutor 1"));
  run.finish(0);
}

TEST(ScreenMouse, StripClicksScrollSwitchAndAskForHelp) {
  std::string script = "(init-tutor)\n(split-screen 15)\n";
  for (int i = 1; i <= 30; ++i) {
    script += "(format-print 0 system \"row " + std::to_string(i) + "\" crlf)\n";
  }
  // get-token keeps the script waiting while the strip is clicked, and facts then lists what the
  // HELP click left behind.
  script += "(get-token user)\n(facts)\n(end-tutor)\n";
  ScriptRun run(script);
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_frame("row 30"));
  // Reports that reach curses in one read collapse into the last: let each click settle.
  auto click = [&](int row, int col, int button) {
    t.click(row, col, button);
    ASSERT_TRUE(t.settle(milliseconds(150)));
  };
  click(3, 78, 3);  // right on the system window's top cell: to the top
  EXPECT_EQ(t.text_at(3, 1, 5), "row 1") << run.screen();
  // A page is 14 rows, one less than the window: from row 1 the view moves to row 15, which was
  // the last row visible. This also confirms that the click before it reached the top.
  click(17, 78, 1);  // left on its bottom cell: a page down
  EXPECT_EQ(t.text_at(3, 1, 6), "row 15") << run.screen();
  click(21, 78, 3);  // right on the inactive user light bar: nothing
  EXPECT_EQ(t.cell(21, 78).bg, palette(0));
  click(21, 78, 1);  // left: the user window becomes active
  EXPECT_EQ(t.cell(21, 78).bg, palette(7)) << run.screen();
  click(12, 40, 1);   // inside a text window: nothing at all
  // Sent directly, since this click ends the token wait and the script runs on; the wait for the
  // log takes the place of settling.
  t.click(1, 75, 1);  // the HELP box
  ASSERT_TRUE(run.wait_log("end-facts")) << run.log();
  // The help request is the only fact listed between get-token's result and the end of the list.
  EXPECT_NE(run.log().find("get-token 1\n(user-response help-request)\nend-facts"),
            std::string::npos)
      << run.log();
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
  ASSERT_TRUE(t.wait_for_frame("MENU"));
  // Drops what the terminal has received so far, so the sequences searched for below can only have
  // been sent once the menu was being closed.
  t.clear_output();
  t.escape();
  ASSERT_TRUE(run.wait_log("pop-up 0"));
  ASSERT_TRUE(t.wait_idle());
  // Motion reports off, and button reports (which xterm drops with them) on again.
  EXPECT_NE(t.output().find("\033[?1003l"), std::string::npos);
  EXPECT_NE(t.output().find("1000h"), std::string::npos);
  EXPECT_TRUE(t.modes().mouse);
  // The modes alone do not show that clicks arrive, so a real one must scroll the window.
  t.click(3, 78, 3);  // to the top of the system window
  ASSERT_TRUE(t.wait_until([&] { return t.text_at(3, 1, 5) == "row 1"; })) << run.screen();
  t.escape();
  run.finish(0);
}

}  // namespace
