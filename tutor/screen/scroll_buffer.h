// Window records and their scroll buffers: the text of one tutor window and the view of it.
//
// A window record keeps everything ever written to a text window as a list of lines, and a
// view (top .. bottom) of at most `rows` of them. Lines are only ever appended at the end or
// removed from the end, so they live in a vector and a line reference is its index, which is
// also its number (line 0 first, every next line previous + 1).
//
// Invariants:
//  - the buffer is never empty; line 0 carries the marker ESC (27) in text[0], every later
//    line a newline (10); text.size() == used and capacity is a multiple of 16, >= used + 1;
//  - bottom - top <= rows - 1, and top <= bottom <= last;
//  - printed text holds at most W - 2 characters per line, typed text at most W - 1
//    (W = columns), so the last screen column is never written by printing;
//  - at most kMaxLineNumber + 1 lines (the oldest are dropped beyond that);
//  - typed count >= 0; it counts the characters the student typed since the last print and
//    is what the student's backspace may take back.
//
// The record draws nothing itself: every screen effect goes to a `WindowCanvas` in the order
// the drawing must happen, so the curses module only paints and tests can watch a fake.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::screen {

inline constexpr int kMinimumWindowRows = 5;
inline constexpr unsigned char kLineZeroMarker = 27;
inline constexpr unsigned char kLineMarker = '\n';
inline constexpr int kLineGrowth = 16;
// Line numbers are 16-bit: a buffer about to pass the largest number gives up its oldest
// lines, this many at a time, and the rest are renumbered from 0.
inline constexpr int kMaxLineNumber = 32767;
inline constexpr int kDroppedLines = 4096;

// Window reader's backspace results (what the token assembly receives instead of a character).
inline constexpr int kBackspaceBlank = -10;           // a blank or control character removed
inline constexpr int kBackspaceBlankAfterChar = -15;  // ... and the one before it is printable
inline constexpr int kBackspaceChar = -20;            // a printable, non-blank character removed
inline constexpr int kBackspaceCharAfterChar = -25;   // ... and the one before it is printable

// The screen side of one text window. Implemented by the curses module; a fake in tests.
class WindowCanvas {
 public:
  virtual ~WindowCanvas() = default;
  // One character as a glyph at the cursor (never interpreted as a control code); cursor right.
  virtual void add_char(unsigned char c) = 0;
  // Column 0 of the next row; on the last row the window scrolls up one row first, the
  // vacated row filled with the window's colour.
  virtual void new_line() = 0;
  // "\b \b": back one column, blank it, stay there.
  virtual void erase_left() = 0;
  // Clear the whole window to its colour item; cursor to 0,0.
  virtual void clear() = 0;
  virtual void move_to(int row, int column) = 0;
  virtual void clear_to_bottom() = 0;
  // which 0 = top cell, 1 = bottom cell; at_limit shows "T"/"B", otherwise the arrow.
  virtual void show_indicator(int which, bool at_limit) = 0;
  // Refresh this window, then the current input window (the hardware cursor ends there).
  virtual void refresh() = 0;
  virtual void beep() = 0;
};

struct Line {
  int16_t number = 0;
  int16_t used = 1;  // characters in text including the marker
  int16_t capacity = kLineGrowth;
  std::string text;  // text[0] marker, text[1 .. used - 1] the characters
};

struct BufferPosition {
  int16_t line = 0;    // line number
  int16_t column = 0;  // text index (used - 1 of the line for the last stored character)
};

class WindowRecord {
 public:
  // One empty line 0, which is first, last, top and bottom; typed count 0; hold counter 1.
  WindowRecord(int16_t number, int16_t rows, int16_t columns);
  WindowRecord(const WindowRecord&) = delete;
  WindowRecord& operator=(const WindowRecord&) = delete;

  int16_t number() const { return number_; }
  int16_t rows() const { return rows_; }
  int16_t columns() const { return columns_; }
  // Rows change with split-screen, resizing and mode switches; follow with fit_view.
  void set_rows(int16_t rows) { rows_ = rows; }
  // The terminal changed width: text stored from now on is wrapped for the new width; lines
  // already stored keep theirs.
  void set_columns(int16_t columns) { columns_ = columns; }

  int16_t hold_counter() const { return hold_counter_; }
  void reset_hold_counter() { hold_counter_ = 1; }
  int16_t typed_count() const { return typed_count_; }
  void reset_typed_count() { typed_count_ = 0; }
  // The cursor stands where advance-cursor put it (the tutor's own line break or indentation)
  // and nothing has been typed or printed since.
  bool at_tutor_break() const { return at_tutor_break_; }

  int16_t top() const { return top_; }
  int16_t bottom() const { return bottom_; }
  int16_t last() const { return static_cast<int16_t>(lines_.size() - 1); }
  const Line& line(int n) const { return lines_[static_cast<std::size_t>(n)]; }
  const std::vector<Line>& lines() const { return lines_; }

  // Append with word wrap; with follow the view moves along with the new lines (and the
  // indicators say so). Nothing is printed. Typed count becomes 0.
  void store_text(std::string_view text, bool follow, WindowCanvas& canvas);
  // Store and show at once: hold counter 1, view to the end, append, print what is new.
  void print_to_window(std::string_view text, WindowCanvas& canvas);
  // Store and show at most one window of new lines since the last hold reset; the rest is
  // announced by the bottom arrow until the student scrolls.
  void hold_print(std::string_view text, WindowCanvas& canvas);
  // Store literally (no wrap, no dropping after newlines) with the view following, print it
  // and refresh: the advance-cursor operation.
  void store_direct(std::string_view text, WindowCanvas& canvas);

  // True if the view moved (the caller then redraws).
  bool view_to_end();
  // After rows changed: make the view fit and fill it.
  void fit_view();
  // Clear and print the view, top line from position 1.
  void redraw_window(WindowCanvas& canvas);
  // A line or a page (rows - 1) up or down; beeps and returns false when nothing can move,
  // otherwise redraws, sets the indicators and refreshes.
  bool scroll_window(bool up, bool page, WindowCanvas& canvas);
  // To the first or last line; beeps and returns false when the view did not move.
  bool scroll_to_limit(bool to_top, WindowCanvas& canvas);
  // Show "T"/↑ and "B"/↓ for the current view.
  void set_indicators(WindowCanvas& canvas);

  // Take the buffer back to (line, column): line keeps text[0 .. column - 1]; every later line
  // goes. Returns the character now last (the marker when the line is empty).
  int erase_back_to(int line, int column, WindowCanvas& canvas);
  // The position of the most recently stored character: (last line, used - 1).
  BufferPosition last_position() const;

  // The window reader's echo of one typed printable character: view to the end (redrawn if
  // it moved), a new line when the last one is full (used == W), append, count, echo.
  void type_char(unsigned char c, WindowCanvas& canvas);
  // The window reader's backspace: 0 after a beep when nothing typed can be taken back;
  // otherwise removes the last character from buffer and screen and returns one of the
  // kBackspace* codes.
  int type_backspace(WindowCanvas& canvas);

 private:
  void store_piece(std::string_view piece, bool follow, WindowCanvas& canvas);
  void store_char(unsigned char c, bool follow, WindowCanvas& canvas);
  void begin_line(unsigned char first, bool store_first, bool follow, WindowCanvas& canvas);
  void print_line(int n, int from, WindowCanvas& canvas) const;
  void remove_last_line();
  // The last line taken away by a backspace; true when it was the view's top line, the view
  // then starting a page further back (the caller redraws it).
  bool take_back_last_line();
  void drop_oldest_lines();
  // Shows what store_text added from (from_line, from_used); the whole view instead when the
  // oldest lines were dropped meanwhile (drops: drops_ before storing).
  void print_new_text(int from_line, int from_used, uint64_t drops, WindowCanvas& canvas);
  // Rows as the view arithmetic uses them: a record made for an absent window (0 rows) still
  // keeps a one-line view.
  int view_rows() const { return rows_ > 0 ? rows_ : 1; }
  // The view to the end of the text, drawn again (with its indicators) if it moved.
  void show_end(WindowCanvas& canvas);
  // The end of a scroll: a beep and false when the view did not move; otherwise the view
  // drawn, its indicators set and the window refreshed.
  bool show_scrolled(bool moved, WindowCanvas& canvas);

  int16_t number_;
  int16_t rows_;
  int16_t columns_;
  int16_t hold_counter_ = 1;
  int16_t typed_count_ = 0;
  bool at_tutor_break_ = false;
  int16_t top_ = 0;
  int16_t bottom_ = 0;
  std::vector<Line> lines_;
  uint64_t drops_ = 0;  // times the oldest lines were dropped
};

}  // namespace dorva::screen
