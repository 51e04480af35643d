// dorva on a pseudo-terminal, as a student uses it: the prompt and its continuation, history kept
// across two sessions, Tab completion, Ctrl-C out of an endless run with the session still
// usable, Ctrl-C at the prompt, Ctrl-D.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/harness/harness.h"

namespace dorva::testing {
namespace {

using harness::Key;
using harness::Launch;
using harness::Terminal;
using std::chrono::milliseconds;

class DorvaTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dorva-home-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  std::unique_ptr<Terminal> start() {
    Launch launch;
    launch.argv = {DORVA_PROGRAM};
    launch.rows = 24;
    launch.cols = 100;
    launch.env = {"HOME=" + home_};
    auto term = std::make_unique<Terminal>(launch);
    EXPECT_TRUE(prompt_after(*term, 0)) << term->screen_text();
    return term;
  }

  // Waits for the prompt written after `mark` (a size of output()), then until the line editor
  // reads keys. It draws the prompt before it takes the terminal back from the kernel's own
  // line editing: a key sent in between would be echoed by the kernel (a Tab as blanks) and a
  // Ctrl-D lost, as a line ended by EOF.
  static bool prompt_after(Terminal& term, std::size_t mark, const std::string& prompt = "dorva> ") {
    return term.wait_until([&] { return term.output().find(prompt, mark) != std::string::npos; }) &&
           term.wait_idle();
  }

  // Rows are read without their trailing blanks, so "dorva> " shows as "dorva>".
  // Types a line and waits for the prompt after it; the text it should bring is then on the
  // screen.
  static void line(Terminal& term, const std::string& text, const std::string& expected) {
    const std::size_t mark = term.output().size();
    term.type(text);
    term.enter();
    EXPECT_TRUE(prompt_after(term, mark)) << text << "\n" << term.screen_text();
    EXPECT_TRUE(term.find_text(expected)) << text << "\n" << term.screen_text();
    EXPECT_EQ(term.row_text(term.cursor().first), "dorva>") << text << "\n" << term.screen_text();
  }

  static int occurrences(const std::string& screen, const std::string& text) {
    int n = 0;
    for (auto at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++n;
    return n;
  }

  std::string home_;
};

TEST_F(DorvaTerminal, PromptContinuesUntilTheFormIsWhole) {
  auto term = start();
  const std::size_t mark = term->output().size();
  term->type("(+ 40");
  term->enter();
  ASSERT_TRUE(prompt_after(*term, mark, "...> ")) << term->screen_text();
  line(*term, "2)", "42");
  // The prompt comes back on its own line, and a second form on one line works too.
  line(*term, "(* 2 3) (- 9 1)", "8");
  EXPECT_TRUE(term->wait_for_row_text(term->cursor().first, "dorva>"));
  term->ctrl('d');
  EXPECT_EQ(term->wait_exit(), 0) << term->screen_text();
}

TEST_F(DorvaTerminal, HistoryIsKeptAcrossSessions) {
  {
    auto term = start();
    line(*term, "(+ 1000 337)", "1337");
    term->ctrl('d');
    ASSERT_EQ(term->wait_exit(), 0) << term->screen_text();
  }
  std::ifstream file(home_ + "/.dorva_history");
  std::stringstream saved;
  saved << file.rdbuf();
  EXPECT_NE(saved.str().find("1000"), std::string::npos) << saved.str();

  auto term = start();
  term->key(Key::kUp);
  ASSERT_TRUE(term->wait_for_text("dorva> (+ 1000 337)")) << term->screen_text();
  line(*term, "", "1337");
  term->ctrl('d');
  EXPECT_EQ(term->wait_exit(), 0) << term->screen_text();
}

TEST_F(DorvaTerminal, TabCompletesFunctionsCommandsAndRules) {
  auto term = start();
  line(*term, "(defrule GREET-EVERYONE (person ?p) => (printout t \"hi \" ?p crlf))", "dorva>");
  term->type("(ppdefrule GREET-E");
  term->key(Key::kTab);
  ASSERT_TRUE(term->wait_for_text("(ppdefrule GREET-EVERYONE")) << term->screen_text();
  line(*term, ")", "   (person ?p)");
  term->type("(str-c");
  term->key(Key::kTab);
  ASSERT_TRUE(term->wait_for_text("(str-cat")) << term->screen_text();
  line(*term, "\"a\" \"b\")", "\"ab\"");
  // Two names go on from "undef": both are shown, and the line comes back as it was.
  term->type("(undef");
  term->key(Key::kTab);
  ASSERT_TRUE(term->wait_for_text("undeffacts  undefrule")) << term->screen_text();
  term->type("r");
  term->key(Key::kTab);
  ASSERT_TRUE(term->wait_for_text("(undefrule")) << term->screen_text();
  line(*term, "GREET-EVERYONE) (rules)", "For a total of 0 rules.");
  term->ctrl('d');
  EXPECT_EQ(term->wait_exit(), 0) << term->screen_text();
}

TEST_F(DorvaTerminal, CtrlCStopsAnEndlessRunAndTheSessionGoesOn) {
  auto term = start();
  line(*term, "(defrule TICK ?f <- (tick ?n) => (retract ?f) (assert (tick (+ ?n 1))))",
       "dorva>");
  line(*term, "(assert (tick 0))", "dorva>");
  term->type("(run)");
  term->enter();
  term->settle(milliseconds(300), milliseconds(300));
  const std::size_t mark = term->output().size();
  term->ctrl('c');
  ASSERT_TRUE(prompt_after(*term, mark)) << term->screen_text();
  // The run stopped after an action: between the retract and the assert of a firing there is no
  // tick left, else one further along than 0. Either way the world goes on running rules.
  line(*term, "(facts)", "For a total of");
  EXPECT_EQ(term->screen_text().find("\nf-0 "), std::string::npos) << term->screen_text();
  line(*term, "(reset) (assert (tick 100)) (run 3) (facts)", "(tick 103)");
  line(*term, "(+ 1234 4321)", "5555");
  term->ctrl('d');
  EXPECT_EQ(term->wait_exit(), 0) << term->screen_text();
}

TEST_F(DorvaTerminal, CtrlCAtThePromptDropsTheLine) {
  auto term = start();
  std::size_t mark = term->output().size();
  term->type("(+ 1 ");
  term->enter();
  ASSERT_TRUE(prompt_after(*term, mark, "...> ")) << term->screen_text();
  mark = term->output().size();
  term->type("this is not wanted");
  term->ctrl('c');
  ASSERT_TRUE(prompt_after(*term, mark)) << term->screen_text();
  EXPECT_EQ(term->row_text(term->cursor().first), "dorva>") << term->screen_text();
  line(*term, "(+ 5 5)", "10");
  EXPECT_EQ(occurrences(term->screen_text(), "stdin:"), 0) << term->screen_text();
  term->ctrl('d');
  EXPECT_EQ(term->wait_exit(), 0) << term->screen_text();
}

TEST_F(DorvaTerminal, ExitEndsTheSession) {
  auto term = start();
  line(*term, "(printout t \"bye\" crlf)", "bye");
  term->type("(exit)");
  term->enter();
  EXPECT_EQ(term->wait_exit(), 0) << term->screen_text();
}

}  // namespace
}  // namespace dorva::testing
