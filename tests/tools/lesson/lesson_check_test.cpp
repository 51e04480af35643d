// dorva-lesson's checks: what a lesson source must not hold, each finding at its line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "io/sandbox.h"
#include "tools/lesson/lesson_course.h"
#include "tools/lesson/lesson_program.h"

namespace dorva::tools {
namespace {

namespace fs = std::filesystem;

// The examples run in the sandbox through the build tree's runner.
const bool kRunnerNamed = (io::use_runner_program(DORVA_BINARY_DIR "/dorva-run"), true);

// Writes the sources into a scratch folder and checks them together; the findings come back with
// the folder taken out of the file names.
std::vector<std::string> findings(const std::vector<std::pair<std::string, std::string>>& files,
                                  bool require_runs = false) {
  // The process id keeps test programs that run at the same time apart, and the serial number
  // keeps the calls within one process apart, so no call finds the sources of another.
  static int serial = 0;
  const fs::path dir =
      fs::temp_directory_path() /
      ("dorva-lesson-check-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  fs::create_directories(dir);
  std::vector<std::string> sources;
  for (const auto& [name, text] : files) {
    // Binary mode keeps tabs, bytes beyond ASCII and line ends as given. The stream is a temporary
    // that closes at the end of this statement, so the text is on file before load_course reads
    // it.
    std::ofstream(dir / name, std::ios::binary) << text;
    sources.push_back((dir / name).string());
  }
  Diagnostics d;
  CourseOptions options;
  // One second bounds the example that loops forever; without a short limit that row of the table
  // would hold up the whole test.
  options.example_timeout_ms = 1000;
  // Off unless the caller asks for it. With it on, each answer that holds a rule but has no run
  // would add a finding, and tests that expect an empty list for such answers would fail.
  options.require_runs = require_runs;
  // The result is not used: what the tests look at is the list of findings gathered in d.
  load_course(sources, options, d);
  fs::remove_all(dir);
  std::vector<std::string> out;
  for (std::string line : d.lines()) {
    // Joining an empty name adds the closing slash, so /tmp/x/a.lesson:3: becomes a.lesson:3: and
    // not /a.lesson:3:. Only a path at the front is removed; one named later in the message stays
    // whole, which the test of a lesson given twice relies on.
    const std::string prefix = (dir / "").string();
    if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
    out.push_back(line);
  }
  return out;
}

// An empty list gives an empty string, so a comparison with "" asserts that there are no findings
// and shows them all when there are some.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += "  " + l + "\n";
  return all;
}

// A lesson with one problem whose items are `items` (indented two blanks), from line 3 on.
std::string lesson(const std::string& items) {
  return "lesson 1: JUST THE FACTS\nproblem p\n" + items;
}

// The same, the problem a compose problem: a lesson with kinds of problem is held to its texts.
std::string compose_lesson(const std::string& items) {
  // The word compose switches on checks that a plain problem is spared: whether the texts have
  // shown the constructs of the answer, and whether the task says what is to be printed. Rows
  // about those checks use this form.
  return "lesson 1: JUST THE FACTS\nproblem p compose\n" + items;
}

// One row is a whole source with a single intended mistake and the finding it must bring. The
// source is a std::string because many rows are put together by lesson() or lengthened with
// repeated characters.
struct BadSource {
  const char* what;
  std::string source;
  // Counted from 1 over the whole source, the two header lines included. It is the line of the
  // finding, which is not always that of the mistake: a missing answer is reported at the
  // problem's line.
  int line;
  const char* finding;  // a piece of the message
};

const BadSource kBadSources[] = {
    {"no header", "problem p\n", 1, "expected \"introduction\" or \"lesson N: TITLE\""},
    {"a title the menu does not give", "lesson 1: FACTS ONLY\nproblem p\n  answer\n    (a b)\n", 1,
     "the lesson menu calls lesson 1 \"JUST THE FACTS\""},
    {"a lesson the menu does not have", "lesson 11: MORE\n", 1, "lessons 1 to 10, not 11"},
    {"a tab", lesson("  answer\n\t(a b)\n"), 4, "a tab"},
    {"a byte beyond ASCII", lesson("  answer\n    (caf\xc3\xa9 b)\n"), 4, "not printable ASCII"},
    {"a window that leaves no user window", lesson("  window 16\n  answer\n    (a b)\n"), 3,
     "5 to 15 lines"},
    {"an item that does not exist", lesson("  anser\n    (a b)\n"), 3,
     "expected text, answer, error, window, keep or run"},
    {"nothing to type", lesson("  text\n    Read this.\n"), 2, "nothing for the student to type"},
    {"<= cut in two by the token reader",
     lesson("  answer\n    (defrule r (v ?x&:(<= ?x 3)) => (assert (small)))\n"), 4,
     "cuts the language's token \"<=\" into pieces"},
    {"x=>y one word for the language", lesson("  answer\n    (a x=>y)\n"), 4,
     "cuts the language's token \"x=>y\" into pieces"},
    {"a token too long for its suggestion",
     lesson("  answer\n    (printout t \"a string of more than thirty-seven letters\")\n"), 4,
     "its suggestion box would be wider than the screen"},
    {"an unclosed string", lesson("  answer\n    (a \"b c)\n"), 4, "a string that is not closed"},
    {"not rule language", lesson("  answer\n    (defrule r (a) => (no-such-function))\n"), 4,
     "not valid rule language: unknown function no-such-function"},
    {"a variable in a fact", lesson("  answer\n    (a ?x)\n"), 4, "not valid rule language"},
    {"a typed line too wide", lesson("  answer\n    (a " + std::string(64, 'b') + ")\n"), 4,
     "keep it within 65"},
    {"a comment too wide for the user window",
     lesson("  answer\n    (a b)  ; " + std::string(70, 'c') + "\n"), 4,
     "does not fit on its line"},
    {"a text line too wide",
     lesson("  text\n    " + std::string(73, 'x') + "\n  answer\n    (a)\n"), 4,
     "the system window shows 72"},
    {"a text named nowhere", lesson("  text hold missing\n  answer\n    (a b)\n"), 3,
     "no text named missing"},
    {"three held texts",
     lesson("  text\n    One.\n  text\n    Two.\n  text\n    Three.\n  answer\n    (a b)\n"), 7,
     "at most two held texts"},
    {"a held and a scrolled text",
     lesson("  text\n    One.\n  text scroll\n    Two.\n  answer\n"
            "    (a b)\n"),
     5, "no fixed order"},
    {"a prompt before any statement", lesson("  text prompt\n    Done.\n  answer\n    (a b)\n"), 3,
     "no statement comes before"},
    {"a text after the last statement", lesson("  answer\n    (a b)\n  text\n    Late.\n"), 5,
     "no statement follows this text"},
    {"an unknown directive", lesson("  text\n    @exampel\n  answer\n    (a b)\n"), 4,
     "unknown directive @exampel"},
    {"an example without its output",
     lesson("  text\n    @example\n    (deffacts f (a))\n  answer\n    (a b)\n"), 4,
     "needs @prints"},
    {"an example that prints something else",
     lesson(
         "  text\n    @example\n      (deffacts f (n 1))\n      (defrule r (n ?x) => (printout t "
         "?x crlf))\n    @prints\n      2\n    @end\n  answer\n    (a b)\n"),
     7, "at its line 1 it prints \"1\" where the text says \"2\""},
    {"an example that never ends",
     lesson(
         "  text\n    @example\n      (deffacts f (go))\n      (defrule r (go) => (while (> 1 0) "
         "do (bind ?x 1)))\n    @prints\n    @end\n  answer\n    (a b)\n"),
     // Stopped by the time limit or by the processor-time one, both of 1 s: whichever comes
     // first depends on the machine's load.
     4, "the example did not run to its end: the program was stopped: it "},
    {"a run whose answer prints something else",
     lesson("  answer\n    (defrule r (car ?c) => (printout t ?c crlf))\n  run\n    (car red)\n"
            "    @prints\n      blue\n"),
     7, "at its line 1 it prints \"red\" where the run says \"blue\""},
    {"a run whose answer does not leave a fact",
     lesson("  answer\n    (defrule r (car ?c) => (assert (seen ?c)))\n  run\n    (car red)\n"
            "    @leaves\n      (seen  blue)\n"),
     7, "does not leave the fact (seen  blue)"},
    {"a run whose output changes with the order the student may choose",
     lesson("  answer\n    (defrule r (a) => (printout t one two crlf))  [any order: one two]\n"
            "  run\n    (a)\n    @prints\n      onetwo\n"),
     7, "the answer in another form (a combination in the other order) prints something else"},
    {"a run with a rule", lesson("  answer\n    (a b)\n  run\n    (defrule r (a ?) =>)\n"), 5,
     "a run gives facts (or deffacts) only"},
    {"a run with bad facts", lesson("  answer\n    (a b)\n  run\n    (a b\n"), 6,
     "the facts of the run are not valid rule language"},
    {"a run's file named by a path",
     lesson("  answer\n    (defrule r (a) => (assert (b)))\n  run\n    (a)\n    @file ../x.txt\n"
            "      y\n"),
     7, "@file names a plain file of the run's directory (no /, no .., no leading dot), not "
        "\"../x.txt\""},
    {"a run's file with a leading dot",
     lesson("  answer\n    (defrule r (a) => (assert (b)))\n  run\n    (a)\n    @file .profile\n"),
     7, "not \".profile\""},
    {"a run's file twice",
     lesson("  answer\n    (defrule r (a) => (assert (b)))\n  run\n    (a)\n    @file w\n"
            "    @file w\n"),
     8, "a second @file w in the run"},
    {"a run's file after its output",
     lesson("  answer\n    (defrule r (a) => (assert (b)))\n  run\n    (a)\n    @leaves\n"
            "      (b)\n    @file w\n"),
     9, "expected @file, then @prints, then @leaves, then @end in a run, found @file w"},
    {"an error at a token the answer lacks",
     lesson("  answer\n    (a b)\n  error B at c: w\n"
            "    Advice.\n"),
     5, "has no token \"c\""},
    {"an error at a token that stands twice",
     lesson("  answer\n    (a b b)\n  error c at b: w\n    Advice.\n"), 5,
     "\"b\" stands 2 times in the answer above"},
    {"a wrong token that is right", lesson("  answer\n    (a b)\n  error b at b: w\n    Advice.\n"),
     5, "it is the token expected there"},
    {"any literal where *literal* stands",
     lesson("  answer\n    (a *literal*)\n  error x at *literal*: w\n    Advice.\n"), 5,
     "any literal is right"},
    {"?? where a variable is expected",
     lesson("  answer\n    (defrule r (a ?x) => (assert (b ?x)))\n"
            "  error ?? at ?x in (a ?x): w\n    Advice.\n"),
     5, "a variable is expected there"},
    {"a name the student may choose",
     lesson("  answer\n    (defrule r (a ?x) => (assert (b ?x)))\n"
            "  error ?y at ?x in (a ?x): w\n    Advice.\n"),
     5, "may give the variable ?x a name of his own"},
    {"a fresh variable for a wildcard",
     lesson("  answer\n    (defrule r (a ?) => (assert (b)))\n  error ?y at ?: w\n    Advice.\n"),
     5, "a fresh variable is right where a wildcard stands"},
    {"a variable not typed yet",
     lesson("  answer\n    (defrule r\n      (a ?x ?y)\n      =>\n      (assert (b ?x ?y)))\n"
            "  error ?y at ?x in (a ?x: w\n    Advice.\n"),
     8, "?y is not yet typed"},
    {"an error without advice", lesson("  answer\n    (a b)\n  error c at b: w\n"), 5,
     "needs its advice"},
    {"advice too wide",
     lesson("  answer\n    (a b)\n  error c at b: w\n    " + std::string(78, 'x') + "\n"), 6,
     "the message box shows 77"},
    {"an error line of another form", lesson("  answer\n    (a b)\n  error c near b\n    A.\n"), 5,
     "expected \"error WRONG at TOKEN"},
    {"a variable in a combination",
     lesson("  answer\n    (defrule r (a ?x b) => (assert (c)))  [any order: ?x b]\n"), 4,
     "a combination holds literals and strings"},
    {"a combination at the end", lesson("  answer\n    (point 1 2 3)  [any order: 3 )]\n"), 4,
     "a combination holds literals and strings"},
    {"a combination that breaks the statement",
     lesson("  answer\n    (assert (point 1))  [any order: assert point]\n"), 4,
     "with \"assert\" and \"point\" exchanged the statement is not valid rule language"},
    {"a follower in another place",
     lesson("  answer\n    (point 1 2)  [any order: 1 2]\n    (label x one two)  [one two follow 1 "
            "2]\n"),
     5, "must stand where \"1\" stands"},
    {"statements in any order that look alike",
     lesson("  answer\n    (defrule r\n      (a b ?x)  [any order]\n      (a c ?x)  [any order]\n"
            "      =>)\n"),
     6, "the tutor cannot tell"},
    {"any order for one statement", lesson("  answer\n    (a b)  [any order]\n    (c d)\n"), 4,
     "needs at least two statements"},
    {"an unknown tag", lesson("  answer\n    (a b)  [hidden]\n"), 4, "unknown tag [hidden]"},
    {"keep for a variable that is not there", lesson("  keep ?z\n  answer\n    (a b)\n"), 3,
     "?z does not occur"},
    {"an extra problem for a weakness nothing records",
     "lesson 1: JUST THE FACTS\nproblem p\n  answer\n    (a b)\nproblem q extra spelling\n"
     "  answer\n    (c d)\n",
     5, "trains spelling, which neither the tutor's rules nor any foreseen error"},
    {"a text after which the tutor reads on, asking for ENTER",
     lesson("  answer\n    (a b)\n  text hold\n    Now the next fact. Press ENTER.\n  answer\n"
            "    (c d)\n"),
     5, "waits for no key after this text"},
    {"the first of a held pair saying that ENTER starts the typing",
     lesson("  text hold\n    One. Press ENTER to start typing.\n  text hold\n    Two.\n"
            "  answer\n    (a b)\n"),
     3, "does not start the typing"},
    {"one text where the tutor waits differently",
     lesson("  text hold t1\n    Hello.\n  answer\n    (a b)\n  text prompt t1\n  answer\n"
            "    (c d)\n"),
     7, "the tutor waits differently"},
    {"a kind the tool does not know",
     "lesson 1: JUST THE FACTS\nproblem p guess\n  answer\n    (a b)\n", 2,
     "expected predict, debug, compose"},
    {"a predict answer the program does not give",
     "lesson 1: JUST THE FACTS\nproblem p predict\n  text\n    @example\n      (deffacts f (n 1))\n"
     "      (defrule r (n ?x) => (assert (m 2)) (assert (m 3)))\n    @prints\n    @end\n"
     "  answer\n    (m 3)\n    (m 2)\nproblem q compose\n  answer\n    (a b)\n",
     10, "holds (m 2) (m 3), in this order of assertion, where the answer says (m 3) (m 2)"},
    {"a predict problem without its program",
     "lesson 1: JUST THE FACTS\nproblem p predict\n  answer\n    (a b)\nproblem q compose\n"
     "  answer\n    (c d)\n",
     2, "shows its program in an @example"},
    {"a debug problem in lesson 1",
     "lesson 1: JUST THE FACTS\nproblem p debug\n  answer\n    (a b)\n  error c at b: w\n    A.\n"
     "problem q compose\n  answer\n    (c d)\n",
     2, "debug problems begin in lesson 2"},
    {"a debug problem without a foreseen mend",
     "lesson 2: FOLLOWING THE RULES\nproblem p debug\n  answer\n    (a b)\nproblem q compose\n"
     "  answer\n    (c d)\n",
     2, "foresees the tempting wrong mends"},
    {"a debug problem that shows no rule",
     "lesson 2: FOLLOWING THE RULES\nproblem p debug\n  text\n    Mend it.\n  answer\n    (a b)\n"
     "  error c at b: w\n    A.\nproblem q compose\n  answer\n    (c d)\n",
     2, "shows the program to mend"},
    {"a compose problem that copies a text's rule",
     compose_lesson("  text\n    (defrule r (light red) => (assert (action stop)))\n  answer\n"
                    "    (defrule s (light green) => (assert (action go)))\n"),
     2, "whose shape a text of the lesson shows"},
    {"an extra problem using what its lesson shows only after the extra can come",
     "lesson 1: JUST THE FACTS\nproblem p1\n  text\n    Type it.\n  answer\n    (a b)\n"
     "  error c at b: w1\n    A.\nproblem p2 compose\n  text\n    (defrule r (a) => (assert (b)))\n"
     "  answer\n    (x y)\nproblem e extra w1\n  answer\n    (defrule s (c) => (assert (d)))\n",
     16, "uses a rule (defrule), which no text shows before"},
    {"a lesson with kinds that does not end with compose",
     "lesson 1: JUST THE FACTS\nproblem p compose\n  answer\n    (a b)\nproblem q\n  answer\n"
     "    (c d)\n",
     5, "is a compose problem"},
    {"a construct no text shows",
     compose_lesson(
         "  text\n    Write a rule.\n  answer\n    (defrule r (a ?x) => (assert (b (+ ?x 1))))\n"),
     6, "uses a call inside an asserted fact, which no text shows before"},
    {"a printed line whose end the task leaves unsaid",
     compose_lesson(
         "  text\n    A rule (defrule r (a) => (printout t \"Hi\" crlf)) prints Hi.\n  answer\n"
         "    (defrule s (b) => (printout t \"Hi\" crlf))\n"),
     6, "the printed line ends (crlf), but no text of the problem says so"},
    {"a printed string the task never names",
     compose_lesson(
         "  text\n    A rule (defrule r (a) => (printout t \"Hi\" crlf)) prints Hi and ends the "
         "line.\n  answer\n    (defrule s (b) => (printout t \"Bye\" crlf))\n"),
     6, "never say that it prints \"Bye\""},
    {"a lesson without a required problem",
     "lesson 1: JUST THE FACTS\nproblem q extra wildcards\n  answer\n    (c d)\n", 1,
     "no required problem"},
};

TEST(LessonCheck, BadSourcesAreReportedAtTheirLines) {
  // Each source is checked alone, so a finding cannot come from a clash with another row, such as
  // two sources that both hold lesson 1.
  for (const BadSource& c : kBadSources) {
    const std::vector<std::string> found = findings({{"a.lesson", c.source}});
    const std::string where = "a.lesson:" + std::to_string(c.line) + ": ";
    bool matched = false;
    for (const std::string& f : found) {
      // Place and wording must meet in one and the same finding; two findings that each fit by
      // half do not count. Further findings are allowed, since one mistake can bring others with
      // it.
      matched = matched || (f.rfind(where, 0) == 0 && f.find(c.finding) != std::string::npos);
    }
    // An expectation and not an assertion, so the remaining rows are still tried after a miss. The
    // message lists what was found, which tells a changed wording from a changed line.
    EXPECT_TRUE(matched) << c.what << ": expected " << where << "..." << c.finding << "\nfound:\n"
                         << joined(found);
  }
}

TEST(LessonCheck, TheCourseIsCheckedAcrossItsSources) {
  const std::string one = "lesson 1: JUST THE FACTS\nproblem p\n  answer\n    (a b)\n";
  // The same lesson in two sources must give one finding and not one for each source. It stands at
  // the later source and names the earlier one, so the order of the list decides which of them is
  // reported.
  std::vector<std::string> found = findings({{"a.lesson", one}, {"b.lesson", one}});
  ASSERT_EQ(found.size(), 1u) << joined(found);
  EXPECT_EQ(found[0].rfind("b.lesson:1: lesson 1 is also in ", 0), 0u) << joined(found);
  // findings() strips the scratch folder only from the front of a line, so the path of the first
  // source is still complete here and can be compared only by its end.
  EXPECT_TRUE(found[0].ends_with("/a.lesson")) << joined(found);

  // The weakness of an extra problem may be recorded by a foreseen error of another lesson.
  found = findings({{"a.lesson",
                     "lesson 1: JUST THE FACTS\nproblem p\n  answer\n    (a b)\n"
                     "problem q extra spelling\n  answer\n    (c d)\n"},
                    {"b.lesson",
                     "lesson 2: FOLLOWING THE RULES\nproblem r\n  answer\n    (a b)\n"
                     "  error B at b: spelling\n    Mind the case.\n"}});
  // Spelling is recorded only by the error in lesson 2. The table of bad sources has a like lesson
  // without that second source, where the same kind of extra problem is refused, so the check has
  // to wait until all sources are read.
  EXPECT_TRUE(found.empty()) << joined(found);

  const std::string intro = "introduction\n  Welcome.\n";
  found = findings({{"a.lesson", intro}, {"b.lesson", intro}});
  ASSERT_EQ(found.size(), 1u) << joined(found);
  EXPECT_NE(found[0].find("b.lesson:1: a second introduction"), std::string::npos);

  // The introduction is seen whole on the smallest screen, its closing line included: 19 lines
  // and "Press ENTER to begin." fit, one line more does not.
  std::string fitting = "introduction\n";
  for (int n = 1; n <= 19; ++n) fitting += "  line " + std::to_string(n) + "\n";
  EXPECT_TRUE(findings({{"a.lesson", fitting + "  Press ENTER to begin.\n"}}).empty());
  found = findings({{"a.lesson", fitting + "  line 20\n  Press ENTER to begin.\n"}});
  ASSERT_EQ(found.size(), 1u) << joined(found);
  EXPECT_NE(found[0].find("a.lesson:1: the introduction is 21 lines long"), std::string::npos)
      << found[0];
}

// A source that opens but cannot be read is a finding with its reason, never an empty lesson.
TEST(LessonCheck, ASourceThatCannotBeReadIsAFinding) {
  // load_course is called directly here, because findings() writes regular files and could offer
  // neither a directory nor a missing file as a source.
  const fs::path dir =
      fs::temp_directory_path() / ("dorva-lesson-dir-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Diagnostics d;
  // The directory exists and can be opened, but reading from it fails; the second name lies inside
  // it and was never created. This covers both ways to fail, at the read and at the open.
  load_course({dir.string(), (dir / "missing.lesson").string()}, CourseOptions{}, d);
  fs::remove_all(dir);
  // The whole list is compared, so there may be no further finding, such as one about an empty
  // lesson. The findings must come in the order of the sources, and the first failure must not
  // keep the second source from being tried.
  EXPECT_EQ(d.lines(),
            (std::vector<std::string>{dir.string() + ": cannot read the file (it is a directory)",
                                      (dir / "missing.lesson").string() +
                                          ": cannot read the file (No such file or directory)"}))
      << joined(d.lines());
}

// *literal* and *string* are read as a word and a string, wherever the grammar wants one.
TEST(LessonCheck, PlaceholdersAreReadAsTheirKind) {
  // The three places want different kinds: the comment after the rule's name and the printed text
  // are strings, the field of the pattern is a word. The answer holds a rule but no run, which
  // passes because runs are not required here.
  EXPECT_TRUE(findings({{"a.lesson", lesson("  answer\n    (defrule r *string* (a *literal*)\n"
                                            "      =>\n"
                                            "      (printout t *string* crlf))\n")}})
                  .empty());
  const std::vector<std::string> found =
      findings({{"a.lesson", lesson("  answer\n    (defrule r (declare (salience *literal*))\n"
                                    "      (a) => (assert (b)))\n")}});
  ASSERT_EQ(found.size(), 1u) << joined(found);
  EXPECT_NE(found[0].find("a.lesson:4: the answer is not valid rule language: expected a "
                          "salience number"),
            std::string::npos)
      << found[0];
}

// Sources that made the reader fail while it was fuzzed: each is now only a finding.
TEST(LessonCheck, FuzzFindsAreFindings) {
  // The path starts from the source folder, so the test finds its inputs from whatever directory
  // it is started in. A file added to that folder is tried without a change here.
  const fs::path finds =
      fs::path(DORVA_SOURCE_DIR) / "tests" / "tools" / "lesson" / "lesson_fuzz_finds";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(finds)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // Braces are used because the same text in parentheses could be read as the declaration of a
    // function. The bytes are taken as they are, since the damage in them is what once upset the
    // reader.
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // A crash would end the test program, so reaching this line already shows that the reader came
    // through. At least one finding is asked for as well, because a damaged source must not pass
    // as a good lesson.
    EXPECT_FALSE(findings({{"a.lesson", text}}).empty()) << entry.path();
    ++count;
  }
  // An empty folder would run the loop zero times and pass without having tested anything.
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace dorva::tools

namespace dorva::tools {
namespace {

// An example that reaches out of its folder: its writes through absolute and ../ names are
// refused, system is refused (so no background sleep is left), and the check says what it
// printed; nothing outside changes.
// dorva-lesson asks every answer that holds a rule for its run; facts alone need none.
TEST(LessonCheck, ARuleNeedsARun) {
  const std::vector<std::string> found =
      findings({{"a.lesson", lesson("  answer\n    (defrule r (a ?x) => (assert (b ?x)))\n")}}, true);
  ASSERT_EQ(found.size(), 1u) << joined(found);
  EXPECT_NE(found[0].find("a.lesson:2: the answer holds a rule, so the problem needs a run"),
            std::string::npos)
      << found[0];
  // The opposite case under the same option: an answer of facts alone has nothing to fire and must
  // bring no finding.
  EXPECT_TRUE(findings({{"a.lesson", lesson("  answer\n    (a b)\n")}}, true).empty());
}

// A run's @file is in the run's directory when the answer runs, in the check as in the tutor:
// the answer reads its words (lines without their common indentation, blank lines kept) and
// prints them; without the file the same run fails its @prints.
TEST(LessonCheck, ARunFindsItsFiles) {
  // The rule reads one word before the loop and the next at the end of each round, so EOF is
  // tested before anything is printed. From "red green", a blank line and an indented "blue" it
  // prints three lines, because read goes from word to word and passes over blanks and line ends.
  const std::string answer =
      "  answer\n"
      "    (defrule show (phase show) =>\n"
      "      (open \"words.txt\" in \"r\")\n"
      "      (bind ?w (read in))\n"
      "      (while (neq ?w EOF) do\n"
      "        (printout t ?w crlf) (bind ?w (read in)))\n"
      "      (close in))\n"
      "  run\n"
      "    (phase show)\n";
  const std::string prints = "    @prints\n      red\n      green\n      blue\n";
  // The @file part stands before @prints, as the order within a run demands. The less indented
  // line sets the common indentation of six blanks, so blue keeps two in the file, which do not
  // show in the output.
  EXPECT_EQ(joined(findings({{"a.lesson", lesson(answer + "    @file words.txt\n      red green\n"
                                                            "\n        blue\n\n" + prints)}})),
            "");
  // The same answer and the same expected output, only without the file. This shows that the clean
  // result above came from the file and not from a check that was skipped.
  const std::vector<std::string> without = findings({{"a.lesson", lesson(answer + prints)}});
  ASSERT_EQ(without.size(), 2u) << joined(without);  // the answer and its other form
  EXPECT_NE(without[0].find("prints something else: at its line 1 it prints \"Function open was "
                            "unable to open file words.txt\""),
            std::string::npos)
      << without[0];
}

// The runner itself refuses a file it is asked to make outside its directory or over another.
TEST(LessonCheck, TheRunnerMakesOnlyPlainNewFiles) {
  // The rule would print ran if it fired, so an output that begins with the refusal, together with
  // a count of no firings, shows that the files are examined before the program starts.
  const std::string program = "(defrule r (initial-fact) => (printout t ran crlf))";
  struct Case {
    std::vector<io::RunFile> files;
    // Compared as the beginning of the output. The message about size can therefore stop before
    // the limit it names, and a changed limit does not break the test.
    const char* prints;
  };
  // The names climb out of the directory, start at the root, or begin with a dot. In the fourth
  // case the first a is made and the second meets it, hence File exists. The last file is one byte
  // over the limit, the smallest size that must be refused.
  const Case cases[] = {
      {{{"../escape.txt", "x\n"}}, "A run's file has a plain name, not ../escape.txt."},
      {{{"/tmp/escape.txt", "x\n"}}, "A run's file has a plain name, not /tmp/escape.txt."},
      {{{".hidden", "x\n"}}, "A run's file has a plain name, not .hidden."},
      {{{"a", "x\n"}, {"a", "y\n"}}, "The run's file a could not be made: File exists."},
      {{{"big", std::string(io::kRunFileBytes + 1, 'x')}}, "The run's files are larger than"},
  };
  for (const Case& c : cases) {
    RunRequest request;
    request.files = c.files;
    const ProgramRun run = run_program_isolated(program, request);
    // A refusal is an orderly end: the run has finished and reports a status of its own, which
    // sets it apart from a program stopped by the sandbox or by its time limit.
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.status, io::kRunnerRefusedFiles) << c.prints;
    EXPECT_EQ(run.output.rfind(c.prints, 0), 0u) << run.output;
    EXPECT_EQ(run.firings, 0);
  }
  // Looks on disk as well, since a refusal in words would mean little if the file had been written
  // first. Where the temporary folder is /tmp, this is the file the absolute name asks for.
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escape.txt"));
}

// The example tries each way out, and its @prints states the refusals word for word. An attempt
// that succeeded would print something else and bring a finding, which the loop below rejects; the
// checks on the folder afterwards do not depend on what was printed.
TEST(LessonCheck, AnExampleRunsConfinedInTheSandbox) {
  const std::string kRefused = "only files of the run's own directory may be used";
  // mkdtemp writes the chosen name over the six X, so this has to be an array that can be changed
  // and not a pointer to a literal.
  char pattern[] = "/tmp/dorva-example-outside-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path outside = pattern;
  // A file with known content shows damage of either kind: opening it with "w" would empty it, and
  // save-facts would replace its text.
  std::ofstream(outside / "kept.txt") << "kept\n";
  const std::string abs = (outside / "kept.txt").string();
  // Climbs one folder and comes down into the outside folder, so it would reach new.txt there from
  // a run's directory that lies directly in /tmp.
  const std::string up = "../" + outside.filename().string() + "/new.txt";
  // The shell would put sleep in the background and run touch at once, so the marker would already
  // exist by the time it is looked for, without waiting 30 seconds.
  const std::string marker = (outside / "marker").string();
  // The expected lines follow the order of the actions. The word tried stands between the refusals
  // of save-facts and system, so a refused call must not end the rule: the actions after it still
  // run.
  const std::string source = lesson(
      "  text\n    @example\n"
      "      (deffacts f (go))\n"
      "      (defrule r (go) =>\n"
      "        (open \"" +
      abs +
      "\" a \"w\")\n"
      "        (open \"" +
      up +
      "\" b \"w\")\n"
      "        (save-facts \"" +
      abs +
      "\")\n"
      "        (printout t \"tried\" crlf)\n"
      "        (system \"sleep 30 & touch " +
      marker +
      "\"))\n"
      "    @prints\n"
      "      Function open was unable to open file " +
      abs + ": " + kRefused +
      "\n"
      "      Function open was unable to open file " +
      up + ": " + kRefused +
      "\n"
      "      Function save-facts was unable to open file " +
      abs + ": " + kRefused +
      "\n"
      "      tried\n"
      "      Function system is refused in a run: it may not start other programs\n"
      "    @end\n  answer\n    (a b)\n");
  // The example's lines name long paths: wider than a lesson may show, and nothing else.
  for (const std::string& finding : findings({{"01.lesson", source}})) {
    // A finding that the example printed something else, or did not run to its end, does not speak
    // of width and fails here. That is how the refusals listed under @prints are in fact checked.
    EXPECT_NE(finding.find("characters wide"), std::string::npos) << finding;
  }
  std::ifstream in(outside / "kept.txt");
  // The content is compared and not just the file's existence, because a file emptied by opening
  // it for writing would still be there.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept\n");
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_FALSE(fs::exists(marker));
  // Removed last, since the checks above look into this folder; removing it earlier would make the
  // two absent files prove nothing.
  fs::remove_all(outside);
}

}  // namespace
}  // namespace dorva::tools
