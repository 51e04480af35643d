// Rule files run by the rule-base compiler's runner on the real screen, end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;
using dorva::harness::Launch;

Launch rule_launch(const std::string& file, int rows = 25, int cols = 80) {
  Launch launch;
  launch.argv = {DORVA_BINARY_DIR "/dorva-kbc", "run",
                 std::string(DORVA_SOURCE_DIR "/tests/screen_e2e/rules/") + file};
  launch.rows = rows;
  launch.cols = cols;
  // ncurses tries the GPM console mouse only on terminal types listed here; "none" matches no
  // usual type, so the mouse goes through the terminal's own reports.
  launch.env = {"NCURSES_GPM_TERMS=none"};
  return launch;
}

TEST(ScreenRules, RuleDrawsTheScreenAndAMessageBox) {
  Terminal t(rule_launch("split_and_print.dvr"));
  ASSERT_TRUE(t.wait_for_text("A box from a rule.")) << t.screen_text();
  EXPECT_TRUE(t.wait_for_text("printed through t"));
  EXPECT_TRUE(t.wait_for_text("in the user window"));
  // A single look at the screen, so it comes after the waits above have seen the expected texts
  // arrive.
  EXPECT_EQ(t.screen_text().find("never shown"), std::string::npos);
  EXPECT_EQ(t.cell(0, 0).glyph, U'╔');
  t.escape();
  // The box must be gone before the second Escape is sent, so that the two keys answer separate
  // waits.
  ASSERT_TRUE(t.wait_until([&] { return t.screen_text().find("A box") == std::string::npos; }));
  t.escape();
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(t.wait_for_text("screen closed")) << t.screen_text();
  EXPECT_FALSE(t.modes().alt_screen);
}

TEST(ScreenRules, TokensReportedToRules) {
  Terminal t(rule_launch("read_tokens.dvr"));
  ASSERT_TRUE(t.wait_for_frame("HELP")) << t.screen_text();
  t.type("(assert (a b)) ");
  // Tokens count from 0: ( assert ( a b ) ) gives 0 to 6, so the last parenthesis is token 6.
  EXPECT_TRUE(t.wait_for_text("token 6: )")) << t.screen_text();
  EXPECT_TRUE(t.wait_for_text("token 1: assert"));
  t.function_key(1);
  EXPECT_TRUE(t.wait_for_text("help asked")) << t.screen_text();
  t.type(";");  // STOP outranks SHOW: it waits for Escape and closes the screen
  ASSERT_TRUE(t.wait_idle());
  t.escape();
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(t.wait_for_text("done reading"));
  EXPECT_FALSE(t.modes().alt_screen);
}

TEST(ScreenRules, BackspaceIntoATokenWhoseFactARuleRetracted) {
  Terminal t(rule_launch("retracted_token.dvr"));
  ASSERT_TRUE(t.wait_for_frame("HELP")) << t.screen_text();
  t.type("gone ");
  // The backspaces must come after the rule has dropped token 0, or its fact would still exist
  // when the token is reopened.
  ASSERT_TRUE(t.wait_for_frame("dropped 0")) << t.screen_text();
  t.key(Key::kBackspace);  // the blank
  t.key(Key::kBackspace);  // into "gone": withdrawn, its fact already gone
  // The second backspace left "gon", so this "e" and blank complete "gone" again as token 0.
  t.type("e ");            // the rules see the "remove" fact once the token is complete
  EXPECT_TRUE(t.wait_for_text("removed 0: gone")) << t.screen_text();
  EXPECT_TRUE(t.wait_for_text("dropped 0")) << t.screen_text();
  t.type(";");
  ASSERT_TRUE(t.wait_idle());
  t.escape();
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_TRUE(t.wait_for_text("done reading"));
}

TEST(ScreenRules, CtrlCQuitsTheRunWithCodeOne) {
  Terminal t(rule_launch("read_tokens.dvr"));
  // Waiting for the drawn screen makes the mode checks below meaningful: before it, both modes
  // could be off simply because nothing had started.
  ASSERT_TRUE(t.wait_for_frame("HELP")) << t.screen_text();
  t.ctrl('c');
  EXPECT_EQ(t.wait_exit(), 1);
  EXPECT_FALSE(t.modes().alt_screen);
  EXPECT_FALSE(t.modes().mouse);
}

}  // namespace
