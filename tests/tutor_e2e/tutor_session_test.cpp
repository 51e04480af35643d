// The tutor itself on an 80x25 pseudo-terminal: a student works the sample lessons.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"
#include "tests/tutor_e2e/problem_end.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using e2e::reach_continue_question;
using e2e::kLessonOneDone;
using e2e::TutorSession;
using std::chrono::milliseconds;

TEST_F(TutorSession, NewStudentWorksTheFirstProblemAndTheModelIsSaved) {
  harness::Terminal term(launch());
  ASSERT_TRUE(term.started());
  log_in(term, "smith");
  // The introduction waits in the system window for Enter.
  EXPECT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LOADING LESSON 1 -- OK?"));
  term.enter();  // YES
  EXPECT_TRUE(term.wait_for_text("LESSON 1 : JUST THE FACTS")) << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("; a fact about a dog:"));

  // A foreseen error, with its advice; the token is taken back.
  term.type("(Animal ");
  ASSERT_TRUE(term.wait_for_text("The entry Animal should be replaced."));
  EXPECT_TRUE(term.wait_for_text("uses the relation animal, in lower case."));
  term.escape();
  EXPECT_FALSE(term.find_text("(Animal")) << "the wrong token is taken back";
  term.type("animal ");

  // Three wrong attempts at the kind of animal: a near miss, the string that comes later and a
  // variable where a word is expected; after the third the expected token is suggested.
  term.type("dug ");
  dismiss(term, "Did you mean dog?");
  term.type("\"Rex\" ");
  dismiss(term, "\"Rex\" comes later in this statement");
  term.type("?kind ");
  dismiss(term, "Here comes a word, not a variable.");
  dismiss(term, "The suggested response for this field is dog");

  term.type("dog \"Rex\")");
  EXPECT_TRUE(term.wait_for_text("Well done."));  // the level's closing text, held
  term.enter();
  // The level's closing text in the user window, then the next level's opening text.
  ASSERT_TRUE(term.wait_for_text("; an animal of your own:"));
  EXPECT_TRUE(term.wait_for_text("(animal dog \"Rex\")  ; the dog Rex"));

  // Parentheses: a fact begins with one, and a ) may not come before the last field.
  term.type("animal ");
  dismiss(term, "animal comes later in this statement");
  term.type("(animal )");
  dismiss(term, "Something is still missing before this )");
  // The help key while typing: the menu, one topic's text, then back to the answer.
  term.function_key(1);
  ASSERT_TRUE(term.wait_for_text(" HELP TOPICS "));
  EXPECT_TRUE(term.wait_for_text("Scrolling Features"));
  term.key(harness::Key::kDown);
  term.key(harness::Key::kDown);
  term.enter();
  dismiss(term, "To Exit the tutor:");
  term.function_key(1);  // and leaving the menu with Escape
  ASSERT_TRUE(term.wait_for_text(" HELP TOPICS "));
  term.escape();
  term.wait_idle();
  EXPECT_FALSE(term.find_text(" HELP TOPICS "));
  // Any literal and any string, but of the right types.
  term.type("\"x\" ");
  dismiss(term, "Write the word without quotes: x.");
  term.type("cat \"Tom\")");
  // The answer as the student typed it, his own string in it, as the fact list after a reset.
  ASSERT_TRUE(term.wait_for_text("After a reset the fact list holds:", milliseconds(15000)))
      << term.screen_text();
  EXPECT_TRUE(term.wait_for_text("f-0 (animal dog \"Rex\")")) << term.screen_text();
  EXPECT_TRUE(term.wait_for_text("f-1 (animal cat \"Tom\")")) << term.screen_text();
  ASSERT_TRUE(reach_continue_question(term));
  term.key(harness::Key::kDown);
  term.enter();  // NO: the tutor ends with the model saved
  ASSERT_EQ(term.wait_exit(milliseconds(10000)), 0) << term.screen_text();
  expect_terminal_restored(term);
  // The weakness counts are saved with the model: the foreseen error's, and the three of
  // wildcards (two type mismatches and a string where any literal was expected).
  std::vector<std::string> saved = kLessonOneDone;
  saved.push_back("(student-weakness template-develop-relation 1)");
  saved.push_back("(student-weakness wildcards 3)");
  EXPECT_EQ(sorted_lines(dir_ / "smith.dat"), saved);
}

// A typed name is only a file name: "../up" has its dots and separator escaped and names
// "%2E.%2Fup.dat" inside the tutor directory, here an existing model file, so the student is
// taken as returning.
TEST_F(TutorSession, ANameWithAPathStaysInsideTheTutorDirectory) {
  fs::copy_file(dir_ / "new-student.dat", dir_ / "%2E.%2Fup.dat");
  harness::Terminal term(launch());
  ASSERT_TRUE(term.started());
  log_in(term, "../up");
  restart_into_menu(term);  // the lesson menu; leaving it and saying YES to quitting ends the run
  ASSERT_TRUE(
      term.wait_for_text("CAUTION -- LOADING A LESSON OUT OF SEQUENCE IS NOT RECOMMENDED."));
  term.escape();
  ASSERT_TRUE(term.wait_for_text("WOULD YOU REALLY LIKE TO QUIT?"));
  term.key(harness::Key::kDown);
  term.enter();
  expect_end(term, 0);
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "up.dat"));
}

// Lesson file names are built from the tutor directory; one longer than a PC's 79 characters
// still shows the texts.
TEST_F(TutorSession, ALongTutorDirectoryStillShowsTheLessonTexts) {
  const fs::path long_dir =
      dir_ / "a-tutor-directory-with-a-path-longer-than-the-eighty-characters-of-a-pc";
  copy_lessons(long_dir);
  harness::Launch l = launch();
  l.cwd = long_dir.string();
  harness::Terminal term(l);
  log_in(term, "smith");
  ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LOADING LESSON 1 -- OK?"));
  term.enter();
  EXPECT_TRUE(term.wait_for_text("LESSON 1 : JUST THE FACTS")) << term.screen_text();
  term.ctrl('c');
  expect_end(term, 1);
}

// Hang-up and termination while the student types: the terminal is given back and the
// status tells the signal.
TEST_F(TutorSession, SignalsGiveTheTerminalBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    harness::Terminal term(launch());
    log_in(term, "smith");
    ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR"));
    term.send_signal(sig);
    EXPECT_EQ(term.wait_exit(milliseconds(10000)), 128 + sig) << "signal " << sig;
    expect_terminal_restored(term);
  }
}

// A terminal shrunk below 80x25 refuses keys until it grows back, all but the quit key, both
// while the student reads a held text (get-keystroke) and while typing (the window reader).
TEST_F(TutorSession, TheQuitKeyWorksWhileTheTerminalIsTooSmall) {
  {
    harness::Terminal term(launch());
    log_in(term, "smith");
    ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR"));
    term.resize(20, 70);
    term.wait_idle();
    term.enter();  // refused
    term.ctrl('c');
    expect_end(term, 1);
  }
  {
    harness::Terminal term(launch());
    open_first_problem(term, "smith");
    term.type("(animal do");
    ASSERT_TRUE(term.wait_for_text("(animal do"));
    term.resize(20, 70);
    ASSERT_TRUE(term.wait_for_text("Please enlarge the terminal to 80x25."));
    term.wait_idle();
    // Only the note shows: the window being read is not drawn over it.
    EXPECT_FALSE(term.find_text("(animal do")) << term.screen_text();
    term.alt('q');
    expect_end(term, 1);
  }
}

// A word too long for the scanner in the model file ends the program with code 2; the error
// text, hidden while the screen was up, is shown once the terminal is given back.
TEST_F(TutorSession, AFatalErrorIsExplainedAfterTheScreenCloses) {
  write_model("jones.dat",
              {"(current-lesson 1)", "(current-problem " + std::string(600, 'x') + ")"});
  harness::Terminal term(launch());
  log_in(term, "jones");
  expect_end(term, 2);
  EXPECT_TRUE(term.wait_for_text("Maximum token length of 512 exceeded")) << term.screen_text();
}

TEST_F(TutorSession, ReturningStudentRestartsOrChoosesALesson) {
  write_model("jones.dat", kLessonOneDone);
  {
    harness::Terminal term(launch());
    restart_into_lesson_two(term, "jones");
    term.enter();
    ASSERT_TRUE(term.wait_for_text("LESSON 2 : FOLLOWING THE RULES"));
    term.ctrl('c');  // the quit key
    expect_end(term, 1);
  }
  {
    harness::Terminal term(launch());
    log_in(term, "jones");
    restart_into_menu(term);  // the lesson menu
    ASSERT_TRUE(
        term.wait_for_text("CAUTION -- LOADING A LESSON OUT OF SEQUENCE IS NOT RECOMMENDED."));
    EXPECT_TRUE(term.wait_for_text("LESSON 10 : BACKWARDS AND FORWARDS"));
    term.escape();  // leaving the menu asks whether to quit, NO first
    ASSERT_TRUE(term.wait_for_text("WOULD YOU REALLY LIKE TO QUIT?"));
    term.key(harness::Key::kDown);
    term.enter();  // YES
    expect_end(term, 0);
  }
  // Quitting never rewrites the model file.
  EXPECT_EQ(sorted_lines(dir_ / "jones.dat"), kLessonOneDone);
}

TEST_F(TutorSession, PatternsInTheOtherOrderOwnVariableNamesAndTakeBack) {
  write_model("jones.dat", kLessonOneDone);
  harness::Terminal term(launch());
  restart_into_lesson_two(term, "jones");
  term.enter();
  // Two held texts, one after the other.
  ASSERT_TRUE(term.wait_for_text("LESSON 2 : FOLLOWING THE RULES"));
  EXPECT_FALSE(term.find_text("the two patterns of a rule"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("the two patterns of a rule"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("(defrule dog-owner"));

  // The second pattern first, with the student's own name for ?name: both accepted.
  term.type("(owner ?n ");
  term.wait_idle();
  EXPECT_TRUE(term.wait_for_text("(owner ?n")) << term.screen_text();
  EXPECT_FALSE(term.find_text("TO CANCEL")) << term.screen_text();
  // The pet's variable again where the owner belongs: the foreseen error and its advice.
  term.type("?n ");
  ASSERT_TRUE(term.wait_for_text("The entry ?n should be replaced.")) << term.screen_text();
  EXPECT_TRUE(term.wait_for_text("The pet's name is already in the second field."));
  term.escape();
  term.type("?)");
  // The first level to end on this line gets the entry that keeps the cursor on the line: the
  // second pattern follows on the same line, after one blank.
  term.type("(animal dog ");
  ASSERT_TRUE(term.wait_for_text("(owner ?n ?) (animal dog")) << term.screen_text();
  term.type("? ");  // a wildcard where the variable is required
  dismiss(term, "The wildcard ? should not be used in this");
  term.type("?name ");  // the problem's name, replaced by the student's
  dismiss(term, "?name is not the variable of this field");
  term.type("?n ");
  term.wait_idle();
  EXPECT_FALSE(term.find_text("TO CANCEL")) << term.screen_text();
  // Erase the accepted variable and type it again.
  for (int i = 0; i < 3; ++i) term.key(harness::Key::kBackspace);
  term.wait_idle();
  auto answer_row = term.find_text("(owner ?n ?) ");
  ASSERT_TRUE(answer_row);
  std::string answer = term.row_text(answer_row->first);
  EXPECT_NE(answer.find("(animal dog "), std::string::npos) << answer;
  EXPECT_EQ(answer.find("(animal dog ?"), std::string::npos) << answer;
  term.type("?n)");
  // The student's own rule runs with the problem's facts.
  ASSERT_TRUE(term.wait_for_text("YOUR ANSWER RAN with the facts", milliseconds(15000)))
      << term.screen_text();
  EXPECT_TRUE(term.wait_for_text("(animal dog Rex) (owner Rex Ann)")) << term.screen_text();
  EXPECT_TRUE(term.wait_for_text("It printed nothing.")) << term.screen_text();
  // What happened: the student's rule, in the order he typed its patterns, fired on both facts.
  EXPECT_TRUE(term.wait_for_text("fired      dog-owner on f-1,f-0")) << term.screen_text();
  // ... and its variable under the name the student gave it.
  EXPECT_TRUE(term.wait_for_text("with ?n = Rex")) << term.screen_text();
  ASSERT_TRUE(reach_continue_question(term)) << term.screen_text();
  // The line's other entry puts "=>" on the next line, under the patterns.
  auto arrow = term.find_text("  =>");
  ASSERT_TRUE(arrow) << term.screen_text();
  EXPECT_EQ(arrow->first, answer_row->first + 1) << term.screen_text();
  term.key(harness::Key::kDown);
  term.enter();
  ASSERT_EQ(term.wait_exit(milliseconds(10000)), 0) << term.screen_text();
  expect_terminal_restored(term);
  EXPECT_EQ(sorted_lines(dir_ / "jones.dat"),
            (std::vector<std::string>{
                "(current-lesson 2)",
                "(current-problem 3)",
                "(problem-description extra 2 template-develop-relation)",
                "(problem-description extra 4 variables-in-rules)",
                "(problems-required 1)",
                "(problems-required 2)",
                "(student-weakness variables-in-rules 2)",
                "(student-weakness wildcards 1)",
            }));
}

TEST_F(TutorSession, AWeaknessBringsItsExtraProblemWithACombinationInTheOtherOrder) {
  {
    std::ofstream model(dir_ / "brown.dat");
    model << "(current-lesson 2)\n(current-problem 3)\n(problems-required 1)\n"
             "(problems-required 2)\n"
             "(problem-description extra 4 variables-in-rules)\n"
             "(student-weakness variables-in-rules 3)\n";
  }
  harness::Terminal term(launch());
  restart(term, "brown");
  // The weakness counted three times brings its extra problem once the lesson's required ones
  // are done.
  ASSERT_TRUE(term.wait_for_text("Type a fact point holding the numbers 1 and 2"));
  term.enter();
  term.wait_idle();
  // The numbers in the other order: accepted, and each may be used once.
  term.type("(point 2 2 ");
  dismiss(term, "The response 2 should only be used once");
  term.type("1)");
  ASSERT_TRUE(term.wait_for_text("Now a fact label"));  // the next level's text
  // The related fact's words follow the numbers: "two" now comes first.
  term.type("(label one ");
  dismiss(term, "one comes later in this statement");
  term.type("two one)");
  ASSERT_TRUE(reach_continue_question(term))
      << term.screen_text();
  term.key(harness::Key::kDown);
  term.enter();
  ASSERT_EQ(term.wait_exit(milliseconds(10000)), 0) << term.screen_text();
  // The extra problem's description is gone and so is the count that brought it; the misplaced
  // word is counted.
  EXPECT_EQ(sorted_lines(dir_ / "brown.dat"), (std::vector<std::string>{
                                                  "(current-lesson 2)",
                                                  "(current-problem 4)",
                                                  "(problems-required 1)",
                                                  "(problems-required 2)",
                                                  "(student-weakness template-develop-relation 1)",
                                              }));
}

TEST_F(TutorSession, MissingFilesEndTheTutorCleanly) {
  {
    // No model file and no new-student model: the message, then the end.
    fs::remove(dir_ / "new-student.dat");
    harness::Terminal term(launch());
    log_in(term, "smith");
    dismiss(term, "Can't find new-student.dat file in ");
    expect_end(term, 6);
  }
  {
    // A problem's fact file is missing: its name is shown and the tutor ends.
    fs::copy_file(lesson_dir() / "new-student.dat", dir_ / "new-student.dat");
    fs::remove(dir_ / "prb1.dat");
    harness::Terminal term(launch());
    log_in(term, "smith");
    ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR"));
    term.enter();
    ASSERT_TRUE(term.wait_for_text("LOADING LESSON 1 -- OK?"));
    term.enter();
    dismiss(term, "/prb1.dat");
    expect_end(term, 6);
  }
}

TEST_F(TutorSession, ACorruptModelFileLoadsWhatItCan) {
  {
    // An empty fact and an unclosed one at the end are dropped; the rest is enough to go on.
    std::ofstream model(dir_ / "jones.dat");
    model << "(current-lesson 1)\n(current-problem 1)\n()\n(problems-required 1)\n"
             "(problems-required 2 3)\n(problem-description required 3 none)\n"
             "(student-weakness wildcards\n";
  }
  harness::Terminal term(launch());
  restart_into_lesson_two(term, "jones");
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LESSON 2 : FOLLOWING THE RULES"));
  term.alt('q');  // the other quit key
  expect_end(term, 1);
}

TEST_F(TutorSession, AModelFileThatLeadsNowhereEndsTheRunWithTheTerminalRestored) {
  {
    // The unclosed fact swallows the next one: lesson 1 has no required list left at all.
    std::ofstream model(dir_ / "jones.dat");
    model << "(current-lesson 1)\n(current-problem 1\n(problems-required 1)\n";
  }
  harness::Terminal term(launch());
  restart(term, "jones");  // no rule can choose a problem: the run ends without end-tutor
  expect_end(term, 8);
  EXPECT_TRUE(term.find_text("the tutor stopped before its end")) << term.screen_text();
}

// The cause is said, the run ends with status 3, and the old start-up message does not follow
// a cause already explained.
TEST_F(TutorSession, WithoutAScreenTheCauseIsSaidAndTheStatusSaysSo) {
  struct Case {
    std::string term;
    int rows, cols;
    std::string cause;
  };
  const Case cases[] = {
      {"nosuchterm", 25, 80, "Bad terminal type nosuchterm!"},
      {"xterm-256color", 24, 80, "at least 80 columns and 25 lines"},
      {"xterm-256color", 25, 79, "at least 80 columns and 25 lines"},
  };
  for (const Case& c : cases) {
    harness::Launch l = launch();
    l.term = c.term;
    l.rows = c.rows;
    l.cols = c.cols;
    harness::Terminal term(l);
    EXPECT_EQ(term.wait_exit(), 3) << c.cause;
    EXPECT_TRUE(term.find_text(c.cause)) << term.screen_text();
    EXPECT_FALSE(term.find_text("The TOKEN.H file cannot be found.")) << term.screen_text();
  }
}

// A teacher turns the runs off: the question comes straight after the last token.
TEST_F(TutorSession, RunsTurnedOffInTheConfigurationAreNotShown) {
  std::ofstream(dir_ / "dorvazun.cfg")
      << "ZUNPATH = DEFAULT COLORPATH = DEFAULT KEYPATH = DEFAULT RUNS = OFF\n";
  fs::permissions(dir_ / "dorvazun.cfg", fs::perms::owner_read | fs::perms::owner_write);
  harness::Terminal term(launch());
  ASSERT_TRUE(term.started()) << term.error();
  open_first_problem(term, "Runless");
  ASSERT_NO_FATAL_FAILURE(type_first_problem(term));
  ASSERT_TRUE(term.wait_for_text("PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?"))
      << term.screen_text();
  EXPECT_FALSE(term.find_text("YOUR ANSWER RAN")) << term.screen_text();
}

}  // namespace
}  // namespace dorva
