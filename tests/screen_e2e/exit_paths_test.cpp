// The ways out of the screen end to end: the quit keys, the colour-saving question, every
// signal, and a run that ends without end-tutor; the terminal is given back each time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;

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
  ASSERT_TRUE(t.wait_idle());
  t.alt('q');
  ASSERT_TRUE(t.wait_for_text("SAVE COLORS?")) << run.screen();
  t.enter();  // YES is preselected
  run.finish(1);
  ASSERT_TRUE(fs::exists(run.dir() / "zunclr.dat"));
  EXPECT_EQ(fs::file_size(run.dir() / "zunclr.dat"), 42u);
  run.expect_restored();
}

// The quit key in every box and in the colour question of end-tutor. In a box the rules opened
// the box gives its cancel answer and the next function that reads or opens a box ends the
// run; in a box a command key opened while a key was read the run ends at once.
struct QuitCase {
  const char* state;
  std::string script;
  std::function<void(Terminal&)> open;  // after split-screen: the keys that open the box
  std::string shown;                    // text of the box, once it is open
  bool ctrl_c;                          // Ctrl-C, or else ALT-Q
  std::string log;                      // the log when the run has ended
};

constexpr const char* kSplit = "init-tutor 1\nsplit-screen 1\n";

void no_keys(Terminal&) {}

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.state; }

const QuitCase kQuitCases[] = {
    {"PopUpMenu",
     "(init-tutor)\n(split-screen 15)\n(pop-up 5 10 \"CHOOSE\" \"ONE\" \"TWO\")\n"
     "(get-keystroke system 27)\n(end-tutor)\n",
     no_keys, "CHOOSE", true, std::string(kSplit) + "pop-up 0\n"},
    {"TextEntry",
     "(init-tutor)\n(split-screen 15)\n(pop-text-entry 5 5 \"Name:\")\n"
     "(get-keystroke system 27)\n(end-tutor)\n",
     no_keys, "Name:", false, std::string(kSplit) + "pop-text-entry \"ERROR\"\n"},
    {"MessageBox",
     "(init-tutor)\n(split-screen 15)\n(format-print 0 message \"Read me\")\n"
     "(format-print 0 message \"Never shown\")\n(end-tutor)\n",
     no_keys, "Read me", true, std::string(kSplit) + "format-print 1\n"},
    {"EgaMessage", "(init-tutor)\n(split-screen 15)\n(set-mode ega)\n(end-tutor)\n", no_keys,
     "Sorry, this machine does not support EGA!!", false, std::string(kSplit) + "set-mode 0\n"},
    {"ColourSetUp", kSplitScript, [](Terminal& t) { t.alt('k'); }, "Pick Color for Item", true,
     kSplit},
    {"ColourGrid", kSplitScript,
     [](Terminal& t) {
       t.alt('k');
       ASSERT_TRUE(t.wait_for_text("Pick Color for Item"));
       t.enter();
     },
     "Select Another Item", false, kSplit},
    {"EnvironmentMenu", kSplitScript, [](Terminal& t) { t.alt('l'); }, "ENVIRONMENT LOAD", true,
     kSplit},
    // Nothing is saved under the entry's default name.
    {"FileNameEntry", kSplitScript,
     [](Terminal& t) {
       t.alt('s');
       ASSERT_TRUE(t.wait_for_text("ENVIRONMENT SAVE"));
       t.key(Key::kDown);
       t.enter();
     },
     "Enter File Name :", false, kSplit},
    {"ResizeMenu", kSplitScript, [](Terminal& t) { t.alt('r'); }, "New Active Window Size", true,
     kSplit},
    // Nor is the entry's default command run.
    {"CommandEntry", kSplitScript, [](Terminal& t) { t.alt('d'); }, "Enter DOS command :", false,
     kSplit},
    {"InformationBox", "(init-tutor)\n(split-screen 15)\n(get-token user)\n(end-tutor)\n",
     [](Terminal& t) {
       t.type("ab");
       t.alt('=');
     },
     "Waiting for current token to be completed", true, kSplit},
    // Nothing saved either: the quit key answers the question.
    {"SaveColoursQuestion", kSplitScript,
     [](Terminal& t) {
       t.alt('f');
       ASSERT_TRUE(t.wait_idle());
       t.escape();
     },
     "SAVE COLORS?", false, std::string(kSplit) + "get-keystroke 27\n"},
};

class QuitKeys : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitKeys, EndTheRunFromTheBox) {
  const QuitCase& c = GetParam();
  // A command named after the entry's default, to show that it is not run.
  ScriptRun run(c.script, {.env = {"PATH=" + std::string(getenv("PATH")) + ":."},
                           .files = {{"ERROR", "#!/bin/sh\ntouch command-ran\n"}}});
  fs::permissions(run.dir() / "ERROR", fs::perms::owner_all);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1")) << run.log();
  ASSERT_TRUE(t.wait_idle());
  c.open(t);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(t.wait_for_frame(c.shown)) << run.screen();
  if (c.ctrl_c) {
    t.ctrl('c');
  } else {
    t.alt('q');
  }
  run.finish(1);
  EXPECT_EQ(run.log(), c.log);
  EXPECT_FALSE(fs::exists(run.dir() / "command-ran"));
  EXPECT_EQ(run.file("ERROR"), "#!/bin/sh\ntouch command-ran\n") << "nothing saved over it";
  EXPECT_EQ(std::distance(fs::directory_iterator(run.dir()), fs::directory_iterator()), 3)
      << "nothing beside the script, its log and the ERROR command";
}

INSTANTIATE_TEST_SUITE_P(Boxes, QuitKeys, ::testing::ValuesIn(kQuitCases),
                         [](const ::testing::TestParamInfo<QuitCase>& param) {
                           return std::string(param.param.state);
                         });

// A window curses cannot create ends the run as running out of memory does, from a box the
// rules open and from one a command key opens, at its first window or a later one.
struct WindowFailureCase {
  const char* state;
  std::string script;
  std::function<void(Terminal&)> keys;  // after split-screen
};

void PrintTo(const WindowFailureCase& c, std::ostream* os) { *os << c.state; }

const WindowFailureCase kWindowFailures[] = {
    {"MessageBox",
     "(init-tutor)\n(split-screen 15)\n(fail-windows 1)\n(format-print 0 message \"box\")\n"
     "(end-tutor)\n",
     no_keys},
    {"PopUpInnerWindow",
     "(init-tutor)\n(split-screen 15)\n(fail-windows 2)\n(pop-up 5 10 \"MENU\" \"ONE\")\n"
     "(end-tutor)\n",
     no_keys},
    {"ColourSetUp",
     "(init-tutor)\n(split-screen 15)\n(fail-windows 1)\n(get-keystroke system 27)\n",
     [](Terminal& t) { t.alt('k'); }},
};

class WindowFailure : public ::testing::TestWithParam<WindowFailureCase> {};

TEST_P(WindowFailure, EndsAsOutOfMemory) {
  const WindowFailureCase& c = GetParam();
  ScriptRun run(c.script);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1")) << run.log();
  ASSERT_TRUE(t.wait_idle());
  c.keys(t);
  run.finish(1);
  EXPECT_EQ(run.log(), kSplit);
  EXPECT_TRUE(t.wait_for_text("ERROR: out of memory")) << run.screen();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowFailure, ::testing::ValuesIn(kWindowFailures),
                         [](const ::testing::TestParamInfo<WindowFailureCase>& param) {
                           return std::string(param.param.state);
                         });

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
