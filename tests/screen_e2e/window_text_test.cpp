// Text in the tutor's windows end to end: printing and held printing, the window queries,
// code page 437 bytes, and tabs at the end of a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;

TEST(ScreenFunctions, QueriesHoldPrintAndRouterNames) {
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
  ASSERT_TRUE(t.wait_for_frame("through t")) << run.screen();
  EXPECT_EQ(run.screen().find("never seen"), std::string::npos);
  // Held printing shows one window's worth (5 rows) and announces the rest with the arrow.
  EXPECT_TRUE(t.wait_for_text("u5"));
  EXPECT_EQ(run.screen().find("u6"), std::string::npos) << run.screen();
  EXPECT_EQ(t.cell(23, 78).glyph, U'↓');
  t.escape();
  ASSERT_TRUE(t.wait_until([&] { return t.cell(23, 78).glyph == U'B'; }));
  ASSERT_TRUE(t.wait_idle());
  EXPECT_EQ(run.screen().find("u5"), std::string::npos) << run.screen();
  t.escape();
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

TEST(ScreenLooks, TextBytesAreCodePage437Glyphs) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(format-print 0 system \"caf\x82 \xAE\xE1\xAF\")\n"
      "(get-keystroke system 27)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("format-print 1"));
  ASSERT_TRUE(t.wait_idle());
  EXPECT_EQ(t.text_at(3, 1, 8), "café «ß»") << run.screen();
  t.escape();
  run.finish(0);
}

// A tab near the end of a line stops at the window's edge instead of wrapping onto the next
// row, so each stored line stays one screen row.
TEST(ScreenPrograms, TabAtTheEndOfALineKeepsToItsRow) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(printout system \"" + std::string(73, 'x') +
                "\" tab)\n(printout system crlf \"second\")\n(get-keystroke system 27)\n"
                "(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_for_frame("second")) << t.screen_text();
  EXPECT_EQ(t.text_at(3, 1, 73), std::string(73, 'x')) << t.screen_text();
  auto at = t.find_text("second");
  ASSERT_TRUE(at);
  EXPECT_EQ(at->first, 4) << t.screen_text();
  EXPECT_EQ(t.cell(3, 77).glyph, U'│') << t.screen_text();
  t.escape();
  run.finish(0);
}

}  // namespace
