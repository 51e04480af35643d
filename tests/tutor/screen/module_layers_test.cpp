// The screen's modules form one line, bottom first: each includes only modules below it, and
// only the terminal module includes curses. Read from the sources themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// Bottom first. A new module goes where what it includes allows.
constexpr std::array<std::string_view, 19> kLayers = {
    // Plain logic: tables, files, geometry, text; no screen.
    "settings_file",
    "colour_table",
    "key_table",
    "box_geometry",
    "scroll_buffer",
    "token_assembly",
    // The one module that talks to curses.
    "terminal",
    // The frame, its windows and tables; what is on the screen; the one input loop.
    "screen_environment",
    "view_stack",
    "input_loop",
    // The two text windows; the boxes; the command keys; reading what the student types.
    "tutor_windows",
    "boxes",
    "commands",
    "window_reader",
    // The tokens as facts; the session and its router; the rule-language functions on top.
    "tutor_tokens",
    "tutor_session",
    // Running the student's answer and showing what it did.
    "answer_run",
    // F1's topic on the rule language: the lessons' reference cards.
    "language_help",
    "screen_functions",
};

int layer_of(std::string_view module) {
  const auto at = std::find(kLayers.begin(), kLayers.end(), module);
  return at == kLayers.end() ? -1 : static_cast<int>(at - kLayers.begin());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path screen_dir() { return fs::path(DORVA_SOURCE_DIR) / "tutor" / "screen"; }

TEST(ScreenModuleLayers, EveryModuleIncludesOnlyModulesBelowIt) {
  const std::regex screen_include(R"re(#include\s+"tutor/screen/(\w+)\.h")re");
  const std::regex upper_include(R"re(#include\s+"tutor/(knowledge|main)[^"]*")re");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(screen_dir())) {
    const fs::path& path = entry.path();
    if (path.extension() != ".h" && path.extension() != ".cpp") continue;
    ++files;
    const std::string module = path.stem().string();
    const int layer = layer_of(module);
    ASSERT_GE(layer, 0) << module << " has no place among the screen's layers";
    const std::string text = read_file(path);
    for (std::sregex_iterator m(text.begin(), text.end(), screen_include), end; m != end; ++m) {
      const std::string included = (*m)[1];
      if (included == module) continue;
      EXPECT_GE(layer_of(included), 0) << path.filename() << " includes unknown " << included;
      EXPECT_LT(layer_of(included), layer)
          << path.filename() << " includes " << included << ", which lies above it";
    }
    EXPECT_FALSE(std::regex_search(text, upper_include))
        << path.filename() << " includes from a folder above the screen";
  }
  EXPECT_GT(files, 0) << "no sources under " << screen_dir();
}

TEST(ScreenModuleLayers, OnlyTheTerminalIncludesCurses) {
  const std::regex curses_include(
      R"re(#include\s+<(n?cursesw?/)?(n?curses|term|panel|menu|form)\.h>)re");
  for (const auto& entry : fs::directory_iterator(screen_dir())) {
    const fs::path& path = entry.path();
    if (path.extension() != ".h" && path.extension() != ".cpp") continue;
    const bool includes_curses = std::regex_search(read_file(path), curses_include);
    EXPECT_EQ(includes_curses, path.filename() == "terminal.cpp") << path.filename();
  }
}

}  // namespace
