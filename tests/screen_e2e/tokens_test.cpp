// Token input end to end: typed text reported as one fact per token, backspace into a
// reported token, the help key, and tokens taken back by unget-token.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;

// Types into the user window and checks the facts that get-token leaves in working memory, as
// dumped to the log by (facts). The script moves to its next call when the current one returns, so
// a test waits for a logged result to know which call will receive the next keys. A dump ends with
// "end-facts", so seeing that line means its facts are all written. This script has seven
// get-token calls, one for each token of "(assert (a b))".
constexpr const char* kTokenScript =
    "(init-tutor)\n(split-screen 15)\n"
    "(get-token user)\n(get-token user)\n(get-token user)\n(get-token user)\n"
    "(get-token user)\n(get-token user)\n(get-token user)\n(facts)\n(get-keystroke user 27)\n"
    "(end-tutor)\n";

TEST(ScreenTokens, TypedStatementGivesOneFactPerToken) {
  ScriptRun run(kTokenScript);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.type("(assert (a b)) ");
  ASSERT_TRUE(run.wait_log("end-facts")) << run.log() << run.screen();
  ASSERT_TRUE(t.wait_idle());
  // The first number stays 0 for the whole statement while the second counts its tokens from 0 to
  // 6. One unbroken search string also checks their order.
  EXPECT_NE(run.log().find("(user-response 0 0 \"(\")\n(user-response 0 1 \"assert\")\n"
                           "(user-response 0 2 \"(\")\n(user-response 0 3 \"a\")\n"
                           "(user-response 0 4 \"b\")\n(user-response 0 5 \")\")\n"
                           "(user-response 0 6 \")\")\n"),
            std::string::npos)
      << run.log();
  // The text is echoed in the user window (screen row 19).
  EXPECT_EQ(t.text_at(19, 1, 15), "(assert (a b)) ");
  t.escape();
  run.finish(0);
}

TEST(ScreenTokens, BackspaceReopensAReportedToken) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-token user)\n(get-token user)\n"
      "(facts)\n(get-keystroke user 27)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.type("assert ");
  // Makes sure the backspaces meet a token already reported, not one still being typed.
  ASSERT_TRUE(run.wait_log("get-token 1"));
  t.key(Key::kBackspace);
  // The first backspace takes the blank, the second the "t"; the new blank then ends "asser",
  // which the second get-token reports.
  t.key(Key::kBackspace);
  t.type(" ");
  ASSERT_TRUE(run.wait_log("end-facts")) << run.log();
  std::string log = run.log();
  EXPECT_NE(log.find("(user-response remove 0 0 \"assert\")"), std::string::npos) << log;
  EXPECT_NE(log.find("(user-response 0 0 \"asser\")"), std::string::npos) << log;
  // The withdrawn fact must be gone, not just joined by its replacement. The "remove" fact cannot
  // match here, as its numbers come after that word.
  EXPECT_EQ(log.find("(user-response 0 0 \"assert\")"), std::string::npos) << log;
  ASSERT_TRUE(t.wait_idle());
  EXPECT_EQ(t.text_at(19, 1, 7), "asser  ");
  t.escape();
  run.finish(0);
}

TEST(ScreenTokens, HelpKeyAssertsHelpRequest) {
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-token user)\n(get-keystroke user 10)\n"
      "(facts)\n(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.type("ab");
  t.function_key(1);
  // F1 has to end get-token first, so that the next key goes to get-keystroke.
  ASSERT_TRUE(run.wait_log("get-token 1"));
  t.alt('h');  // the second help key
  ASSERT_TRUE(run.wait_log("end-facts")) << run.log();
  // Two help keys leave a single help-request line in the dump, and the unfinished "ab" leaves no
  // fact.
  EXPECT_NE(run.log().find("get-keystroke -2\n(user-response help-request)\nend-facts"),
            std::string::npos)
      << run.log();
  run.finish(0);
}

TEST(ScreenFunctions, UngetTokenWithdrawsAndReopensATouchingToken) {
  // "?x<- " gives tokens 0 and 1. Ungetting 1 succeeds and leaves a token in progress, while 7
  // names no token and gives 0. After new-response nothing is in progress and the next token is
  // numbered 1 0.
  ScriptRun run(
      "(init-tutor)\n(split-screen 15)\n(get-token user)\n(get-token user)\n"
      "(unget-token user 1)\n(token-in-progressp user)\n(unget-token user 7)\n(facts)\n"
      "(new-response user)\n(token-in-progressp user)\n(get-token user)\n(facts)\n"
      "(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  t.type("?x<- ");
  ASSERT_TRUE(run.wait_log("end-facts")) << run.log();
  std::string log = run.log();
  // ?x and <- touch: taking back <- also takes back ?x, which is typed again.
  EXPECT_NE(log.find("unget-token 1\ntoken-in-progressp 1\nunget-token 0\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("(user-response remove 0 1 \"<-\")"), std::string::npos) << log;
  EXPECT_NE(log.find("(user-response remove 0 0 \"?x\")"), std::string::npos) << log;
  // Typing must wait until new-response has run, or "b" would go to the old response.
  ASSERT_TRUE(run.wait_log("token-in-progressp 0"));
  t.type("b ");
  // "end-facts" is already in the log from the first dump, so waiting for it again would return at
  // once; "done" comes after the second.
  ASSERT_TRUE(t.wait_until([&] { return run.log().find("done") != std::string::npos; }))
      << run.log();
  EXPECT_NE(run.log().find("(user-response 1 0 \"b\")"), std::string::npos) << run.log();
  run.finish(0);
}

}  // namespace
