// The tutor's screen end to end, around programs run from it: the rule language's "system", the
// command and shell keys, and what the student types to get back.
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

// The terminal as the command saw it: canonical input and echo on, as in a plain shell.
bool cooked(const std::string& stty) {
  return stty.find(" icanon") != std::string::npos && stty.find(" echo") != std::string::npos &&
         stty.find("-icanon") == std::string::npos;
}

TEST(ScreenPrograms, SystemRunsWithTheScreenSuspendedAndRedrawsIt) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(format-print 0 system \"before the command\")\n"
      "(system \"stty -a > stty.txt; echo STRAY OUTPUT\")\n(get-keystroke system 27)\n"
      "(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("system 1")) << t.screen_text();
  EXPECT_TRUE(cooked(run.file("stty.txt"))) << run.file("stty.txt");
  // Back on the tutor's screen, drawn afresh: the command's output is not left on it.
  ASSERT_TRUE(t.wait_until([&] {
    return t.modes().alt_screen && t.find_text("before the command") &&
           !t.find_text("STRAY OUTPUT") && t.cell(0, 0).glyph == U'╔';
  })) << t.screen_text();
  // Keys are read raw again.
  t.escape();
  ASSERT_TRUE(run.wait_log("get-keystroke 27")) << t.screen_text();
  run.finish(0);
}

TEST(ScreenPrograms, SystemWithoutTheScreenRunsPlainly) {
  ScriptRun run("(system \"stty -a > stty.txt\")\n");
  ASSERT_TRUE(run.wait_log("system 1")) << run.term().screen_text();
  EXPECT_NE(run.file("stty.txt").find("speed"), std::string::npos);
  run.finish(0);
}

// Ctrl-C in cooked mode interrupts the program the student started, not the tutor.
TEST(ScreenPrograms, CtrlCStopsTheCommandAndTheTutorGoesOn) {
  ScriptRun run(kSplitScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(run.enter_command("touch started; sleep 30; touch finished")) << t.screen_text();
  ASSERT_TRUE(run.wait_file("started")) << t.screen_text();
  t.ctrl('c');
  ASSERT_TRUE(t.wait_for_text("Press any key to return to DORVA ZUN...", milliseconds(8000)))
      << t.screen_text();
  EXPECT_FALSE(fs::exists(run.dir() / "finished"));
  t.type("k");
  ASSERT_TRUE(t.wait_for_text("DORVA INTELLIGENT TUTOR")) << t.screen_text();
  EXPECT_TRUE(t.running());
  t.escape();
  ASSERT_TRUE(run.wait_log("get-keystroke 27")) << t.screen_text();
  run.finish(0);
}

// A key that sends several bytes (an arrow) answers "Press any key" whole: none of its bytes
// is left over for the tutor to read as typed characters. (get-keystroke returns the first of
// its codes it reads, or -2 for the help key.)
TEST(ScreenPrograms, AnyKeyAfterACommandIsTakenWhole) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-keystroke system 27 65 79 91)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(run.enter_command("true")) << t.screen_text();
  ASSERT_TRUE(t.wait_for_text("Press any key to return to DORVA ZUN...")) << t.screen_text();
  t.key(Key::kUp);
  ASSERT_TRUE(t.wait_for_text("DORVA INTELLIGENT TUTOR")) << t.screen_text();
  ASSERT_TRUE(t.settle(milliseconds(300)));
  // Keypad and mouse are back as well: a click on the HELP box is the help key.
  EXPECT_TRUE(t.modes().keypad());
  EXPECT_TRUE(t.modes().mouse);
  t.click(1, 76);
  ASSERT_TRUE(run.wait_log("get-keystroke -2")) << run.log();
  EXPECT_EQ(run.log().find("get-keystroke 65"), std::string::npos) << run.log();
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
  ASSERT_TRUE(t.wait_for_text("w49")) << t.screen_text();
  ASSERT_TRUE(t.settle());
  // W = 76: a printed line holds at most 74 characters, in screen columns 1 to 74.
  for (int row = 3; row <= 17; ++row) {
    EXPECT_EQ(t.text_at(row, 75, 2), "  ") << "row " << row << "\n" << t.screen_text();
  }
  EXPECT_TRUE(t.find_text("w10")) << t.screen_text();
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1")) << run.log();
  run.finish(0);
}

TEST(ScreenPrograms, ShellThatCannotStartIsReported) {
  ScriptRun run(kSplitScript, {.env = {"COMSPEC=/nonexistent/shell"}});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  const int bells = t.bell_count();
  t.alt('p');
  ASSERT_TRUE(t.wait_for_text("Not enough memory!")) << t.screen_text();
  EXPECT_TRUE(t.wait_until([&] { return t.bell_count() > bells; }));
  t.escape();  // closes the message box
  ASSERT_TRUE(t.wait_until([&] { return !t.find_text("Not enough memory!"); }));
  t.escape();
  ASSERT_TRUE(run.wait_log("get-keystroke 27")) << run.log();
  run.finish(0);
}

// A terminal type without cursor addressing cannot show the screen: it is refused plainly
// instead of being drawn on line by line.
TEST(ScreenPrograms, TerminalThatCannotAddressTheCursorIsRefused) {
  ScriptRun run(kSplitScript, {.term = "dumb"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("done")) << t.screen_text();
  EXPECT_EQ(run.log(), "init-tutor 0\nsplit-screen 0\nget-keystroke -1\nend-tutor 0\ndone\n");
  EXPECT_TRUE(t.wait_for_text("Unable to load screen environment.")) << t.screen_text();
  EXPECT_FALSE(t.find_text("DORVA INTELLIGENT TUTOR")) << t.screen_text();
  run.finish(0);
}

// A tab near the end of a line stops at the window's edge instead of wrapping onto the next
// row, so each stored line stays one screen row.
TEST(ScreenPrograms, TabAtTheEndOfALineKeepsToItsRow) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(printout system \"" + std::string(73, 'x') +
                "\" tab)\n(printout system crlf \"second\")\n(get-keystroke system 27)\n"
                "(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_text("second")) << t.screen_text();
  ASSERT_TRUE(t.settle());
  EXPECT_EQ(t.text_at(3, 1, 73), std::string(73, 'x')) << t.screen_text();
  auto at = t.find_text("second");
  ASSERT_TRUE(at);
  EXPECT_EQ(at->first, 4) << t.screen_text();
  EXPECT_EQ(t.cell(3, 77).glyph, U'│') << t.screen_text();
  t.escape();
  run.finish(0);
}

}  // namespace
