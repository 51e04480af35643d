// A student whose last name is that of one of the tutor's own files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using e2e::TutorSession;

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "prb1" is a new student, not the first problem's fact file loaded as a model; finishing the
// problem writes his own model and leaves the problem file as it was.
TEST_F(TutorSession, ANameLikeAProblemFileIsANewStudentWithAModelOfHisOwn) {
  const fs::path& dir = dir_;
  const std::string problem = contents(dir / "prb1.dat");

  harness::Terminal term(launch());
  open_first_problem(term, "prb1");
  answer_first_problem(term);
  term.key(harness::Key::kDown);
  term.enter();
  EXPECT_EQ(term.wait_exit(std::chrono::milliseconds(10000)), 0) << term.screen_text();

  EXPECT_EQ(contents(dir / "prb1.dat"), problem);
  EXPECT_NE(contents(dir / "_prb1.dat").find("(current-problem 1)"), std::string::npos);
}

}  // namespace
}  // namespace dorva
