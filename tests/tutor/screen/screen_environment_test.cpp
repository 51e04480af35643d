// Terminal-type selection, without opening a screen.
#include "tutor/screen/screen_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "tests/tutor/screen/captured_output.h"

namespace dorva::screen {
namespace {

using testing::Captured;

struct TermCase {
  const char* term;  // nullptr: TERM unset
  bool allowed;      // mode change allowed
  bool accepted;
  const char* in_force;
  const char* fallback;
  bool ega;
  const char* message;
};

class TerminalSelection : public ::testing::TestWithParam<TermCase> {
 protected:
  void SetUp() override {
    const char* t = std::getenv("TERM");
    saved_ = t ? t : "";
    had_ = t != nullptr;
    env() = ScreenEnvironment{};
  }
  void TearDown() override {
    if (had_) {
      setenv("TERM", saved_.c_str(), 1);
    } else {
      unsetenv("TERM");
    }
    env() = ScreenEnvironment{};
  }
  std::string saved_;
  bool had_ = false;
};

TEST_P(TerminalSelection, ChoosesTypeFallbackAndMessage) {
  const TermCase& c = GetParam();
  if (c.term) {
    setenv("TERM", c.term, 1);
  } else {
    unsetenv("TERM");
  }
  env().mode_change_allowed = c.allowed;
  Captured out;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(set_up_terminal(), c.accepted);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The EGA notice waits for the screen; a bad type is reported at once, on standard error.
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err + env().pending_messages, c.message);
  if (!c.accepted) return;
  EXPECT_EQ(env().terminal_in_force, c.in_force);
  EXPECT_EQ(env().fallback_terminal, c.fallback);
  EXPECT_EQ(env().ega_mode, c.ega);
  // The curses library is told the type in force through TERM (except for the EGA request,
  // which keeps its own setting).
  if (!c.ega) {
    EXPECT_EQ(std::string("TERM=") + std::getenv("TERM"), c.in_force);
  }
}

const std::string kBadMessage = bad_terminal_message("IBM-PC");

INSTANTIATE_TEST_SUITE_P(
    Types, TerminalSelection,
    ::testing::Values(TermCase{nullptr, true, true, "TERM=ibm-pc", "TERM=ibm-pc", false, ""},
                      TermCase{"ibm-pc", true, true, "TERM=ibm-pc", "TERM=ibm-pc", false, ""},
                      TermCase{"bios-pc", true, true, "TERM=bios-pc", "TERM=bios-pc", false, ""},
                      TermCase{"ansi-pc", true, true, "TERM=ansi-pc", "TERM=ansi-pc", false, ""},
                      TermCase{"c_ansi-pc", true, true, "TERM=c_ansi-pc", "TERM=c_ansi-pc", false,
                               ""},
                      TermCase{"ega-pc", true, true, "TERM=ega-pc", "TERM=ibm-pc", true, ""},
                      TermCase{"ega-pc", false, true, "TERM=ibm-pc", "TERM=ibm-pc", false,
                               "EGA not supported...using CGA environment.\n"},
                      TermCase{"xterm-256color", true, true, "TERM=xterm-256color",
                               "TERM=xterm-256color", false, ""},
                      TermCase{"vt100", true, true, "TERM=vt100", "TERM=vt100", false, ""},
                      TermCase{"linux", true, true, "TERM=linux", "TERM=linux", false, ""},
                      // Exact and case-sensitive: no terminfo entry and no PC type by that name.
                      TermCase{"IBM-PC", true, false, "", "", false, kBadMessage.c_str()}));

}  // namespace
}  // namespace dorva::screen
