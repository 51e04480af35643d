// Which screen cells a mouse press acts on (no terminal needed: nothing is drawn).
#include "tutor/screen/commands.h"

#include <gtest/gtest.h>

#include "tutor/screen/screen_environment.h"

namespace dorva::screen {
namespace {

struct ClickCase {
  int row, column, button;
  int expected;
};

class MouseAction : public ::testing::TestWithParam<ClickCase> {
 protected:
  void SetUp() override {
    ScreenEnvironment& e = env();
    e = ScreenEnvironment{};
    e.geometry = compute_geometry(25, 80, false);
    e.split = split_for_request(15, e.text_lines());
    e.active_window = 0;
    e.open = true;  // as if the screen were up; without curses windows nothing is drawn
  }
  void TearDown() override { env() = ScreenEnvironment{}; }
};

TEST_P(MouseAction, OnlyTheStripMiddleColumnAndTheHelpBoxAct) {
  const ClickCase& c = GetParam();
  EXPECT_EQ(mouse_action(c.button, c.row, c.column), c.expected);
}

// 80x25, 15 system rows: text columns 76, the strip's middle column is 78, the HELP box spans
// columns 73-78 of row 1, the user window starts at row 19, the last text row is 23.
INSTANTIATE_TEST_SUITE_P(
    Cells, MouseAction,
    ::testing::Values(ClickCase{1, 75, 0, kKeyHelp}, ClickCase{1, 73, 1, kKeyHelp},
                      ClickCase{1, 72, 0, kIgnoredClick}, ClickCase{1, 10, 0, kIgnoredClick},
                      ClickCase{3, 78, 0, kMouseSystemPageUp}, ClickCase{3, 78, 1, kMouseSystemTop},
                      ClickCase{17, 78, 0, kMouseSystemPageDown},
                      ClickCase{19, 78, 1, kMouseUserTop}, ClickCase{23, 78, 0, kMouseUserPageDown},
                      ClickCase{8, 78, 0, kKeyToggleWindow}, ClickCase{8, 78, 1, kKeyResize},
                      ClickCase{21, 78, 1, -1},  // right on the inactive bar: nothing to do
                      ClickCase{18, 78, 0, -1},  // the divider's junction
                      ClickCase{3, 77, 0, kIgnoredClick}, ClickCase{3, 79, 0, kIgnoredClick},
                      ClickCase{12, 40, 0, kIgnoredClick}, ClickCase{24, 78, 0, kIgnoredClick},
                      ClickCase{0, 78, 0, kIgnoredClick}));

}  // namespace
}  // namespace dorva::screen
