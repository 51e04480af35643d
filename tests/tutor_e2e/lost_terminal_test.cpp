// The terminal goes away under the tutor (a dropped SSH link, a closed terminal window: here a
// killed tmux session) and Ctrl-Z, as a student meets them on a shell.
//
// A lost terminal must end the tutor, whatever it was showing, with what a finished problem left
// saved and status 129, whether the system sends it SIGHUP (a tutor on the terminal's session) or
// not (a tutor in a session of its own, `setsid`, which only sees its reads fail); it must never
// stay behind reading nothing at full speed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using harness::TmuxSession;
using std::chrono::milliseconds;

using e2e::contents;

class LostTerminal : public e2e::TutorSession {
 protected:
  void SetUp() override {
    if (!harness::tmux_available()) GTEST_SKIP() << "no tmux";
    TutorSession::SetUp();
  }

  // The tutor in a tmux pane under sh, which writes its exit status to `status` once it ends;
  // in a session of its own (no SIGHUP ever reaches it) or on the pane's.
  harness::TmuxLaunch tutor_in_pane(bool own_session) const {
    // The shell's process group holds the tutor: shell.pid names it, for the test to end a
    // tutor that did not end by itself.
    const std::string run = "echo $$ > shell.pid; \"$0\"; echo $? > status";
    harness::TmuxLaunch l;
    l.cwd = dir_.string();
    if (own_session) {
      l.argv = {"setsid", "-w", "sh", "-c", run, DORVAZUN};
    } else {
      // The shell outlives the hang-up to record the tutor's status; the tutor's own handler
      // replaces the ignored disposition it inherits.
      l.argv = {"sh", "-c", "trap '' HUP; " + run, DORVAZUN};
    }
    return l;
  }

  // A tutor still running after the test: its shell's whole group is ended.
  void kill_left_behind() const {
    const std::string pid = contents(dir_ / "shell.pid");
    if (!pid.empty()) ::kill(-std::stoi(pid), SIGKILL);
  }

  // The status the tutor ended with, once it has ended; nothing if it is still running.
  std::optional<int> status_after(milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = contents(dir_ / "status");
      if (!text.empty() && text.back() == '\n') return std::stoi(text);
      std::this_thread::sleep_for(milliseconds(50));
    }
    return std::nullopt;
  }
};

void wait_then_type(const TmuxSession& pane, std::string_view text, std::string_view keys) {
  ASSERT_TRUE(pane.wait_for_text(text)) << "no " << text << "\n" << pane.capture();
  if (!keys.empty()) {
    ASSERT_TRUE(pane.send_text(keys));
  }
}

void reach_answer_window(const TmuxSession& pane) {
  wait_then_type(pane, "Please enter your last name.", "smith\r");
  wait_then_type(pane, "WELCOME TO THE DORVA INTELLIGENT TUTOR", "\r");
  wait_then_type(pane, "LOADING LESSON 1 -- OK?", "\r");
  wait_then_type(pane, "LESSON 1 : JUST THE FACTS", "\r");
  wait_then_type(pane, "; a fact about a dog:", "");
}

// The first problem typed to its end: the report of the answer's run on the screen.
void reach_run_report(const TmuxSession& pane) {
  reach_answer_window(pane);
  ASSERT_TRUE(pane.send_text("(animal dog \"Rex\")"));
  wait_then_type(pane, "Well done.", "\r");
  wait_then_type(pane, "; an animal of your own:", "(animal cat \"Tom\")");
  wait_then_type(pane, "YOUR ANSWER RAN", "");
}

struct LostCase {
  const char* state;
  std::function<void(const TmuxSession&)> reach;
  bool saved;  // a finished problem to save
};

const LostCase kLostCases[] = {
    {"NameBox", [](const TmuxSession& p) { wait_then_type(p, "Please enter your last name.", ""); },
     false},
    {"AnswerWindow",
     [](const TmuxSession& p) {
       reach_answer_window(p);
       ASSERT_TRUE(p.send_text("(animal "));
     },
     false},
    {"MessageBox",
     [](const TmuxSession& p) {
       reach_answer_window(p);
       ASSERT_TRUE(p.send_text("(Animal "));
       wait_then_type(p, "The entry Animal should be replaced.", "");
     },
     false},
    // The answer's run shown, the problem finished and not yet saved.
    {"RunReport", [](const TmuxSession& p) { reach_run_report(p); }, false},
    // The problem is finished, and its model not yet written: the question comes first.
    {"ContinueQuestion",
     [](const TmuxSession& p) {
       reach_run_report(p);
       ASSERT_TRUE(p.send_text("\r"));
       wait_then_type(p, "PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?", "");
     },
     true},
};

TEST_F(LostTerminal, EndsTheTutorSavingWhatAFinishedProblemLeft) {
  for (const bool own_session : {true, false}) {
    for (const LostCase& c : kLostCases) {
      SCOPED_TRACE(std::string(c.state) + (own_session ? " in a session of its own" : ""));
      fs::remove(dir_ / "status");
      fs::remove(dir_ / "shell.pid");
      fs::remove(dir_ / "smith.dat");
      {
        TmuxSession pane(tutor_in_pane(own_session));
        ASSERT_TRUE(pane.started()) << pane.error();
        c.reach(pane);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pane.tmux({"kill-session", "-t", "main"}));
        // Ended at once, not left spinning: it never ends otherwise.
        const std::optional<int> status = status_after(milliseconds(10000));
        EXPECT_EQ(status, 129);
        if (!status) kill_left_behind();
      }
      if (c.saved) {
        const std::string model = contents(dir_ / "smith.dat");
        EXPECT_NE(model.find("(current-problem 1)"), std::string::npos) << model;
      } else {
        EXPECT_FALSE(fs::exists(dir_ / "smith.dat")) << "nothing finished, nothing saved";
      }
    }
  }
}

// Ctrl-Z on a shell with job control: the shell's prompt on a terminal given back, and the
// tutor's screen whole again after fg, going on where it was.
TEST_F(LostTerminal, CtrlZSuspendsAndFgRedraws) {
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash for job control";
  harness::TmuxLaunch l;
  l.cwd = dir_.string();
  l.argv = {"/bin/bash", "--norc", "--noprofile", "-i"};
  l.env = {"PS1=shell$ "};
  TmuxSession pane(l);
  ASSERT_TRUE(pane.started()) << pane.error();
  ASSERT_TRUE(pane.wait_for_text("shell$")) << pane.capture();
  ASSERT_TRUE(pane.send_text(std::string(DORVAZUN) + "\r"));
  ASSERT_TRUE(pane.wait_for_text("Please enter your last name.")) << pane.capture();
  ASSERT_TRUE(pane.send_text("smi"));
  ASSERT_TRUE(pane.wait_for_text("smi"));
  ASSERT_TRUE(pane.send_keys({"C-z"}));
  ASSERT_TRUE(pane.wait_for_text("Stopped")) << pane.capture();
  EXPECT_EQ(pane.format("#{alternate_on}"), "0") << "the terminal is given back";
  EXPECT_FALSE(pane.capture().find("Invalid character!") != std::string::npos);

  ASSERT_TRUE(pane.send_text("fg\r"));
  ASSERT_TRUE(pane.wait_for_text("Please enter your last name.")) << pane.capture();
  EXPECT_EQ(pane.format("#{alternate_on}"), "1");
  EXPECT_TRUE(pane.wait_for_text("DORVA INTELLIGENT TUTOR")) << "the frame drawn again";
  // Going on where it stopped: the letters typed before are still in the box.
  ASSERT_TRUE(pane.send_text("th\r"));
  ASSERT_TRUE(pane.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << pane.capture();
  ASSERT_TRUE(pane.send_keys({"C-c"}));
  ASSERT_TRUE(pane.wait_for_text("shell$")) << pane.capture();
  ASSERT_TRUE(pane.send_text("echo status=$?\r"));
  EXPECT_TRUE(pane.wait_for_text("status=1")) << pane.capture();
}

// Where no shell controls the tutor's process group (here the harness's own session), Ctrl-Z
// cannot stop it: the screen is drawn again and the student goes on, with no "Invalid
// character!". (In a copy of the lessons, as every test: the tutor writes in its folder, and
// other tests copy the built lessons meanwhile.)
using CtrlZ = e2e::TutorSession;

TEST_F(CtrlZ, WithoutJobControlTheTutorGoesOn) {
  harness::Terminal term(launch());
  ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
  term.type("ab");
  ASSERT_TRUE(term.wait_for_text("ab"));
  term.ctrl('z');
  term.type("c");
  ASSERT_TRUE(term.wait_for_text("abc")) << term.screen_text();
  EXPECT_FALSE(term.find_text("Invalid character!")) << term.screen_text();
  EXPECT_TRUE(term.modes().alt_screen);
  term.ctrl('c');
  EXPECT_EQ(term.wait_exit(), 1);
}

}  // namespace
}  // namespace dorva
