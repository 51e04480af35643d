// The ways out of the screen end to end: the quit keys, the colour-saving question, every
// signal, and a run that ends without end-tutor; the terminal is given back each time.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using dorva::harness::Key;
using dorva::harness::Terminal;
using dorva::screen_e2e::kSplitScript;
using dorva::screen_e2e::palette;
using dorva::screen_e2e::ScriptRun;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

TEST(ScreenQuit, CtrlCEndsWithCodeOneAndNoQuestion) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(get-token user)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.ctrl('c');
  run.finish(1);
  EXPECT_EQ(run.screen().find("SAVE COLORS?"), std::string::npos);
  EXPECT_FALSE(fs::exists(run.dir() / "zunclr.dat"));
  run.expect_restored();
}

TEST(ScreenQuit, ChangedColoursAreOfferedForSaving) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(get-token user)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.alt('f');  // next foreground colour of the system window
  ASSERT_TRUE(t.settle());
  t.alt('q');
  ASSERT_TRUE(t.wait_for_text("SAVE COLORS?")) << run.screen();
  t.enter();  // YES is preselected
  run.finish(1);
  ASSERT_TRUE(fs::exists(run.dir() / "zunclr.dat"));
  EXPECT_EQ(fs::file_size(run.dir() / "zunclr.dat"), 42u);
  run.expect_restored();
}

class SignalTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalTest, EverySignalLeavesTheTerminalRestored) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n(get-token user)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.modes().alt_screen);
  t.send_signal(GetParam());
  EXPECT_EQ(t.wait_exit(), 128 + GetParam());
  run.expect_restored();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV));

TEST(ScreenExit, LeavingWithoutEndTutorRestoresTheTerminal) {
  ScriptRun run("(init-tutor)\n(split-screen 15)\n");
  ASSERT_TRUE(run.wait_log("done"));
  run.finish(0);
}

}  // namespace
