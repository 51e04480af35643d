// The colour and key-binding files read at set-up, end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"
#include "tutor/screen/key_table.h"

namespace {

using namespace dorva::screen_e2e;

std::string key_file_without_f1() {
  dorva::screen::KeyTable table = dorva::screen::default_key_table();
  table[32 + (dorva::screen::kRawF1 - 261)] = dorva::screen::kKeyUnbound;
  std::string bytes(dorva::screen::kKeyFileSignature.begin(),
                    dorva::screen::kKeyFileSignature.end());
  bytes.append(table.begin(), table.end());
  return bytes;
}

TEST(ScreenSettings, KeyFileRebindsAndCorruptColourFileIsReported) {
  std::string colours = "\xDE\xBC\xDC\xFE" + std::string(37, '\x11');  // 41 bytes
  ScriptRun run(kSplitScript,
                {.files = {{"zunkey.dat", key_file_without_f1()}, {"zunclr.dat", colours}}});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.wait_idle());
  // Defaults in force: the border is blue on black.
  EXPECT_EQ(t.cell(0, 0).fg, palette(1));
  const int bells = t.bell_count();
  t.function_key(1);  // unbound now: a beep, no help
  ASSERT_TRUE(t.wait_until([&] { return t.bell_count() > bells; }));
  t.alt('h');
  ASSERT_TRUE(run.wait_log("get-keystroke -2")) << run.log();
  ASSERT_TRUE(run.wait_log("done"));
  // The messages wait until the screen is given back.
  EXPECT_TRUE(t.wait_for_text("Color setup file corrupted...Default colors will be used."))
      << run.screen();
  run.finish(0);
}

}  // namespace
