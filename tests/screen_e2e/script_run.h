// One run of screen_script (one tutor-function call per line, each result logged) on a
// pseudo-terminal, in a scratch directory of its own that is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/harness/harness.h"

namespace dorva::screen_e2e {

// What every screen test uses; a test file says `using namespace dorva::screen_e2e;`.
using harness::Key;
using harness::Terminal;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

// curses' palette index for a CGA colour on a 16-colour terminal (as libvterm reports it).
inline int palette(int cga) {
  constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[cga & 7] + (cga & 8);
}

// The screen opened and split, then nothing until Escape: the run for a test of what the
// keys and the screen do by themselves.
inline constexpr const char* kSplitScript =
    "(init-tutor)\n(split-screen 15)\n(get-keystroke system 27)\n(end-tutor)\n";

// How to start the run.
struct ScriptOptions {
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";
  std::vector<std::string> env{};  // as harness::Launch::env
  std::string locale{};            // empty: the harness default, a UTF-8 one
  // Names and contents written into the run's directory before the program starts.
  std::vector<std::pair<std::string, std::string>> files{};
};

class ScriptRun {
 public:
  using milliseconds = std::chrono::milliseconds;
  static constexpr milliseconds kWait{8000};

  explicit ScriptRun(const std::string& script, ScriptOptions options = {}) {
    char templ[] = "/tmp/dorva-screen-XXXXXX";
    dir_ = mkdtemp(templ);
    std::ofstream(dir_ / "s.scr") << script;
    for (const auto& [name, bytes] : options.files) {
      std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    harness::Launch launch;
    launch.argv = {SCREEN_SCRIPT, (dir_ / "s.scr").string(), (dir_ / "s.log").string()};
    launch.rows = options.rows;
    launch.cols = options.cols;
    launch.term = std::move(options.term);
    launch.cwd = dir_.string();
    launch.env = std::move(options.env);
    if (!options.locale.empty()) launch.locale = std::move(options.locale);
    // No console mouse server here: curses' attempt to load one for TERM=linux only leaves a
    // leak report behind.
    launch.env.push_back("NCURSES_GPM_TERMS=none");
    term_ = std::make_unique<harness::Terminal>(launch);
  }
  ~ScriptRun() {
    term_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  harness::Terminal& term() { return *term_; }
  const std::filesystem::path& dir() const { return dir_; }

  // A file of the run's directory; empty when there is none.
  std::string file(const std::string& name) const {
    std::ifstream in(dir_ / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string log() const { return file("s.log"); }
  // The screen as text, for failure messages.
  std::string screen() const { return term_->screen_text(); }

  // Waits until the log holds `line` as a whole line.
  bool wait_log(const std::string& line, milliseconds timeout = kWait) {
    return term_->wait_until(
        [&] { return ("\n" + log()).find("\n" + line + "\n") != std::string::npos; }, timeout);
  }
  bool wait_file(const std::string& name, milliseconds timeout = kWait) {
    return term_->wait_until([&] { return std::filesystem::exists(dir_ / name); }, timeout);
  }

  // Opens the command prompt (ALT-D) and enters `command` at it; false when no prompt came.
  bool enter_command(std::string_view command) {
    term_->alt('d');
    if (!term_->wait_for_text("Enter DOS command :")) return false;
    term_->type(command);
    term_->enter();
    return true;
  }

  // Waits for the end of the program, with the status and the terminal's normal modes.
  void finish(int status = 0) {
    EXPECT_EQ(term_->wait_exit(kWait), status);
    expect_restored();
  }

  // After the run the terminal must be back in its normal modes.
  void expect_restored() {
    auto modes = term_->modes();
    EXPECT_FALSE(modes.alt_screen);
    EXPECT_FALSE(modes.mouse);
    EXPECT_FALSE(modes.keypad());
    EXPECT_TRUE(modes.cursor_visible);
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<harness::Terminal> term_;
};

}  // namespace dorva::screen_e2e
