// Line editing at the terminal, behind one small seam: libedit gives the prompt, editing keys,
// history kept in a file, and Tab completion from a list of names the caller supplies.
//
// While a line is being edited the terminal is libedit's: Ctrl-C is an editing key there (it
// drops what was typed, ends the line and reports it as interrupted), not a signal, so the
// engine's break handler sees only the Ctrl-C pressed while rules run.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dorva::tools {

class LineEditor {
 public:
  using Names = std::function<std::vector<std::string>()>;

  // `history_file` empty: no history kept on disk.
  LineEditor(const char* program, std::string history_file, Names names);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  struct Line {
    std::string text;  // without its line feed
    bool interrupted = false;
  };
  // One line with the prompt; nullopt at end of input (Ctrl-D on an empty line).
  std::optional<Line> read(const std::string& prompt);
  // Adds a line to the history (and the history file).
  void remember(const std::string& line);

  struct State;  // libedit's handles and what its callbacks read

 private:
  State* state_;
};

// The longest common beginning of the names that begin with `word`, and those names.
struct Completion {
  std::string extension;  // what to add after `word` (empty: nothing certain)
  std::vector<std::string> candidates;
};
Completion complete_word(const std::string& word, const std::vector<std::string>& names);

}  // namespace dorva::tools
