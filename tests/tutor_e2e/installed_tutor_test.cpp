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
#include <string>
#include <vector>

#include "tests/tutor_e2e/tutor_fixture.h"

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
    ASSERT_TRUE(term.wait_for_text("LESSON 1 : JUST THE FACTS")) << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_for_text("; a fact about a dog:")) << term.screen_text();
    term.type("(animal dog \"Rex\")");
    ASSERT_TRUE(term.wait_for_text("Well done.")) << term.screen_text();
    term.enter();
    ASSERT_TRUE(term.wait_for_text("; an animal of your own:")) << term.screen_text();
    term.type("(animal cat \"Tom\")");
    ASSERT_TRUE(term.wait_for_text("PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?"));
    term.key(harness::Key::kDown);
    term.enter();  // NO: the model is saved and the tutor ends
    ASSERT_EQ(term.wait_exit(milliseconds(10000)), 0) << term.screen_text();
  }
  EXPECT_TRUE(fs::exists(class_dir() / "smith.dat"));
  EXPECT_EQ(contents(lessons()), lessons_before) << "nothing is written beside the lessons";

  // The teacher's view of the class, with the lessons' totals from the installed lessons.
  const std::string report = run("\"" + (prefix() / "bin" / "dorvazun").string() +
                                 "\" --progress \"" + class_dir().string() + "\" 2>&1");
  EXPECT_EQ(report, "NAME\tLESSON\tPROBLEM\tL1\tL2\tWEAKNESSES\nsmith\t1\t1\t1/1\t0/1\t\n");
}

}  // namespace
}  // namespace dorva::e2e
