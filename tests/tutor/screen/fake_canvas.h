// A text window in memory for the screen-logic tests: a grid of characters with a cursor
// that behaves like a curses window with scrolling on (new_line on the last row scrolls).
#pragma once

#include <string>
#include <vector>

#include "tutor/screen/scroll_buffer.h"

namespace dorva::screen::testing {

class FakeCanvas : public WindowCanvas {
 public:
  FakeCanvas(int rows, int columns)
      : rows_(rows), columns_(columns), grid_(rows, std::string(columns, ' ')) {}

  void add_char(unsigned char c) override {
    if (column_ < columns_) grid_[row_][column_] = static_cast<char>(c);
    ++column_;
  }
  void new_line() override {
    if (row_ == rows_ - 1) {
      grid_.erase(grid_.begin());
      grid_.emplace_back(columns_, ' ');
      ++scrolled_;
    } else {
      ++row_;
    }
    column_ = 0;
  }
  void erase_left() override {
    if (column_ > 0) --column_;
    if (column_ < columns_) grid_[row_][column_] = ' ';
  }
  void clear() override {
    for (std::string& r : grid_) r.assign(columns_, ' ');
    row_ = column_ = 0;
    ++clears_;
  }
  void move_to(int row, int column) override {
    row_ = row;
    column_ = column;
  }
  void clear_to_bottom() override {
    for (int c = column_; c < columns_; ++c) grid_[row_][c] = ' ';
    for (int r = row_ + 1; r < rows_; ++r) grid_[r].assign(columns_, ' ');
  }
  void show_indicator(int which, bool at_limit) override {
    indicator_[which] = which == 0 ? (at_limit ? 'T' : '^') : (at_limit ? 'B' : 'v');
  }
  void refresh() override { ++refreshes_; }
  void beep() override { ++beeps_; }

  // The grid rows with trailing blanks removed.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const std::string& r : grid_) out.push_back(r.substr(0, r.find_last_not_of(' ') + 1));
    return out;
  }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  char top_indicator() const { return indicator_[0]; }
  char bottom_indicator() const { return indicator_[1]; }
  int beeps() const { return beeps_; }
  int clears() const { return clears_; }
  int scrolled() const { return scrolled_; }

 private:
  int rows_;
  int columns_;
  std::vector<std::string> grid_;
  int row_ = 0;
  int column_ = 0;
  char indicator_[2] = {'T', 'B'};
  int beeps_ = 0;
  int clears_ = 0;
  int refreshes_ = 0;
  int scrolled_ = 0;
};

// The lines of a record's buffer without their markers.
inline std::vector<std::string> buffer_lines(const WindowRecord& w) {
  std::vector<std::string> out;
  for (const Line& l : w.lines()) out.push_back(l.text.substr(1));
  return out;
}

// What the window must show for its view: lines top .. bottom, then blank rows.
inline std::vector<std::string> expected_view(const WindowRecord& w) {
  std::vector<std::string> out;
  for (int n = w.top(); n <= w.bottom(); ++n) {
    std::string s = w.line(n).text.substr(1);
    out.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
  }
  while (static_cast<int>(out.size()) < w.rows()) out.emplace_back();
  return out;
}

}  // namespace dorva::screen::testing
