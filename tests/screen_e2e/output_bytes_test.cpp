// What the screen writes to the terminal for one keystroke, measured on the harness's byte log.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;

TEST(ScreenOutput, EchoAndMessageBoxSendOnlyWhatChanged) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(format-print 0 system \"Type the fact.\" crlf)\n"
      "(get-token user)\n"
      "(format-print 1 1 message \"The relation name must be a word.\" crlf "
      "\"Try the token again.\")\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("format-print 1"));
  ASSERT_TRUE(t.wait_idle());
  t.clear_output();
  t.type("a");
  ASSERT_TRUE(t.wait_until([&] { return t.cell(19, 1).glyph == U'a'; }));
  ASSERT_TRUE(t.wait_idle());
  const std::size_t echo = t.output().size();
  t.clear_output();
  t.type(" ");
  ASSERT_TRUE(t.wait_for_frame("Try the token again."));
  const std::size_t box = t.output().size();
  t.clear_output();
  t.escape();
  ASSERT_TRUE(run.wait_log("end-tutor 1"));
  std::cout << "bytes for one echoed character: " << echo
            << "; for the delimiter and the judged token's message box: " << box << "\n";
  RecordProperty("echo_bytes", static_cast<int>(echo));
  RecordProperty("message_box_bytes", static_cast<int>(box));
  // A full redraw of the 80x25 screen is several thousand bytes; these must be far less. The
  // echo, in the window's own colour where the cursor already stands, is the character alone.
  EXPECT_LE(echo, 1u);
  EXPECT_LE(box, 1200u);
  run.finish(0);
}

}  // namespace
