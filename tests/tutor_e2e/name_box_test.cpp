// Names beyond ASCII, typed on a UTF-8 terminal: the name box takes them a character at a time,
// and each student keeps a model file of his own under the name as he typed it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using e2e::TutorSession;
using harness::Key;
using std::chrono::milliseconds;

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NameBox : public TutorSession {
 protected:
  // The .dat files in the tutor directory that are no lesson files.
  std::set<std::string> model_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const fs::path name = entry.path().filename();
      if (name.extension() == ".dat" && !fs::exists(lesson_dir() / name)) names.insert(name);
    }
    return names;
  }

  // From the welcome text to the end of problem 1, answering NO to going on.
  static void work_problem_one(harness::Terminal& term) {
    first_problem_after_welcome(term);
    answer_first_problem(term);
    term.key(Key::kDown);
    term.enter();
    EXPECT_EQ(term.wait_exit(milliseconds(10000)), 0) << term.screen_text();
  }
};

// A student stuck at the name box asks for help as anywhere else: F1 and ALT-H open the help's
// topics (not "Invalid character!"); after the help the box asks again and the session goes on.
TEST_F(NameBox, TheHelpKeysOpenTheHelp) {
  harness::Terminal term(launch());
  for (int key = 0; key < 2; ++key) {
    ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
    if (key == 0) {
      term.function_key(1);
    } else {
      term.alt('h');
    }
    ASSERT_TRUE(term.wait_for_text(" HELP TOPICS ")) << term.screen_text();
    EXPECT_FALSE(term.find_text("Invalid character!")) << term.screen_text();
    term.key(Key::kDown);
    term.key(Key::kDown);
    term.enter();  // Exiting the Tutor
    dismiss(term, "To Exit the tutor:");
  }
  ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
  term.type("helped");
  term.enter();
  work_problem_one(term);
  EXPECT_TRUE(fs::exists(dir_ / "helped.dat"));
}

// Müller types his name with a slip: the box shows the ü in one column, a backspace takes it
// back whole, and what he then types is his name and his model file's.
TEST_F(NameBox, AStudentTypesHisNameWithItsLettersAndGetsHisOwnModelFile) {
  harness::Terminal term(launch());
  ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
  term.type("Mü");
  ASSERT_TRUE(term.wait_for_frame("Mü")) << term.screen_text();
  const auto [row, col] = *term.find_text("Mü");
  EXPECT_EQ(term.cell(row, col + 1).glyph, U'ü');
  EXPECT_EQ(term.cursor(), std::make_pair(row, col + 2));

  term.key(Key::kBackspace);
  // The erase arrives as a move back, a blank and a move back: wait for all of it.
  ASSERT_TRUE(term.wait_until([&] {
    return term.cursor() == std::make_pair(row, col + 1) && term.text_at(row, col, 2) == "M ";
  })) << term.screen_text();
  EXPECT_EQ(term.text_at(row, col, 2), "M ");
  // A character two columns wide does not fit the one-column-per-character field.
  const int bells = term.bell_count();
  term.type("漢");
  ASSERT_TRUE(term.wait_for_frame("Invalid character!")) << term.screen_text();
  EXPECT_GT(term.bell_count(), bells);
  EXPECT_EQ(term.text_at(row, col, 2), "M ");

  term.type("üller");
  ASSERT_TRUE(term.wait_for_frame("Müller")) << term.screen_text();
  EXPECT_FALSE(term.find_text("Invalid character!")) << "blanked at the next key";
  term.enter();
  work_problem_one(term);
  const std::string mueller = contents(dir_ / "Müller.dat");
  EXPECT_NE(mueller.find("(current-problem 1)"), std::string::npos);

  // Möller is another student, with a model file of his own.
  {
    harness::Terminal second(launch());
    log_in(second, "Möller");
    work_problem_one(second);
  }
  EXPECT_NE(contents(dir_ / "Möller.dat").find("(current-problem 1)"), std::string::npos);
  EXPECT_EQ(contents(dir_ / "Müller.dat"), mueller);
  EXPECT_EQ(model_files(), (std::set<std::string>{"Möller.dat", "Müller.dat"}));

  // The teacher sees both names as they were typed.
  harness::Launch report = launch();
  report.argv = {DORVAZUN, "--progress", dir_.string()};
  harness::Terminal teacher(report);
  ASSERT_EQ(teacher.wait_exit(), 0) << teacher.screen_text();
  const auto lesson = teacher.find_text("LESSON");
  ASSERT_TRUE(lesson) << teacher.screen_text();
  for (const char* name : {"Müller", "Möller"}) {
    const auto at = teacher.find_text(name);
    ASSERT_TRUE(at) << teacher.screen_text();
    EXPECT_EQ(at->second, 0) << teacher.screen_text();
    EXPECT_EQ(teacher.text_at(at->first, lesson->second, 1), "1") << "aligned by characters:\n"
                                                                  << teacher.screen_text();
  }
}

// A terminal that sends the letter and its mark apart (u, then U+0308): the box shows and keeps
// the one letter, and the model file is Müller's, not Muller's.
TEST_F(NameBox, ALetterAndItsMarkTypedApartAreOneLetter) {
  harness::Terminal term(launch());
  ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
  term.type("Mu\u0308ller");
  ASSERT_TRUE(term.wait_for_frame("Müller")) << term.screen_text();
  EXPECT_FALSE(term.find_text("Invalid character!")) << term.screen_text();
  term.enter();
  work_problem_one(term);
  EXPECT_EQ(model_files(), (std::set<std::string>{"Müller.dat"}));
}

// Outside a UTF-8 locale the box takes ASCII only: what the terminal sends beyond it is refused
// byte by byte, with a beep, and the keys typed after it still arrive.
TEST_F(NameBox, InALocaleWithoutUtf8TheBoxTakesAsciiOnlyAndLosesNoKey) {
  harness::Launch l = launch();
  l.locale = "C";
  harness::Terminal term(l);
  ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
  const int bells = term.bell_count();
  term.type("Müller");
  ASSERT_TRUE(term.wait_for_frame("Mller")) << term.screen_text();
  EXPECT_GT(term.bell_count(), bells);
  term.alt('q');
  expect_end(term, 1);
}

}  // namespace
}  // namespace dorva
