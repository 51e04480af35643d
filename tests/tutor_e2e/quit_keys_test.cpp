// The quit keys end the tutor from every box it shows: status 1, the terminal given back, and
// the model file as the last finished problem left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/tutor_e2e/tutor_fixture.h"

namespace dorva {
namespace {

namespace fs = std::filesystem;
using harness::Key;
using harness::Terminal;

// A file that is missing or can't be opened gives an empty vector, since the first getline fails.
// The test relies on this for new students, who have no jones.dat when it is read.
std::vector<std::string> lines_of(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Compares whole lines, so "(current-problem 1)" is not found in "(current-problem 12)" or in an
// indented line.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Decides the files the test prepares and checks: a kReturning case must log in as jones, whose
// model is copied in before the launch, and a kNew case as smith.
enum class Student { kNew, kReturning };

struct QuitCase {
  const char* state;
  Student student;
  std::function<void(Terminal&)> reach;  // from the start to the box, shown
  bool ctrl_c;                           // Ctrl-C, or else ALT-Q
};

// The using-declarations make the fixture's helpers public here, so that the free functions and
// the lambdas of kCases, which are not members, can call them.
class QuitKeys : public e2e::TutorSession, public ::testing::WithParamInterface<QuitCase> {
 public:
  using TutorSession::log_in;
  using TutorSession::open_first_problem;
  using TutorSession::answer_first_problem;
};

// A failed ASSERT leaves only this function: the calling lambda goes on typing, and the test body
// stops the case afterwards through HasFatalFailure.
void reach_text(Terminal& term, std::string_view text) {
  ASSERT_TRUE(term.wait_for_frame(text)) << "no " << text << "\n" << term.screen_text();
}

// A returning student (here with the new-student model) is asked whether to restart.
void restart_question(Terminal& term) {
  QuitKeys::log_in(term, "jones");
  reach_text(term, "RESTARTING FROM PREVIOUS TERMINATION POINT -- OK?");
}

void lesson_menu(Terminal& term) {
  restart_question(term);
  term.key(Key::kDown);
  term.enter();  // NO
  reach_text(term, "CAUTION -- LOADING A LESSON OUT OF SEQUENCE IS NOT RECOMMENDED.");
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// QuitCase.
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.state; }

const QuitCase kCases[] = {
    {"NameBox", Student::kNew, [](Terminal& t) { reach_text(t, "Please enter your last name."); },
     true},
    {"RestartQuestion", Student::kReturning, restart_question, false},
    {"LessonOffer", Student::kNew,
     [](Terminal& t) {
       QuitKeys::log_in(t, "smith");
       reach_text(t, "WELCOME TO THE DORVA INTELLIGENT TUTOR");
       t.enter();
       reach_text(t, "LOADING LESSON 1 -- OK?");
     },
     true},
    {"MessageBox", Student::kNew,
     [](Terminal& t) {
       QuitKeys::open_first_problem(t, "smith");
       // The blank ends the token, so the tutor judges Animal without waiting for the rest of the
       // line.
       t.type("(Animal ");
       reach_text(t, "The entry Animal should be replaced.");
     },
     false},
    {"HelpMenu", Student::kNew,
     [](Terminal& t) {
       QuitKeys::open_first_problem(t, "smith");
       t.function_key(1);
       reach_text(t, " HELP TOPICS ");
     },
     true},
    {"LessonMenu", Student::kReturning, lesson_menu, false},
    {"QuitQuestion", Student::kReturning,
     [](Terminal& t) {
       lesson_menu(t);
       t.escape();
       reach_text(t, "WOULD YOU REALLY LIKE TO QUIT?");
     },
     true},
    // After a problem is finished its model is saved before the question.
    {"ContinueQuestion", Student::kNew,
     [](Terminal& t) {
       QuitKeys::open_first_problem(t, "smith");
       QuitKeys::answer_first_problem(t);
     },
     false},
};

TEST_P(QuitKeys, EndTheTutorFromTheBox) {
  const QuitCase& c = GetParam();
  if (c.student == Student::kReturning) {
    fs::copy_file(dir_ / "new-student.dat", dir_ / "jones.dat");
  }
  const std::vector<std::string> model_before = lines_of(dir_ / "jones.dat");
  Terminal term(launch());
  ASSERT_TRUE(term.started());
  c.reach(term);
  // Without the box on the screen, a quit key would test some other state.
  if (HasFatalFailure()) return;
  if (c.ctrl_c) {
    term.ctrl('c');
  } else {
    term.alt('q');
  }
  expect_end(term, 1);
  if (c.student == Student::kReturning) {
    EXPECT_EQ(lines_of(dir_ / "jones.dat"), model_before) << "the model is left as it was";
  } else if (std::string_view(c.state) == "ContinueQuestion") {
    // This branch hangs on the state's name: if the case were renamed in kCases alone, it would
    // fall to the else below and fail on the saved smith.dat.
    const std::vector<std::string> model = lines_of(dir_ / "smith.dat");
    EXPECT_TRUE(has_line(model, "(current-problem 1)")) << "the finished problem is saved";
    EXPECT_TRUE(has_line(model, "(problems-required 1)")) << "and none left in lesson 1";
  } else {
    // MessageBox and HelpMenu come here with problem 1 already open, so neither logging in nor a
    // half-typed answer may create the model file.
    EXPECT_FALSE(fs::exists(dir_ / "smith.dat")) << "nothing finished, nothing saved";
  }
}

// The state ends the test's name, as in Boxes/QuitKeys.EndTheTutorFromTheBox/NameBox, so each must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Boxes, QuitKeys, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QuitCase>& param) {
                           return std::string(param.param.state);
                         });

}  // namespace
}  // namespace dorva
