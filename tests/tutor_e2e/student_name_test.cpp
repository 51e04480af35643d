// A student whose last name is that of one of the tutor's own files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/harness/harness.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "prb1" is a new student, not the first problem's fact file loaded as a model; finishing the
// problem writes his own model and leaves the problem file as it was.
TEST(StudentName, ANameLikeAProblemFileIsANewStudentWithAModelOfHisOwn) {
  const fs::path dir = fs::temp_directory_path() / ("dorva-name-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(fs::path(DORVA_SOURCE_DIR) / "lessons")) {
    fs::copy_file(entry.path(), dir / entry.path().filename());
  }
  const std::string problem = contents(dir / "prb1.dat");

  harness::Launch l;
  l.argv = {DORVAZUN};
  l.cwd = dir.string();
  harness::Terminal term(l);
  ASSERT_TRUE(term.wait_for_text("Please enter your last name.")) << term.screen_text();
  term.type("prb1");
  term.enter();
  ASSERT_TRUE(term.wait_for_text("WELCOME TO THE DORVA INTELLIGENT TUTOR")) << term.screen_text();
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LOADING LESSON 1 -- OK?"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("LESSON 1 : JUST THE FACTS"));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("; a fact about a dog:"));
  term.type("(animal dog \"Rex\")");
  ASSERT_TRUE(term.wait_for_text("Well done."));
  term.enter();
  ASSERT_TRUE(term.wait_for_text("; an animal of your own:"));
  term.type("(animal cat \"Tom\")");
  ASSERT_TRUE(term.wait_for_text("PROBLEM COMPLETED -- WOULD YOU LIKE TO CONTINUE?"));
  term.key(harness::Key::kDown);
  term.enter();
  EXPECT_EQ(term.wait_exit(std::chrono::milliseconds(10000)), 0) << term.screen_text();

  EXPECT_EQ(contents(dir / "prb1.dat"), problem);
  EXPECT_NE(contents(dir / "_prb1.dat").find("(current-problem 1)"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorva
