// Which judging rule answers a token when several apply, with the tutor's screen set up.
//
// A check-user-response fact can activate several judging rules at once; the highest salience
// fires first and, within one salience, the one activated last. Each case builds a small answer
// model in working memory, asserts the token to be judged (or another fact) and reads the rule at
// the head of the agenda, which is the one that would fire. The probe runs on a pseudo-terminal
// because the judging rules classify tokens with the tutor's screen functions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace dorva {
namespace {

// One row of the table and one block of the probe's script. The rows are filled by position, so a
// change in the order of the fields changes the meaning of each row. The row's place in the table
// matters too: the probe's answers carry no case name and are matched to rows by index alone.
struct JudgingCase {
  const char* what;
  // Asserted in the order given, after number-tokens. The order can decide the answer, since among
  // rules of equal salience the one activated last fires first. Each fact becomes one script line,
  // so its text may not hold a line break.
  std::vector<const char*> model;  // facts of the answer model, without parentheses
  // The text passes through two readers. C++ removes one layer of escapes and the fact reader gets
  // the rest: the string case above any literal reaches the script as check-user-response 1 1
  // "\"s\"", a quoted token that itself contains quotes.
  const char* fact;                // asserted last: usually the check-user-response fact
  // Compared whole with the probe's log line. An empty agenda is logged as none, and a model that
  // activates a rule before the last fact arrives is logged as busy with that rule's name, so
  // neither passes for an expected rule. NOTE- rules at the head are run first and so do not
  // appear here.
  const char* fires;
};

// Level 1 has five positions (number-tokens 1 4); group g holds the expected tokens.
const JudgingCase kCases[] = {
    {"a variable where ( is expected is a type mismatch",
     {"token-position g f 1 0 1", "expert-response g 0 1 0 \"(\""},
     "check-user-response 1 0 \"?x\"",
     "TYPE-MISMATCH"},
    {"a literal where ( is expected",
     {"token-position g f 1 0 1", "expert-response g 0 1 0 \"(\""},
     "check-user-response 1 0 \"abc\"",
     "PAREN-OPEN"},
    {"a variable where ) is expected is a type mismatch",
     {"token-position g f 1 4 9", "expert-response g 0 9 0 \")\""},
     "check-user-response 1 4 \"?x\"",
     "TYPE-MISMATCH"},
    {"a literal where ) is expected",
     {"token-position g f 1 4 9", "expert-response g 0 9 0 \")\""},
     "check-user-response 1 4 \"abc\"",
     "PAREN-CLOSE"},
    {"a string where any literal is expected",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"*literal*\""},
     "check-user-response 1 1 \"\\\"s\\\"\"",
     "REJECT-ANY-LITERAL-OR-STRING"},
    {"any literal where any literal is expected",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"*literal*\""},
     "check-user-response 1 1 \"abc\"",
     "ACCEPT-ANY-LITERAL-OR-STRING"},
    {"any literal at the last position ends the level",
     {"token-position g f 1 4 2", "expert-response g 0 2 0 \"*literal*\""},
     "check-user-response 1 4 \"abc\"",
     "SIGNAL-END-OF-LEVEL-2"},
    {"a closing parenthesis before the last position",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"abc\""},
     "check-user-response 1 1 \")\"",
     "STATEMENT-NOT-FINISHED"},
    {"a foreseen error wins over accepting the expected token",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"abc\"",
      "expected-errors 1 f \"abc\" wildcards \"advice\""},
     "check-user-response 1 1 \"abc\"",
     "CHECK-EXPECTED-NON-VARIABLE-ERRORS"},
    {"a literal where a variable is expected is a type mismatch, not a misspelling",
     {"token-position g f 1 1 2", "expert-response g 0 2 5 \"?x\""},
     "check-user-response 1 1 \"abc\"",
     "TYPE-MISMATCH"},
    {"any number where any number is expected",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"*number*\""},
     "check-user-response 1 1 \"12\"",
     "ACCEPT-ANY-NUMBER"},
    {"a word where any number is expected",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"*number*\""},
     "check-user-response 1 1 \"five\"",
     "NUMBER-EXPECTED"},
    {"any number at the last position ends the level",
     {"token-position g f 1 4 2", "expert-response g 0 2 0 \"*number*\""},
     "check-user-response 1 4 \"3\"",
     "SIGNAL-END-OF-LEVEL-3"},
    {"a literal expected at another position of the level",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"def\"", "token-position g f 1 2 3",
      "expert-response g 0 3 0 \"abc\""},
     "check-user-response 1 1 \"abc\"",
     "MISPLACED-TOKEN"},
    {"a literal that fits nowhere",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"def\""},
     "check-user-response 1 1 \"abc\"",
     "MISSPELL-OR-INCORRECT"},
    {"the expected variable name",
     {"token-position g f 1 1 2", "expert-response g 0 2 5 \"?x\""},
     "check-user-response 1 1 \"?x\"",
     "VARIABLE-MATCH-FOUND"},
    {"the student's own name for a variable not typed yet",
     {"token-position g f 1 1 2", "expert-response g 0 2 5 \"?x\""},
     "check-user-response 1 1 \"?y\"",
     "VARIABLE-REPLACEMENT-FOUND-1"},
    {"the student's name is the problem's name of another variable of the group",
     {"token-position g f 1 1 2", "expert-response g 0 2 5 \"?x\"", "token-position g f 1 3 3",
      "expert-response g 0 3 5 \"?y\""},
     "check-user-response 1 1 \"?y\"",
     "VARIABLE-REPLACEMENT-FOUND-2"},
    {"the student's name is already given to another variable",
     {"token-position g f 1 1 2", "expert-response g 0 2 5 \"?x\"", "token-position g f 1 3 3",
      "expert-response g 1 3 5 \"?y\""},
     "check-user-response 1 1 \"?y\"",
     "VARIABLE-STUDENT-TOKEN-ALREADY-USED"},
    {"a second name for a variable already named (bound nowhere)",
     {"token-position g f 1 1 2", "expert-response g 1 2 5 \"?x\""},
     "check-user-response 1 1 \"?z\"",
     "VARIABLE-BOUND-NOWHERE"},
    {"a typo of a variable already named",
     {"token-position g f 1 1 2", "expert-response g 1 2 5 \"?colour\""},
     "check-user-response 1 1 \"?color\"",
     "VARIABLE-TYPO"},
    {"the name of another variable already named",
     {"token-position g f 1 1 2", "expert-response g 1 2 5 \"?x\"", "token-position g f 1 3 3",
      "expert-response g 1 3 5 \"?y\""},
     "check-user-response 1 1 \"?y\"",
     "VARIABLES-SWAPPED"},
    {"a near miss of the expected word",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"defrule\""},
     "check-user-response 1 1 \"defrul\"",
     "NEAR-MISS"},
    {"the expected word in other letter case",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"Dublin\""},
     "check-user-response 1 1 \"dublin\"",
     "NEAR-MISS"},
    {"a fresh variable where a wildcard is expected",
     {"token-position g f 1 1 2", "expert-response g 0 2 3 \"?\""},
     "check-user-response 1 1 \"?v\"",
     "ACCEPT-VARIABLE-FOR-WILDCARD"},
    {"a variable of the group where a wildcard is expected",
     {"token-position g f 1 1 2", "expert-response g 0 2 3 \"?\"", "token-position g f 1 3 3",
      "expert-response g 0 3 5 \"?v\""},
     "check-user-response 1 1 \"?v\"",
     "REJECT-VARIABLE-FOR-WILDCARD"},
    {"a wildcard for a variable that occurs once",
     {"token-position g f 1 1 2", "expert-response g 0 2 5 \"?x\""},
     "check-user-response 1 1 \"?\"",
     "ACCEPT-WILDCARD-FOR-VARIABLE-NAME"},
    {"a wildcard for a variable that occurs again",
     {"token-position g f 1 1 2", "expert-response g 0 2 5 \"?x\"", "token-position g f 1 3 2"},
     "check-user-response 1 1 \"?\"",
     "REJECT-WILDCARD-FOR-VARIABLE-NAME"},
    {"the first token of a combination place",
     {"token-position g f 1 1 2 3", "expert-response g 0 2 0 \"a\"", "token-position g f2 1 2 3 2",
      "expert-response g 0 3 0 \"b\""},
     "check-user-response 1 1 \"a\"",
     "COMBO-TOKENS-IN-CORRECT-ORDER"},
    {"the other token of a combination place",
     {"token-position g f 1 1 2 3", "expert-response g 0 2 0 \"a\"", "token-position g f2 1 2 3 2",
      "expert-response g 0 3 0 \"b\""},
     "check-user-response 1 1 \"b\"",
     "COMBO-TOKENS-NEED-SWITCHING"},
    {"a token used already at a combination place",
     {"token-position g f 1 1 2 3", "expert-response g 0 2 0 \"a\"", "token-position g f2 1 2 3 2",
      "expert-response g 0 3 0 \"b\"", "token-used 1 2 3"},
     "check-user-response 1 1 \"b\"",
     "COMBO-TOKEN-ALREADY-USED"},
    {"a token that is none of a combination place's",
     {"token-position g f 1 1 2 3", "expert-response g 0 2 0 \"a\""},
     "check-user-response 1 1 \"c\"",
     "COMBO-CHOICES-NOT-MATCHED"},
    {"the second token of the other interchangeable pattern",
     {"interchangeable-patterns 1 2", "current-level 1", "level-position 1 0", "level-position 2 1",
      "token-position g f 1 0 1", "token-position g f 2 0 1", "expert-response g 0 1 0 \"(\"",
      "token-position g f 1 1 2", "expert-response g 0 2 0 \"a\"", "token-position g f 2 1 3",
      "expert-response g 0 3 0 \"b\""},
     "check-user-response 1 1 \"b\"",
     "PATTERN-SWITCHING-2"},
    // Not judging rules, but decided the same way.
    {"the last token of a level ends it before it is judged",
     {"token-position g f 1 4 9", "expert-response g 0 9 0 \")\""},
     "user-response 1 4 \")\"",
     "SIGNAL-END-OF-LEVEL-1"},
    {"three errors at a place with one expected token",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"abc\""},
     "error-count 1 1 3",
     "GIVE-ANSWER"},
    {"an erased token that was accepted as any literal",
     {"token-position g f 1 1 2", "expert-response g 0 2 0 \"*literal*\""},
     "user-response remove 1 1 \"abc\"",
     "REMOVE-INCORRECT-TOKEN"},
    {"an erased variable that was accepted",
     {"token-position g f 1 1 2", "expert-response g 1 2 5 \"?x\""},
     "user-response remove 1 1 \"?x\"",
     "STUDENT-BACKUP"},
};

// Returns an empty directory of its own for this process: with process id 4711, the name
// dorva-judging gives dorva-judging-4711 under the system's temporary directory. A second call
// with the same name in one process empties the directory the first call returned.
std::filesystem::path scratch_dir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() /
             (std::string(name) + "-" + std::to_string(::getpid()));
  // Process ids are reused, and a test that stops at a failed ASSERT leaves its directory behind,
  // so an old one may have this name. Removing a path that does not exist is not an error.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs all cases through a single probe process: the table is written out as a script, the probe
// appends one line to its log for each judge command, and the log is then compared with the table
// row by row.
TEST(JudgingPrecedence, FirstRuleToFireForEachToken) {
  auto dir = scratch_dir("dorva-judging");
  {
    // The stream lives only in this inner block. Its destructor flushes and closes the file before
    // the probe is launched; otherwise the probe could read a script cut short.
    std::ofstream script(dir / "cases");
    for (const JudgingCase& c : kCases) {
      // The case command empties working memory, so nothing carries over from the row before. The
      // first row comes out as case, fact number-tokens 1 4, fact token-position g f 1 0 1, fact
      // expert-response g 0 1 0 "(", and judge check-user-response 1 0 "?x".
      script << "case\nfact number-tokens 1 4\n";
      for (const char* fact : c.model) script << "fact " << fact << "\n";
      // Has to follow the model, because the probe reads the agenda as soon as this fact is in. It
      // is written once per row, which keeps log line i the answer to row i.
      script << "judge " << c.fact << "\n";
    }
  }
  harness::Launch launch;
  // The probe insists on exactly two arguments after its own name, the script to read and the log
  // to write, and exits with 64 otherwise.
  launch.argv = {JUDGING_PROBE, (dir / "cases").string(), (dir / "log").string()};
  harness::Terminal term(launch);
  ASSERT_TRUE(term.started());
  // The log is complete only once the probe has ended. The limit of 20 seconds covers the whole
  // table, not one case. The probe exits with 66 if it cannot open a file and with 1 if the screen
  // cannot be set up. A failure here leaves the test at once, with the script and log still on
  // disk.
  ASSERT_EQ(term.wait_exit(std::chrono::milliseconds(20000)), 0);
  std::ifstream log(dir / "log");
  std::vector<std::string> fired;
  for (std::string line; std::getline(log, line);) fired.push_back(line);
  // Checked before the loop because fired[i] indexes kCases: extra lines would run past the end of
  // the table, and missing ones would leave rows untested without notice.
  ASSERT_EQ(fired.size(), std::size(kCases));
  for (size_t i = 0; i < fired.size(); ++i) {
    // EXPECT rather than ASSERT, so one run reports every row whose rule differs, each with its
    // description.
    EXPECT_EQ(fired[i], kCases[i].fires) << kCases[i].what;
  }
  // Reached even when rows differ, so after such a failure only the messages remain, not the
  // script and log.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace dorva
