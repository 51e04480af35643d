// Terminal types and sizes at start end to end: the known types, the ANSI types' narrower
// screen, unknown and unaddressable types refused, a terminal too small, EGA as a tall
// terminal, and a real tmux with its own key sequences.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;

// Runs the real program under one TERM value and window size per run and judges it twice, by the
// results in its log and by what the terminal shows. Where set-up succeeds, kSplitScript stops in
// get-keystroke, so those tests send Escape before finish(); where set-up is refused, the script
// reaches "done" with no key at all. The tmux test does without ScriptRun and prepares its own
// directory, launch and checks.
class TerminalTypeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalTypeTest, KnownTypesDrawTheScreen) {
  ScriptRun run(kSplitScript, {.term = GetParam()});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1")) << run.log() << run.screen();
  EXPECT_TRUE(t.wait_for_text("DORVA INTELLIGENT TUTOR - Version 1.0")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("HELP"));
  t.escape();
  run.finish(0);
  // finish() has waited for the exit, so the log is complete here and a single read will do.
  EXPECT_NE(run.log().find("end-tutor 1"), std::string::npos);
  run.expect_restored();
}

// KnownTypesDrawTheScreen waits for "split-screen 1", so a type fits this list if init-tutor
// accepts it. A refused one such as "dumb" logs "split-screen 0" and needs a test of its own.
INSTANTIATE_TEST_SUITE_P(Types, TerminalTypeTest,
                         ::testing::Values("xterm-256color", "tmux-256color", "screen", "linux",
                                           "vt100", "ibm-pc", "bios-pc", ""));

TEST(TerminalType, AnsiTypesLeaveTheLastColumnFree) {
  ScriptRun run(kSplitScript, {.term = "ansi-pc"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1")) << run.screen();
  // The log and the screen output arrive by separate routes, and the cells below are read once
  // with no retry, so the output has to settle first.
  ASSERT_TRUE(t.wait_idle());
  // Columns count from 0: on the default 80 columns the corner sits at 78 and column 79 stays
  // blank.
  EXPECT_EQ(t.cell(0, 78).glyph, U'╗');
  EXPECT_EQ(t.cell(0, 79).glyph, U' ');
  t.escape();
  run.finish(0);
}

TEST(TerminalType, UnknownTypeIsRefused) {
  ScriptRun run(kSplitScript, {.term = "no-such-terminal"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("done")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("Bad terminal type no-such-terminal!")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("\"TERM=xterm-256color\"")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("\"TERM=ibm-pc|ega-pc|bios-pc|c_ansi-pc|ansi-pc\"")) << run.screen();
  // screen_script carries on after a failed call, so the refusal shows in the later results too:
  // get-keystroke gives -1 at once, where a working screen would wait for Escape.
  EXPECT_EQ(run.log(), "init-tutor 0\nsplit-screen 0\nget-keystroke -1\nend-tutor 0\ndone\n");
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
  // Looked up once, after the refusal message has been seen, so a title drawn before that message
  // would be found.
  EXPECT_FALSE(t.find_text("DORVA INTELLIGENT TUTOR")) << t.screen_text();
  run.finish(0);
}

TEST(TerminalSize, TooSmallIsRefusedPlainly) {
  ScriptRun run(kSplitScript, {.rows = 20, .cols = 70});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("done")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("at least 80 columns and 25 lines")) << run.screen();
  EXPECT_NE(run.log().find("init-tutor 0\n"), std::string::npos);
  run.finish(0);
}

TEST(ScreenModes, EgaFollowsTheTerminalHeight) {
  // The two heights give mirrored results. At 25 rows get-mode is 0, ega is refused and cga
  // accepted; at 43 rows get-mode is 1, ega is accepted and cga refused. After forbid-change-mode
  // the repeated cga request gets the same answer as before it.
  const std::string script =
      "(init-tutor)\n(split-screen 15)\n(get-mode)\n(set-mode ega)\n(set-mode cga)\n"
      "(forbid-change-mode 1)\n(set-mode cga)\n(end-tutor)\n";
  {
    ScriptRun run(script, {.rows = 25, .cols = 80});
    Terminal& t = run.term();
    ASSERT_TRUE(t.wait_for_text("Sorry, this machine does not support EGA!!")) << run.screen();
    // The script has no get-keystroke call, so this Escape answers the EGA message; it is sent
    // once the message shows.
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

TEST(ScreenSettings, ForbiddenEgaRequestFallsBackWithAMessage) {
  // The ban comes before init-tutor, so it is already in force when the screen is set up. The 43
  // rows are enough for ega in the test above.
  ScriptRun run(
      "(forbid-change-mode 1)\n(init-tutor)\n(split-screen 15)\n(get-mode)\n"
      "(end-tutor)\n",
      {.rows = 43, .cols = 80, .term = "ega-pc"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("done")) << run.screen();
  EXPECT_TRUE(t.wait_for_text("EGA not supported...using CGA environment.")) << run.screen();
  // Falling back still counts as success: init-tutor gives 1 and the split works.
  EXPECT_NE(run.log().find("init-tutor 1\nsplit-screen 1\n"), std::string::npos) << run.log();
  run.finish(0);
}

class TmuxTest : public ::testing::TestWithParam<const char*> {};

TEST_P(TmuxTest, KeysGlyphsAndRestoreUnderTmux) {
  if (!dorva::harness::tmux_available()) GTEST_SKIP() << "no tmux";
  char templ[] = "/tmp/dorva-screen-tmux-XXXXXX";
  fs::path dir = mkdtemp(templ);
  std::string script = "(init-tutor)\n(split-screen 15)\n";
  // The system window's text starts at row 3 and the divider is row 18, which leaves 15 rows.
  // Thirty items overflow it, so Home and End have something to scroll.
  for (int i = 1; i <= 30; ++i) {
    script += "(format-print 0 system \"item " + std::to_string(i) + "\" crlf)\n";
  }
  script += "(get-keystroke system 27)\n(end-tutor)\n";
  std::ofstream(dir / "s.scr") << script;
  dorva::harness::TmuxLaunch launch;
  launch.argv = {SCREEN_SCRIPT, (dir / "s.scr").string(), (dir / "s.log").string()};
  launch.term = GetParam();
  launch.cwd = dir.string();
  // ScriptRun adds this setting by itself; a launch made by hand has to repeat it.
  launch.env = {"NCURSES_GPM_TERMS=none"};
  {
    // The inner scope ends the session before its working directory is removed below.
    dorva::harness::TmuxSession s(launch);
    ASSERT_TRUE(s.started()) << s.error();
    ASSERT_TRUE(s.wait_for_text("item 30")) << s.capture();
    const std::string top = s.capture_row(0);
    // find() counts bytes and each box glyph takes 3 in UTF-8: the match is at 3, so substr keeps
    // 6 bytes, the two glyphs. With no match npos + 3 wraps to 2, and the comparison fails as it
    // should.
    EXPECT_EQ(top.substr(0, top.find("═") + 3), "╔═") << top;
    EXPECT_NE(s.capture_row(18).find("╪═╣"), std::string::npos) << s.capture();
    ASSERT_TRUE(s.send_keys({"Home"}));
    // The blank after the 1 keeps "item 10" to "item 19" from matching.
    EXPECT_TRUE(s.wait_for_text("item 1 ")) << s.capture();
    EXPECT_TRUE(s.capture_row(3).find("item 1") != std::string::npos) << s.capture();
    ASSERT_TRUE(s.send_keys({"End"}));
    EXPECT_TRUE(s.wait_for_text("item 30")) << s.capture();
    ASSERT_TRUE(s.send_keys({"M-a"}));  // Alt as Escape + key
    ASSERT_TRUE(s.send_keys({"Escape"}));
    EXPECT_EQ(s.wait_exit(), 0);
    // The tmux counterpart of expect_restored(): alternate screen, keypad mode and mouse reporting
    // must be off. Cursor visibility is not checked here.
    EXPECT_EQ(s.format("#{alternate_on} #{keypad_cursor_flag} #{mouse_any_flag}"), "0 0 0");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Types, TmuxTest, ::testing::Values("tmux-256color", "screen", "linux"));

}  // namespace
