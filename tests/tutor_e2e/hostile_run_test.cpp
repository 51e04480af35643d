// The tutor goes on whatever the run of an answer does. The tutor is copied beside a stand-in
// for its runner (a shell script named dorva-run, which the tutor finds beside itself) that
// loops, floods its output or leaves a child behind; each run is stopped or ended, the report
// says so, and the student goes on to the question. The quit key stops a run at once. What the
// real runner refuses inside (files outside, system) is tried in tests/io/sandbox_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class HostileRun : public e2e::TutorSession {
 protected:
  // The tutor in a folder of its own, its runner the script `body`.
  harness::Launch launch_with_runner(const std::string& body) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    fs::copy_file(DORVAZUN, bin / "dorvazun", fs::copy_options::overwrite_existing);
    std::ofstream(bin / "dorva-run") << "#!/bin/sh\n" << body << "\n";
    fs::permissions(bin / "dorva-run", fs::perms::owner_all);
    harness::Launch l = launch();
    l.argv = {(bin / "dorvazun").string()};
    return l;
  }

  // The first problem typed to its end; the run begins.
  static void finish_first_problem(harness::Terminal& term) {
    open_first_problem(term, "hostile");
    type_first_problem(term);
  }
};

TEST_F(HostileRun, ALoopIsStoppedAndTheStudentGoesOn) {
  harness::Terminal term(launch_with_runner("while :; do :; done"));
  ASSERT_NO_FATAL_FAILURE(finish_first_problem(term));
  // Stopped by the time limit or by the processor-time one, both of 2 s: whichever comes first
  // depends on the machine's load.
  ASSERT_TRUE(term.wait_until(
      [&] {
        return term.find_text("it was still running after 2 seconds") ||
               term.find_text("it used more than 2 seconds of processor time");
      },
      milliseconds(15000)))
      << term.screen_text();
  ASSERT_TRUE(e2e::reach_continue_question(term)) << term.screen_text();
  term.key(harness::Key::kDown);
  term.enter();  // NO: the tutor ends with the problem saved
  EXPECT_EQ(term.wait_exit(milliseconds(10000)), 0) << term.screen_text();
  EXPECT_TRUE(fs::exists(dir_ / "hostile.dat"));
}

TEST_F(HostileRun, AFloodIsCutAndAChildLeftBehindIsKilled) {
  const fs::path pid_file = dir_ / "child.pid";
  harness::Terminal term(
      launch_with_runner("/bin/sleep 60 & echo $! > " + pid_file.string() +
                         "\ni=0; while [ $i -lt 5000 ]; do echo flood $i; i=$((i+1)); done"));
  ASSERT_NO_FATAL_FAILURE(finish_first_problem(term));
  ASSERT_TRUE(term.wait_for_text("YOUR ANSWER RAN", milliseconds(15000))) << term.screen_text();
  EXPECT_TRUE(term.wait_for_text("flood 0")) << term.screen_text();
  // The first lines, and how many more: the window is never flooded. The report is the active
  // window, so the scrolling keys reach its end.
  term.key(harness::Key::kEnd);
  ASSERT_TRUE(term.wait_for_text("... and 4988 more lines")) << term.screen_text();
  std::ifstream in(pid_file);
  int child = 0;
  ASSERT_TRUE(in >> child);
  std::string state = "gone";
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid, name;
    if (!(stat >> pid >> name >> state)) state = "gone";
    if (state == "gone" || state == "Z") break;
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_TRUE(state == "gone" || state == "Z") << "the runner's child lives on: " << state;
  term.enter();  // the report scrolled to its end: its first line is out of view
  ASSERT_TRUE(term.wait_for_text("PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?"))
      << term.screen_text();
  term.ctrl('c');
  expect_end(term, 1);
}

TEST_F(HostileRun, TheQuitKeyStopsARunAtOnce) {
  harness::Terminal term(launch_with_runner("while :; do :; done"));
  ASSERT_NO_FATAL_FAILURE(finish_first_problem(term));
  ASSERT_TRUE(term.wait_for_text("Running your answer")) << term.screen_text();
  const auto pressed = std::chrono::steady_clock::now();
  term.ctrl('c');
  expect_end(term, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, milliseconds(1500))
      << "the quit waited for the run's time limit";
}

// A student types on while his answer runs: nothing he types is lost. The command keys act
// at once (ENTER, no command, beeps), the others are read after the run by the wait for ENTER,
// where a ")" is told as one too many, as it is when typed once the report is there. The
// stand-in runner waits until the test has typed.
TEST_F(HostileRun, KeysTypedWhileTheAnswerRunsAreReadAfterTheRun) {
  const fs::path started = dir_ / "started";
  const fs::path go = dir_ / "go";
  harness::Terminal term(launch_with_runner("/usr/bin/touch " + started.string() +
                                            "\nwhile [ ! -e " + go.string() +
                                            " ]; do /bin/sleep 0.02; done"));
  ASSERT_NO_FATAL_FAILURE(finish_first_problem(term));
  ASSERT_TRUE(term.wait_until([&] { return fs::exists(started); }, milliseconds(15000)))
      << term.screen_text();
  const auto box_closed = [&] { return !term.find_text("one too many").has_value(); };
  const int bells = term.bell_count();
  term.type("ab)");
  term.enter();
  // The beep for ENTER: the keys before it have been read, during the run.
  ASSERT_TRUE(term.wait_until([&] { return term.bell_count() > bells; }, milliseconds(15000)))
      << term.screen_text();
  EXPECT_FALSE(term.find_text("YOUR ANSWER RAN")) << term.screen_text();
  std::ofstream(go.string()) << "";
  ASSERT_TRUE(term.wait_for_frame("This ) is one too many: the answer is", milliseconds(15000)))
      << term.screen_text();
  EXPECT_TRUE(term.find_text("YOUR ANSWER RAN")) << "the box is not on the report\n"
                                                 << term.screen_text();
  term.escape();
  ASSERT_TRUE(term.wait_until(box_closed)) << term.screen_text();
  term.type(")");
  ASSERT_TRUE(term.wait_for_text("This ) is one too many: the answer is")) << term.screen_text();
  term.escape();
  ASSERT_TRUE(term.wait_until(box_closed)) << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?"))
      << term.screen_text();
  term.ctrl('c');
  expect_end(term, 1);
}

}  // namespace
}  // namespace dorva
