// The tutor's screen end to end: scripts of tutor-function calls run by screen_script on a
// pseudo-terminal, with keys and clicks sent and cells read back through the harness.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace {

using dorva::harness::Key;
using dorva::harness::Launch;
using dorva::harness::Terminal;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// curses' palette index for a CGA colour on a 16-colour terminal (as libvterm reports it).
int palette(int cga) {
  constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[cga & 7] + (cga & 8);
}

// The characters of n cells from (row, col).
std::string cells_text(const Terminal& t, int row, int col, int n) {
  std::string out;
  for (int c = col; c < col + n; ++c) out += t.cell(row, c).text;
  return out;
}

// One run of screen_script in a fresh directory.
class ScriptRun {
 public:
  explicit ScriptRun(const std::string& script, int rows = 25, int cols = 80,
                     std::string term = "xterm-256color", std::vector<std::string> env = {}) {
    char templ[] = "/tmp/dorva-screen-XXXXXX";
    dir_ = mkdtemp(templ);
    std::ofstream(dir_ / "s.scr") << script;
    Launch launch;
    launch.argv = {SCREEN_SCRIPT, (dir_ / "s.scr").string(), (dir_ / "s.log").string()};
    launch.rows = rows;
    launch.cols = cols;
    launch.term = std::move(term);
    launch.cwd = dir_.string();
    launch.env = std::move(env);
    term_ = std::make_unique<Terminal>(launch);
  }
  ~ScriptRun() {
    term_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  Terminal& term() { return *term_; }
  const fs::path& dir() const { return dir_; }

  std::string log() const {
    std::ifstream in(dir_ / "s.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Waits until the log holds `line` as a whole line.
  bool wait_log(const std::string& line, milliseconds timeout = milliseconds(5000)) {
    return term_->wait_until(
        [&] {
          std::string l = "\n" + log();
          return l.find("\n" + line + "\n") != std::string::npos;
        },
        timeout);
  }
  // The screen as text, for failure messages.
  std::string screen() const { return term_->screen_text(); }

  // After the run the terminal must be back in its normal modes.
  void expect_restored() {
    auto modes = term_->modes();
    EXPECT_FALSE(modes.alt_screen);
    EXPECT_FALSE(modes.mouse);
    EXPECT_FALSE(modes.keypad());
    EXPECT_TRUE(modes.cursor_visible);
  }

 private:
  fs::path dir_;
  std::unique_ptr<Terminal> term_;
};

constexpr const char* kSplitScript =
    "(init-tutor)\n(split-screen 15)\n(get-keystroke system 27)\n(end-tutor)\n";

// ---------------------------------------------------------------------------------------------
// Banner and frame

struct FrameCase {
  int rows, cols;
};

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, BannerFrameGlyphsAndColours) {
  const int lines = GetParam().rows, cols = GetParam().cols;
  const int w = cols - 4;                 // text columns
  const int l = lines - 4;                // text lines
  const int s = 15;                       // system rows, as split-screen asks
  ScriptRun run(kSplitScript, lines, cols);
  Terminal& t = run.term();
  ASSERT_TRUE(run.wait_log("split-screen 1")) << run.screen();
  ASSERT_TRUE(t.settle());
  struct Expect {
    int row, col;
    char32_t glyph;
  };
  const std::vector<Expect> cells = {
      {0, 0, U'╔'},         {0, 5, U'═'},          {0, 10, U'╤'},     {0, w - 4, U'╤'},
      {0, w + 3, U'╗'},     {1, 0, U'║'},          {1, 10, U'│'},     {1, w - 4, U'│'},
      {1, w + 3, U'║'},     {2, 0, U'╟'},          {2, 1, U'─'},      {2, 10, U'┴'},
      {2, w - 4, U'┴'},     {2, w + 1, U'┬'},      {2, w + 3, U'╢'},  {3, 0, U'║'},
      {3, w + 1, U'│'},     {3, w + 2, U'T'},      {3, w + 3, U'║'},  {4, w + 1, U'├'},
      {4, w + 2, U'─'},     {4, w + 3, U'╢'},      {s + 2, w + 2, U'B'},
      {s + 3, 0, U'╠'},     {s + 3, 1, U'═'},      {s + 3, w, U'═'},  {s + 3, w + 1, U'╪'},
      {s + 3, w + 2, U'═'}, {s + 3, w + 3, U'╣'},  {s + 4, w + 2, U'T'},
      {l + 2, w + 2, U'B'}, {l + 1, w + 1, U'├'},  {l + 3, 0, U'╚'},  {l + 3, w, U'═'},
      {l + 3, w + 1, U'╧'}, {l + 3, w + 2, U'═'},  {l + 3, w + 3, U'╝'},
  };
  for (const Expect& e : cells) {
    EXPECT_EQ(t.cell(e.row, e.col).glyph, e.glyph)
        << "at " << e.row << "," << e.col << "\n" << run.screen();
  }
  const std::string title = "DORVA INTELLIGENT TUTOR - Version 1.0";
  EXPECT_EQ(cells_text(t, 1, 2, 7), "RANE-AI");
  const int title_col = (w + 4) / 2 - static_cast<int>(title.size()) / 2;
  EXPECT_EQ(cells_text(t, 1, title_col, static_cast<int>(title.size())), title);
  EXPECT_EQ(cells_text(t, 1, w - 2, 4), "HELP");

  // Colours: border blue on black, tag red, title blue on grey, HELP white on magenta, the
  // active (system) light bar grey, the user one black, T/B white on red.
  struct Colour {
    int row, col, fg, bg;
  };
  const std::vector<Colour> colours = {
      {0, 0, 1, 0},          {1, 2, 4, 0},          {1, title_col, 1, 7}, {1, w - 2, 15, 5},
      {5, w + 2, -1, 7},     {s + 6, w + 2, -1, 0}, {3, w + 2, 15, 4},    {l + 3, 0, 1, 0},
  };
  for (const Colour& c : colours) {
    dorva::harness::Cell cell = t.cell(c.row, c.col);
    if (c.fg >= 0) {
      EXPECT_EQ(cell.fg, palette(c.fg)) << "fg at " << c.row << "," << c.col;
    }
    EXPECT_EQ(cell.bg, palette(c.bg)) << "bg at " << c.row << "," << c.col;
  }
  t.escape();
  EXPECT_EQ(t.wait_exit(), 0);
  EXPECT_NE(run.log().find("end-tutor 1"), std::string::npos);
  run.expect_restored();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameTest,
                         ::testing::Values(FrameCase{25, 80}, FrameCase{43, 80},
                                           FrameCase{25, 120}));

}  // namespace
