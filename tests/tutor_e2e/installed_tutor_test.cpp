// The tutor as `make install` lays it out: the lessons read-only under share/dorva/lessons, the
// students' model files in the tutor directory, which the installed dorvazun.cfg makes the
// directory the tutor is started in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tutor_e2e/tutor_fixture.h"
#include "tests/tutor_e2e/problem_end.h"

namespace dorva::e2e {
namespace {

using std::chrono::milliseconds;

class InstalledTutor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ =
        new fs::path(fs::temp_directory_path() / ("dorva-installed-" + std::to_string(::getpid())));
    fs::remove_all(*root_);
    fs::create_directories(*root_ / "class");
    const std::string install = std::string("\"") + CMAKE_COMMAND + "\" --install \"" +
                                DORVA_BINARY_DIR + "\" --prefix \"" + prefix().string() + "\" >\"" +
                                (*root_ / "install.log").string() + "\" 2>&1";
    installed_ = std::system(install.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
  }
  void SetUp() override { ASSERT_TRUE(installed_) << "cmake --install failed: see install.log"; }

  static fs::path prefix() { return *root_ / "prefix"; }
  static fs::path lessons() { return prefix() / "share" / "dorva" / "lessons"; }
  static fs::path class_dir() { return *root_ / "class"; }

  static std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
  }

  static std::string run(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
      for (int c; (c = std::fgetc(pipe)) != EOF;) output += static_cast<char>(c);
      ::pclose(pipe);
    }
    return output;
  }

  // Lesson number -> number of required problems, from the (problems-required N p ...) facts of
  // a new-student file.
  static std::map<int, int> required_problems(const fs::path& new_student) {
    std::map<int, int> required;
    std::ifstream in(new_student);
    const std::string head = "(problems-required ";
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(head, 0) != 0) continue;
      std::string rest = line.substr(head.size());
      std::replace(rest.begin(), rest.end(), ')', ' ');
      std::istringstream fields(rest);
      int lesson = 0;
      fields >> lesson;
      int count = 0;
      for (std::string problem; fields >> problem;) ++count;
      required[lesson] = count;
    }
    return required;
  }

  static inline fs::path* root_ = nullptr;
  static inline bool installed_ = false;
};

TEST_F(InstalledTutor, ReadsTheInstalledLessonsAndWritesTheModelWhereItIsStarted) {
  ASSERT_TRUE(fs::exists(lessons() / "new-student.dat"));
  ASSERT_TRUE(fs::exists(prefix() / "bin" / "dorvazun.cfg"));
  const auto lessons_before = contents(lessons());

  harness::Launch l;
  l.argv = {(prefix() / "bin" / "dorvazun").string()};
  l.cwd = class_dir().string();
  // The installed configuration is the one found on PATH.
  l.env = {"PATH=" + (prefix() / "bin").string() + ":/usr/bin:/bin"};
  {
    harness::Terminal term(l);
    ASSERT_TRUE(term.started());
    ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
    term.type("smith");
    term.enter();
    ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_for_text("LOADING LESSON 1 -- OK?"));
    term.enter();
    // The first problem of the course: two held texts, then the fact (animal dog).
    ASSERT_TRUE(term.wait_for_text("LESSON 1  : JUST THE FACTS")) << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_for_text("Type the fact   (animal dog)")) << term.screen_text();
    term.enter();
    term.type("(animal dog)");
    ASSERT_TRUE(term.wait_for_text("that was your first fact")) << term.screen_text();
    term.enter();
    ASSERT_TRUE(reach_continue_question(term));
    term.key(harness::Key::kDown);
    term.enter();  // NO: the model is saved and the tutor ends
    ASSERT_EQ(term.wait_exit(milliseconds(10000)), 0) << term.screen_text();
  }
  EXPECT_TRUE(fs::exists(class_dir() / "smith.dat"));
  EXPECT_EQ(contents(lessons()), lessons_before) << "nothing is written beside the lessons";

  // The teacher's view of the class, with the lessons' totals from the installed lessons: one
  // column per lesson of the course, smith having done the first problem of lesson 1.
  std::string header = "NAME\tLESSON\tFINISHED";
  std::string row = "smith\t1\t1";
  for (const auto& [lesson, required] : required_problems(lessons() / "new-student.dat")) {
    header += "\tL" + std::to_string(lesson);
    row += "\t" + std::to_string(lesson == 1 ? 1 : 0) + "/" + std::to_string(required);
  }
  const std::string report = run("\"" + (prefix() / "bin" / "dorvazun").string() +
                                 "\" --progress \"" + class_dir().string() + "\" 2>&1");
  EXPECT_EQ(report, header + "\tWEAKNESSES\n" + row + "\t\n");
}

// A student of a class directory can write there, so a lesson set found there is no lesson
// set: the installed tutor shows the installed introduction, not one a classmate copied and
// edited, unless the configuration names that directory (LESSONPATH, the set-up that keeps
// everything in one folder). Nor can a colour or key file be saved over a lesson file.
TEST_F(InstalledTutor, LessonsPlantedInTheClassDirectoryAreNotShown) {
  const fs::path planted = *root_ / "planted";
  fs::create_directories(planted);
  fs::copy_file(lessons() / "new-student.dat", planted / "new-student.dat");
  std::ofstream(planted / "intro.txt")
      << "1IBEGIN-ENTRY-MESG0\n\n   PLEASE MAIL YOUR PASSWORD TO YOUR TEACHER\nEND-ENTRY\n";
  const std::string intro_text = "PLEASE MAIL YOUR PASSWORD";
  const std::string new_student = contents(planted)[(planted / "new-student.dat").string()];

  harness::Launch l;
  l.argv = {(prefix() / "bin" / "dorvazun").string()};
  l.cwd = planted.string();
  l.env = {"PATH=" + (prefix() / "bin").string() + ":/usr/bin:/bin"};
  {
    harness::Terminal term(l);
    ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
    term.type("smith");
    term.enter();
    ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << term.screen_text();
    EXPECT_FALSE(term.find_text(intro_text)) << term.screen_text();
    // ALT-S, SAVE COLORS AS..., over the class's new-student model: refused.
    term.alt('s');
    ASSERT_TRUE(term.wait_for_text("ENVIRONMENT SAVE")) << term.screen_text();
    term.key(harness::Key::kDown);
    term.enter();
    ASSERT_TRUE(term.wait_for_text("Enter File Name :")) << term.screen_text();
    term.type("new-student.dat");
    term.enter();
    EXPECT_TRUE(term.wait_for_text("new-student.dat is one of the tutor's own files"))
        << term.screen_text();
    term.escape();
    term.ctrl('c');
    EXPECT_EQ(term.wait_exit(), 1);
  }
  EXPECT_EQ(contents(planted)[(planted / "new-student.dat").string()], new_student);

  // Named by the configuration (here the user's own, in the directory), the folder's lessons
  // are the lessons.
  std::ofstream(planted / "dorvazun.cfg")
      << "ZUNPATH = DEFAULT\nCOLORPATH = DEFAULT\nKEYPATH = DEFAULT\nLESSONPATH = "
      << planted.string() << "\n";
  fs::permissions(planted / "dorvazun.cfg", fs::perms(0644));
  fs::remove(planted / "smith.dat");
  {
    harness::Terminal term(l);
    ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
    term.type("jones");
    term.enter();
    EXPECT_TRUE(term.wait_for_text(intro_text)) << term.screen_text();
    term.ctrl('c');
    EXPECT_EQ(term.wait_exit(), 1);
  }
}

}  // namespace
}  // namespace dorva::e2e
