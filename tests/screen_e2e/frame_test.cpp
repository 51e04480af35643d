// The fixed frame of the screen end to end: banner, borders and strip at three sizes, the
// split and single modes, and how the frame looks with 8 colours, none, or no UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/harness.h"
#include "tests/screen_e2e/script_run.h"

namespace {

using namespace dorva::screen_e2e;

struct FrameCase {
  int rows, cols;
};

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, BannerFrameGlyphsAndColours) {
  const int lines = GetParam().rows, cols = GetParam().cols;
  const int w = cols - 4;   // text columns
  const int l = lines - 4;  // text lines
  const int s = 15;         // system rows, as split-screen asks
  ScriptRun run(kSplitScript, {.rows = lines, .cols = cols});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1")) << run.screen();
  ASSERT_TRUE(t.wait_idle());
  struct Expect {
    int row, col;
    char32_t glyph;
  };
  const std::vector<Expect> cells = {
      {0, 0, U'╔'},         {0, 5, U'═'},         {0, 10, U'╤'},        {0, w - 4, U'╤'},
      {0, w + 3, U'╗'},     {1, 0, U'║'},         {1, 10, U'│'},        {1, w - 4, U'│'},
      {1, w + 3, U'║'},     {2, 0, U'╟'},         {2, 1, U'─'},         {2, 10, U'┴'},
      {2, w - 4, U'┴'},     {2, w + 1, U'┬'},     {2, w + 3, U'╢'},     {3, 0, U'║'},
      {3, w + 1, U'│'},     {3, w + 2, U'T'},     {3, w + 3, U'║'},     {4, w + 1, U'├'},
      {4, w + 2, U'─'},     {4, w + 3, U'╢'},     {s + 2, w + 2, U'B'}, {s + 3, 0, U'╠'},
      {s + 3, 1, U'═'},     {s + 3, w, U'═'},     {s + 3, w + 1, U'╪'}, {s + 3, w + 2, U'═'},
      {s + 3, w + 3, U'╣'}, {s + 4, w + 2, U'T'}, {l + 2, w + 2, U'B'}, {l + 1, w + 1, U'├'},
      {l + 3, 0, U'╚'},     {l + 3, w, U'═'},     {l + 3, w + 1, U'╧'}, {l + 3, w + 2, U'═'},
      {l + 3, w + 3, U'╝'},
  };
  for (const Expect& e : cells) {
    EXPECT_EQ(t.cell(e.row, e.col).glyph, e.glyph) << "at " << e.row << "," << e.col << "\n"
                                                   << run.screen();
  }
  const std::string title = "DORVA INTELLIGENT TUTOR - Version 1.0";
  EXPECT_EQ(t.text_at(1, 2, 7), "RANE-AI");
  const int title_col = (w + 4) / 2 - static_cast<int>(title.size()) / 2;
  EXPECT_EQ(t.text_at(1, title_col, static_cast<int>(title.size())), title);
  EXPECT_EQ(t.text_at(1, w - 2, 4), "HELP");

  // Colours: border blue on black, tag red, title blue on grey, HELP white on magenta, the
  // active (system) light bar grey, the user one black, T/B white on red.
  struct Colour {
    int row, col, fg, bg;
  };
  const std::vector<Colour> colours = {
      {0, 0, 1, 0},      {1, 2, 4, 0},          {1, title_col, 1, 7}, {1, w - 2, 15, 5},
      {5, w + 2, -1, 7}, {s + 6, w + 2, -1, 0}, {3, w + 2, 15, 4},    {l + 3, 0, 1, 0},
  };
  for (const Colour& c : colours) {
    dorva::harness::Cell cell = t.cell(c.row, c.col);
    if (c.fg >= 0) {
      EXPECT_EQ(cell.fg, palette(c.fg)) << "fg at " << c.row << "," << c.col;
    }
    EXPECT_EQ(cell.bg, palette(c.bg)) << "bg at " << c.row << "," << c.col;
  }
  t.escape();
  run.finish(0);
  EXPECT_NE(run.log().find("end-tutor 1"), std::string::npos);
  run.expect_restored();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameTest,
                         ::testing::Values(FrameCase{25, 80}, FrameCase{43, 80},
                                           FrameCase{25, 120}));

TEST(ScreenSplit, RequestsClampAndSingleMode) {
  ScriptRun run(
      "(init-tutor)\n(window-lines system)\n(window-columns)\n"
      "(split-screen 3)\n(window-lines system)\n(window-lines user)\n(get-keystroke system 27)\n"
      "(split-screen 16)\n(window-lines system)\n(window-lines user)\n(get-keystroke system 27)\n"
      "(split-screen 100)\n(window-lines system)\n(split-screen 15)\n(window-lines user)\n"
      "(end-tutor)\n");
  Terminal& t = run.term();
  ASSERT_TRUE(t.wait_until([&] { return run.log().find("window-lines 15") != std::string::npos; }))
      << run.log();
  ASSERT_TRUE(t.wait_idle());
  // 5 system rows: the divider is screen row 8.
  EXPECT_EQ(t.cell(8, 0).glyph, U'╠') << run.screen();
  EXPECT_EQ(t.cell(8, 40).glyph, U'═');
  EXPECT_EQ(t.cell(18, 0).glyph, U'║');
  t.escape();
  ASSERT_TRUE(t.wait_until([&] { return run.log().find("window-lines 0") != std::string::npos; }));
  ASSERT_TRUE(t.wait_idle());
  // Single mode: no divider anywhere, one window over all 21 text lines.
  for (int row = 3; row < 24; ++row) EXPECT_EQ(t.cell(row, 0).glyph, U'║') << row;
  EXPECT_EQ(t.cell(23, 78).glyph, U'B');
  // ALT-R beeps in single mode, ALT-A changes nothing.
  const int bells = t.bell_count();
  t.alt('r');
  ASSERT_TRUE(t.wait_until([&] { return t.bell_count() > bells; }));
  t.alt('a');
  ASSERT_TRUE(t.wait_idle());
  EXPECT_EQ(run.screen().find("New Active Window Size"), std::string::npos);
  EXPECT_EQ(t.cell(10, 78).bg, palette(7));
  t.escape();
  run.finish(0);
  EXPECT_EQ(run.log(),
            "init-tutor 1\nwindow-lines -1\nwindow-columns 0\nsplit-screen 1\nwindow-lines 5\n"
            "window-lines 15\nget-keystroke 27\nsplit-screen 1\nwindow-lines 21\nwindow-lines 0\n"
            "get-keystroke 27\nsplit-screen 1\nwindow-lines 21\nsplit-screen 1\nwindow-lines 5\n"
            "end-tutor 1\ndone\n");
  run.expect_restored();
}

TEST(ScreenLooks, EightColourTerminalsShowBrightAsBold) {
  ScriptRun run(kSplitScript, {.term = "screen"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.wait_idle());
  const dorva::harness::Cell help = t.cell(1, 74);  // white (bright grey) on magenta
  EXPECT_EQ(help.fg, 7);
  EXPECT_EQ(help.bg, 5);
  EXPECT_TRUE(help.bold);
  EXPECT_EQ(t.cell(0, 0).fg, 4);  // the blue border, not bold
  EXPECT_FALSE(t.cell(0, 0).bold);
  t.escape();
  run.finish(0);
}

TEST(ScreenLooks, WithoutColoursHighlightsAreReverseVideo) {
  ScriptRun run(kSplitScript, {.term = "vt100"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.wait_idle());
  EXPECT_TRUE(t.cell(1, 30).reverse);    // the title field, grey background
  EXPECT_TRUE(t.cell(6, 78).reverse);    // the active window's light bar
  EXPECT_FALSE(t.cell(21, 78).reverse);  // the other one
  EXPECT_FALSE(t.cell(0, 0).reverse);    // the frame
  EXPECT_FALSE(t.cell(5, 5).reverse);    // the text
  t.escape();
  run.finish(0);
}

TEST(ScreenLooks, WithoutUtf8TheFrameUsesLineDrawing) {
  ScriptRun run(kSplitScript, {.locale = "C"});
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1"));
  ASSERT_TRUE(t.wait_idle());
  EXPECT_EQ(t.cell(0, 0).glyph, U'┌');
  EXPECT_EQ(t.cell(0, 5).glyph, U'─');
  EXPECT_EQ(t.cell(18, 0).glyph, U'├');
  EXPECT_EQ(t.cell(18, 77).glyph, U'┼');
  EXPECT_EQ(t.cell(24, 79).glyph, U'┘');
  EXPECT_EQ(t.cell(3, 78).glyph, U'T');
  t.escape();
  run.finish(0);
}

}  // namespace
