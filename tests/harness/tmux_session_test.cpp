/*
 * Runs the curses program inside a private tmux server, to check that drawing, keys, mouse and
 * resizing also work through a real terminal multiplexer. Each test starts a session, waits for
 * the size text, sends keys one at a time and waits for the numbered event each one causes. At the
 * end "q" stops the program, and the pane's mode flags must be back to 0. Tests are skipped where
 * tmux is not installed.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/harness.h"

namespace dorva::harness {
namespace {

TmuxLaunch probe(std::string term) {
  TmuxLaunch launch;
  launch.argv = {CURSES_PROBE, "0"};
  launch.term = std::move(term);
  return launch;
}

TEST(TmuxSession, DrivesTheProgramUnderTmux256color) {
  if (!tmux_available()) GTEST_SKIP() << "no tmux";
  TmuxSession s(probe("tmux-256color"));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_text("size 25x80")) << s.capture();

  // Six bytes are the first two glyphs, three bytes each in UTF-8.
  EXPECT_EQ(s.capture().substr(0, s.capture().find('\n')).substr(0, 6), "╔═");
  // Bright yellow on blue: 93 / 44 in the SGR of the frame's row.
  const std::string row0 = s.capture_row(0, true);
  EXPECT_NE(row0.find("93"), std::string::npos) << row0;
  EXPECT_NE(row0.find("44"), std::string::npos) << row0;

  ASSERT_TRUE(s.send_keys({"F1"}));
  EXPECT_TRUE(s.wait_for_text("event 1: key KEY_F(1)")) << s.capture();
  ASSERT_TRUE(s.send_keys({"M-x"}));
  EXPECT_TRUE(s.wait_for_text("event 2: alt 120")) << s.capture();
  // A button-1 press in the X10 encoding the program enabled: column 9, row 4.
  ASSERT_TRUE(s.send_text("\x1b[M *%"));
  // X10 adds 32 to the button and to positions counted from 1: '*' is 42, so column 9 from 0, and
  // '%' is 37, so row 4. The column is sent first, but the program prints the row first.
  EXPECT_TRUE(s.wait_for_text("event 3: mouse 4 9 press1")) << s.capture();

  ASSERT_TRUE(s.resize(30, 100));
  EXPECT_TRUE(s.wait_for_text("size 30x100")) << s.capture();

  EXPECT_EQ(s.format("#{alternate_on} #{keypad_cursor_flag} #{mouse_any_flag}"), "1 1 1");
  ASSERT_TRUE(s.send_keys({"q"}));
  EXPECT_EQ(s.wait_exit(), 0);
  // Still readable because the pane outlives its program.
  EXPECT_EQ(s.format("#{alternate_on} #{keypad_cursor_flag} #{mouse_any_flag}"), "0 0 0");
}

class TmuxTerminalTypes : public ::testing::TestWithParam<const char*> {};

TEST_P(TmuxTerminalTypes, BoxKeysAndCleanExit) {
  if (!tmux_available()) GTEST_SKIP() << "no tmux";
  TmuxSession s(probe(GetParam()));
  ASSERT_TRUE(s.started()) << s.error();
  ASSERT_TRUE(s.wait_for_text("size 25x80")) << s.capture();
  EXPECT_NE(s.capture().find("╔"), std::string::npos) << s.capture();
  ASSERT_TRUE(s.send_keys({"F6"}));
  EXPECT_TRUE(s.wait_for_text("event 1: key KEY_F(6)")) << s.capture();
  // Must arrive as character 3; as an interrupt it would end the program before "q".
  ASSERT_TRUE(s.send_keys({"C-c"}));
  EXPECT_TRUE(s.wait_for_text("event 2: char 3")) << s.capture();
  ASSERT_TRUE(s.send_keys({"q"}));
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.format("#{alternate_on} #{keypad_cursor_flag} #{mouse_any_flag}"), "0 0 0");
}

INSTANTIATE_TEST_SUITE_P(Terms, TmuxTerminalTypes, ::testing::Values("screen", "linux"));

}  // namespace
}  // namespace dorva::harness
