// Programs run from the screen end to end: the rule language's "system", the DOS command
// (ALT-D) and shell (ALT-P) keys, and what the student types to get back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;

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
  // /bin/sh (dash) loses an interrupt that lands while it starts its next command (between
  // vfork and exec: both halves ignore it), and sleep then runs on: press again, as a student
  // would.
  if (!t.wait_for_text("Press any key to return to DORVA ZUN...", milliseconds(2000))) t.ctrl('c');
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
  std::ifstream out(run.dir() / "out.txt");
  std::string word;
  out >> word;
  EXPECT_EQ(word, "ran");
  t.escape();
  run.finish(0);
}

TEST(ScreenShell, EmptyCommandRunsError) {
  ScriptRun run(kSplitScript, {.env = {"PATH=" + std::string(getenv("PATH")) + ":."},
                               .files = {{"ERROR", "#!/bin/sh\necho the ERROR command ran\n"}}});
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
  ASSERT_TRUE(t.wait_for_text("Type exit to return to DORVA ZUN...")) << run.screen();
  t.type("touch shell-was-here; exit\r");
  ASSERT_TRUE(t.wait_for_text("DORVA INTELLIGENT TUTOR")) << run.screen();
  EXPECT_TRUE(fs::exists(run.dir() / "shell-was-here"));
  t.escape();
  run.finish(0);
}

}  // namespace
