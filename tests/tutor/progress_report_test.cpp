/*
 * Checks how students' model files become a teacher's progress report. read_model turns one file's
 * text into a StudentProgress, measured against a curriculum; read_progress does this for a
 * directory of model files, taking the curriculum from a separate lesson folder, and format_report
 * prints the result as tab-separated fields or as aligned columns. The directory tests write real
 * files below a scratch folder, which the fixture makes and removes around each test.
 */
#include "tutor/progress_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace dorva::tutor {
namespace {

namespace fs = std::filesystem;

// The sample lessons' curriculum: lesson 1 requires problem 1, lesson 2 problem 3.
const Curriculum kCurriculum = {{"1", {"1"}}, {"2", {"3"}}};

// Flattens a student to one line, so that a table row can state the expected result as a string. A
// lesson whose required count is known shows as L1=0/1, otherwise as L7=2left; the optional is
// read only in the first case. Name and error are left out.
std::string cells(const StudentProgress& s) {
  std::string text = s.lesson + " " + s.problem;
  for (const LessonCount& c : s.lessons) {
    text += " L" + c.lesson + "=" +
            (c.required ? std::to_string(c.done) + "/" + std::to_string(*c.required)
                        : std::to_string(c.left) + "left");
  }
  for (const auto& [weakness, count] : s.weaknesses) text += " " + weakness + "=" + count;
  return text;
}

// A problems-required fact names a lesson and then the problems still left in it, so the count
// done is what the curriculum requires less what is left: (problems-required 1) gives 1/1 and
// (problems-required 2 3) gives 0/1. The check after the loop passes the length 38 because the
// text holds a zero byte, at which a plain C string would end.
TEST(ReadModel, WhatTheRulesWriteAndWhatIsMalformed) {
  struct Case {
    const char* what;
    const char* text;
    const char* shown;  // cells(), or the error
  };
  const Case cases[] = {
      {"a new student",
       "(current-lesson 0)\n(current-problem 0)\n(problems-required 1 1)\n"
       "(problems-required 2 3)\n(problem-description required 1 none)\n",
       "0 0 L1=0/1 L2=0/1"},
      {"lesson 1 done, as the tutor writes it",
       "(current-lesson 1)\n(current-problem 1)\n(problem-description extra 2 wildcards)\n"
       "(problems-required 1)\n(problems-required 2 3)\n",
       "1 1 L1=1/1 L2=0/1"},
      {"weaknesses, in file order; numbers as the engine prints them; lessons in order",
       "(problems-required 2 3.0)(current-problem 3)(current-lesson 2.0)\n"
       "(problems-required 1)(student-weakness wildcards 3)(student-weakness variables-in-rules 1)",
       "2 3 L1=1/1 L2=0/1 wildcards=3 variables-in-rules=1"},
      {"a lesson the curriculum lacks; comments and words outside facts",
       "; model\nheader (current-lesson 7) (current-problem 70) (problems-required 7 70 71)",
       "7 70 L7=2left"},
      {"exact duplicates count once", "(current-lesson 1)(current-lesson 1)(current-problem 1)",
       "1 1"},
      {"empty", "", "malformed model file: no current-lesson fact"},
      {"no current problem", "(current-lesson 1)", "malformed model file: no current-problem fact"},
      {"two lessons at once", "(current-lesson 1)(current-lesson 2)(current-problem 1)",
       "malformed model file: two current-lesson facts"},
      {"a lesson without its number", "(current-lesson)(current-problem 1)",
       "malformed model file: a current-lesson fact that is not (current-lesson N)"},
      {"unclosed", "(current-lesson 1)\n(current-problem 1\n(problems-required 1)\n",
       "malformed model file: line 3: a ( inside a fact"},
      {"cut short", "(current-lesson 1)\n(current-problem 1",
       "malformed model file: line 2: a fact not closed before the end of the file"},
      {"an empty fact", "(current-lesson 1)\n\n()",
       "malformed model file: line 3: () holds no fact"},
      {"a variable", "(current-lesson ?x)",
       "malformed model file: line 1: ?x is not a word, "
       "number or string"},
      {"a bad number", "(current-lesson 1.2.3)",
       "malformed model file: line 1: 1.2.3 is not a "
       "word, number or string"},
      {"a lesson twice",
       "(current-lesson 1)(current-problem 1)(problems-required 1)"
       "(problems-required 1 1)",
       "malformed model file: two problems-required facts for lesson 1"},
      {"a weakness without its count",
       "(current-lesson 1)(current-problem 1)"
       "(student-weakness wildcards)",
       "malformed model file: a student-weakness fact that is not (student-weakness WEAKNESS "
       "COUNT)"},
  };
  for (const Case& c : cases) {
    const StudentProgress s = read_model("smith", c.text, kCurriculum);
    EXPECT_EQ(s.name, "smith");
    // An unexpected error is compared in place of the cells, so the failure message shows its
    // text.
    EXPECT_EQ(s.error.empty() ? cells(s) : s.error, c.shown) << c.what;
  }
  // A control character makes it no text at all.
  EXPECT_EQ(read_model("x", std::string("(current-lesson 1)\0(current-problem 1)", 38), {}).error,
            "malformed model file: not a text file");
}

TEST(ReadModel, StringsAreNotWordsAndKeepTheirEscapes) {
  // The outermost parentheses delimit the raw string; the text itself holds two facts. A string
  // keeps its quotes as a field, which tells "b" from the word b.
  const FactFile file = parse_fact_file(R"((a "b\"c" b) (a "x y"))");
  ASSERT_TRUE(file.error.empty()) << file.error;
  // This must stop the test on failure, since the lines below index both facts.
  ASSERT_EQ(file.facts.size(), 2u);
  EXPECT_EQ(file.facts[0], (Fact{"a", R"("b\"c")", "b"}));
  EXPECT_EQ(file.facts[1], (Fact{"a", "\"x y\""}));
}

class ProgressDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folder.
    root_ = fs::temp_directory_path() /
            ("dorva-progress-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "class");
    fs::create_directories(root_ / "lessons");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode and a std::string keep zero bytes and line ends as given. The temporary stream
  // closes at the end of the statement, so the file is complete before anything reads it. The
  // folder must already exist, as a stream does not create one.
  void write(const std::string& file, const std::string& text) const {
    std::ofstream(root_ / file, std::ios::binary) << text;
  }
  std::string path(const std::string& name) const { return (root_ / name).string(); }

  // Maps each path to its bytes, and folders to a marker, so comparing two snapshots reveals a
  // file or folder added, removed or changed.
  std::map<std::string, std::string> contents(const fs::path& dir) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_directory()) {
        files[entry.path().string()] = "(folder)";
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
  }

  fs::path root_;
};

// Serves both as the curriculum, when written to the lesson folder, and as the model of a student
// who has finished nothing.
constexpr const char* kNewStudent =
    "(current-lesson 0)\n(current-problem 0)\n(problems-required 1 1)\n(problems-required 2 3)\n";

TEST_F(ProgressDirectory, OneLinePerModelFileAndNoneForTheTutorsOwnFiles) {
  write("lessons/new-student.dat", kNewStudent);
  write("class/smith.dat",
        "(current-lesson 1)(current-problem 1)(problems-required 1)"
        "(problems-required 2 3)(student-weakness wildcards 2)");
  write("class/_prb9.dat", kNewStudent);  // the student whose last name is prb9
  write("class/jones.dat", "(current-lesson 1)\n(current-problem 1\n");
  write("class/prb1.dat", "(level-position 0 0)");
  write("class/zunclr.dat", "colours");
  write("class/zunkey.dat", "keys");
  // This file and keys.dat hold binary data; they get no line at all, unlike jones, whose broken
  // model is reported as an error.
  write("class/blue.dat", std::string("\xDE\xBC\xDC\xFE", 4) + std::string(38, '\0'));
  write("class/keys.dat", std::string("\xDE\xFD\xEF\xFE", 4) + std::string(131, '\x01'));
  write("class/notes.txt", "(current-lesson 1)(current-problem 1)");
  write("class/.smith.dat", "(current-lesson 1)");
  fs::create_directories(root_ / "class" / "old.dat");
  // Taken after the last write, or the comparison at the end would fail on the test's own files.
  const auto before = contents(root_);

  // The class directory has no lessons of its own: the curriculum is the installed one.
  const ProgressReport report = read_progress(path("class"), path("lessons"));
  EXPECT_TRUE(report.error.empty());
  EXPECT_TRUE(report.curriculum_found);
  // Fields are separated by tabs here, and a student without weaknesses keeps the final tab, so
  // the number of fields stays the same. An error replaces the cells and is not wrapped.
  EXPECT_EQ(format_report(report, false),
            "NAME\tLESSON\tFINISHED\tL1\tL2\tWEAKNESSES\n"
            "jones\tmalformed model file: line 2: a fact not closed before the end of the file\n"
            "prb9\t0\t0\t0/1\t0/1\t\n"
            "smith\t1\t1\t1/1\t0/1\twildcards=2\n");
  // On one line the jones row would take 81 columns, 7 for the name and 74 for the message, so its
  // last word moves down, indented to the LESSON column.
  EXPECT_EQ(format_report(report, true),
            "NAME   LESSON  FINISHED  L1  L2   WEAKNESSES\n"
            "jones  malformed model file: line 2: a fact not closed before the end of the\n"
            "       file\n"
            "prb9   0       0         0/1 0/1\n"
            "smith  1       1         1/1 0/1  wildcards=2\n");
  EXPECT_EQ(contents(root_), before) << "the report only reads";
}

// The lessons are those the caller names (the configuration's), not a set planted among the
// model files.
TEST_F(ProgressDirectory, TheCurriculumComesFromTheLessonFolderGiven) {
  write("lessons/new-student.dat", kNewStudent);
  write("class/new-student.dat", "(problems-required 1 1 5)");
  write("class/smith.dat", "(current-lesson 1)(current-problem 1)(problems-required 1 5)");
  ProgressReport report = read_progress(path("class"), path("lessons"));
  ASSERT_EQ(report.students.size(), 1u);
  // Problem 5 is left in the model but not required by this curriculum, so it does not count
  // against the one required problem.
  EXPECT_EQ(cells(report.students[0]), "1 1 L1=1/1");
  report = read_progress(path("class"), path("class"));
  ASSERT_EQ(report.students.size(), 1u);
  // The class folder's own new-student.dat requires problems 1 and 5; with 5 left, one of two is
  // done.
  EXPECT_EQ(cells(report.students[0]), "1 1 L1=1/2");
}

// What a classmate can put in a shared directory: a link to the teacher's private file, other
// spellings of a student's name, a name that drives the terminal (C0 and C1 controls).
TEST_F(ProgressDirectory, OnlyRealModelFilesAreShownAndNothingDrivesTheTerminal) {
  write("lessons/new-student.dat", kNewStudent);
  const std::string smith = "(current-lesson 1)(current-problem 1)(problems-required 1)";
  write("class/smith.dat", smith);
  // %73 is the escape for s, so the next file spells smith in another way. Only smith.dat may give
  // a line, or the student would appear more than once.
  write("class/_smith.dat", smith);
  write("class/%73mith.dat", smith);
  write("secret", "(current-lesson 9)(current-problem 99)");
  fs::create_symlink(root_ / "secret", root_ / "class" / "teacher.dat");
  // The literal is split because a hex escape takes in the hex digits that follow it: joined, the
  // 2 would become part of \x9B.
  write(std::string("class/mu\xC2\x9B") + "2Jx.dat", smith);
  write("class/bad%FF.dat", smith);  // the tutor's spelling of a byte that is no character
  const ProgressReport report = read_progress(path("class"), path("lessons"));
  // There is no L2 column although the curriculum has lesson 2: none of the models shown mentions
  // it.
  EXPECT_EQ(format_report(report, false),
            "NAME\tLESSON\tFINISHED\tL1\tWEAKNESSES\n"
            "bad?\t1\t1\t1/1\t\n"
            "mu?2Jx\t1\t1\t1/1\t\n"
            "smith\t1\t1\t1/1\t\n");
}

// A terminal's report fits 80 columns however many lessons and weaknesses there are.
TEST_F(ProgressDirectory, TheAlignedReportFitsEightyColumns) {
  std::string lessons;
  std::string model = "(current-lesson 10)(current-problem 40)";
  // Lesson 3, for example, requires problems 30 and 31, and the model lists none as left, which
  // gives 2/2.
  for (int l = 1; l <= 10; ++l) {
    lessons += "(problems-required " + std::to_string(l) + " " + std::to_string(l * 10) + " " +
               std::to_string(l * 10 + 1) + ")";
    model += "(problems-required " + std::to_string(l) + ")";
  }
  write("lessons/new-student.dat", lessons);
  write("class/smith.dat", model +
                               "(student-weakness wildcards 3)(student-weakness multifield-values "
                               "2)(student-weakness variables-in-rules 1)(student-weakness "
                               "salience-of-rules 4)");
  write("class/" + std::string(30, 'w') + ".dat", "(current-lesson 1)(current-problem 1)");
  const std::string text = format_report(read_progress(path("class"), path("lessons")), true);
  std::size_t start = 0;
  // The step moves start past the line break before searching again, so end - start is the line's
  // length without the break.
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
  }
  // The cells of smith already reach column 64, so the weaknesses move to lines of their own, and
  // the fourth would take the first of these past 80. The name of 30 letters stands alone above
  // its cells instead of widening the NAME column, and its model has no lesson facts, hence the
  // dashes.
  EXPECT_EQ(text,
            "NAME   LESSON  FINISHED  L1  L2  L3  L4  L5  L6  L7  L8  L9  L10\n"
            "smith  10      40        2/2 2/2 2/2 2/2 2/2 2/2 2/2 2/2 2/2 2/2\n"
            "    weaknesses: wildcards=3 multifield-values=2 variables-in-rules=1\n"
            "    salience-of-rules=4\n" +
                std::string(30, 'w') +
                "\n"
                "       1       1         -   -   -   -   -   -   -   -   -   -\n");
}

TEST_F(ProgressDirectory, WithoutLessonsTheColumnsCountWhatIsLeft) {
  write("class/smith.dat",
        "(current-lesson 1)(current-problem 1)(problems-required 1)"
        "(problems-required 2 3)");
  write("class/%1B[2Jx.dat", "(current-lesson 1)(current-problem 1)(problems-required 2 3)");
  // With no lesson folder the number required is unknown, so the cells can only count the problems
  // left.
  const ProgressReport report = read_progress(path("class"), "");
  EXPECT_FALSE(report.curriculum_found);
  // A name that would drive the teacher's terminal is shown harmless; a lesson a student's
  // model lacks is a dash.
  EXPECT_EQ(format_report(report, true),
            "NAME   LESSON  FINISHED  L1     L2      WEAKNESSES\n"
            "?[2Jx  1       1         -      1 left\n"
            "smith  1       1         0 left 1 left\n");
}

TEST_F(ProgressDirectory, ADirectoryThatCannotBeReadIsAnError) {
  const ProgressReport report = read_progress(path("none"), "");
  // Only the part naming the directory is compared, so further words in the message do not matter.
  EXPECT_NE(report.error.find("cannot read the tutor directory " + path("none")), std::string::npos)
      << report.error;
}

}  // namespace
}  // namespace dorva::tutor
