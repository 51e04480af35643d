/*
 * Wraps text into a list of lines, keeps a movable view over them and tells a canvas what to
 * paint. Text to print is cut into pieces at its newlines, then stored character by character,
 * each one extending the last line or opening another. Printing notes where the buffer ended,
 * stores, and paints from that point; a counter of dropped lines reveals when the noted line
 * number has gone stale and the view must be redrawn. Typing and erasing work on the end of the
 * same list and count what the student may still take back. Buffer and view change together,
 * because cursor rows are computed as line number minus top.
 */
#include "tutor/screen/scroll_buffer.h"

#include <algorithm>

namespace dorva::screen {

namespace {

// Arithmetic on int16_t operands yields int, so results are narrowed back here without a range
// check. Line numbers fit because begin_line drops old lines before 32767 would be passed.
int16_t i16(int v) { return static_cast<int16_t>(v); }

// Blank or control character: where word wrap may break a line.
bool is_break(unsigned char c) { return c <= 32; }
// Bytes from 127 up are neither breaks nor printable here, so taking one back reports the blank
// code.
bool is_printable_non_blank(unsigned char c) { return c > 32 && c < 127; }

// Capacity that holds `used` characters plus the terminator: the text grows when used reaches
// capacity - 1, so it is always the next multiple of 16 above used.
int16_t capacity_for(int used) { return i16(kLineGrowth * (used / kLineGrowth + 1)); }

}  // namespace

WindowRecord::WindowRecord(int16_t number, int16_t rows, int16_t columns)
    : number_(number), rows_(rows), columns_(columns) {
  Line first;
  first.number = 0;
  first.used = 1;
  first.capacity = kLineGrowth;
  first.text.assign(1, static_cast<char>(kLineZeroMarker));
  lines_.push_back(std::move(first));
}

// ---- storing ------------------------------------------------------------------------------

void WindowRecord::drop_oldest_lines() {
  // Bounded by last() so that at least one line survives. From last() == 32767, 4096 lines go and
  // last() becomes 28671.
  const int drop = std::min<int>(kDroppedLines, last());
  lines_.erase(lines_.begin(), lines_.begin() + drop);
  for (Line& l : lines_) l.number = i16(l.number - drop);
  lines_.front().text[0] = static_cast<char>(kLineZeroMarker);
  // Callers compare this count before and after storing to learn that line numbers they remembered
  // have shifted.
  ++drops_;
  top_ = i16(std::max(0, top_ - drop));
  bottom_ = i16(std::max<int>(top_, bottom_ - drop));
}

// Opens a line at the end of the buffer. On the canvas it touches the indicators alone; the row
// break itself is drawn later, by print_line from the marker or by type_char.
void WindowRecord::begin_line(unsigned char first, bool store_first, bool follow,
                              WindowCanvas& canvas) {
  if (last() >= kMaxLineNumber) drop_oldest_lines();
  Line line;
  line.number = i16(last() + 1);
  line.text.assign(1, static_cast<char>(kLineMarker));
  if (store_first) line.text.push_back(static_cast<char>(first));
  line.used = i16(line.text.size());
  line.capacity = kLineGrowth;
  lines_.push_back(std::move(line));
  if (follow) {
    bottom_ = last();
    canvas.show_indicator(1, true);
    if ((bottom_ - top_) % view_rows() == 0) {
      ++top_;
      canvas.show_indicator(0, false);
    }
  }
}

void WindowRecord::store_char(unsigned char c, bool follow, WindowCanvas& canvas) {
  Line& line = lines_.back();
  if (line.used >= line.capacity - 1) line.capacity = i16(line.capacity + kLineGrowth);
  // The marker counts in used: with 80 columns a line accepts characters until used is 79, which
  // is 78 characters. A control character other than tab or newline opens a line and is stored as
  // its first character.
  if ((c >= 32 || c == '\t') && line.used < columns_ - 1) {
    line.text.push_back(static_cast<char>(c));
    line.used = i16(line.used + 1);
    return;
  }
  begin_line(c, c != '\n', follow, canvas);
}

// Expects a non-empty piece with at most one newline, at its end, as store_text cuts them. Breaks
// are made by overwriting a blank in a copy with a newline, which store_char then turns into a new
// line.
void WindowRecord::store_piece(std::string_view text, bool follow, WindowCanvas& canvas) {
  const int w = columns_;
  // Can be -1, since a typed line may be filled to used == columns_. No break position is then
  // looked up and the piece starts on a fresh line.
  const int room = w - lines_.back().used - 1;
  const int n = static_cast<int>(text.size());
  if (n <= room) {
    for (const char c : text) store_char(static_cast<unsigned char>(c), follow, canvas);
    return;
  }
  std::string piece(text);
  auto at = [&piece](int i) {
    return static_cast<unsigned char>(piece[static_cast<std::size_t>(i)]);
  };
  auto set = [&piece](int i, char c) { piece[static_cast<std::size_t>(i)] = c; };

  int remainder = 0;  // index where the part after the first break starts
  // Exactly room characters fit before this one, so a blank here can become the break with nothing
  // moved down.
  if (room >= 0 && is_break(at(room))) {
    set(room, '\n');
    remainder = room + 1;
  } else {
    // Searches backwards for the last blank that fits. With 20 columns and used 11, room is 8:
    // "the quick brown" has 'k' at 8, so the blank at 3 becomes the newline and "quick brown" goes
    // to the next line.
    int i = std::min(room, n) - 1;
    while (i >= 0 && !is_break(at(i))) --i;
    if (i >= 0) {
      set(i, '\n');
      remainder = i + 1;
    } else {
      // No place to break: the word starts on a fresh line (after an empty one when the line
      // was still empty).
      store_char('\n', follow, canvas);
    }
  }
  // The piece's own newline becomes a blank so that the next text flows on after the wrapped
  // part; when that newline was the break itself, the blank no longer fits and begins the
  // next line.
  if (piece.back() == '\n') piece.back() = ' ';
  // A second break for a remainder longer than a whole line; anything longer still is cut
  // hard when stored.
  if (n - remainder > w - 1) {
    if (is_break(at(remainder + w - 1))) {
      set(remainder + w - 1, '\n');
    } else {
      for (int i = remainder + w - 2; i >= remainder; --i) {
        if (is_break(at(i))) {
          set(i, '\n');
          break;
        }
      }
    }
  }
  for (const char c : piece) store_char(static_cast<unsigned char>(c), follow, canvas);
}

void WindowRecord::store_text(std::string_view text, bool follow, WindowCanvas& canvas) {
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\0') {
    std::size_t end = i;
    while (end < text.size() && text[end] != '\0' && text[end] != '\n') ++end;
    const bool has_newline = end < text.size() && text[end] == '\n';
    if (has_newline) ++end;
    // The newline goes along with its piece. In "one\n two" the pieces are "one\n" and "two"; in
    // "a\n\nb" the second newline is the dropped character, so one line break results.
    store_piece(text.substr(i, end - i), follow, canvas);
    i = end;
    // What follows a newline: a blank or control character is dropped, a 0 ends the text.
    if (has_newline && i < text.size()) {
      const auto next = static_cast<unsigned char>(text[i]);
      if (next >= 1 && next <= 32) ++i;
    }
  }
  // Printed text now stands behind the cursor, so what the student typed earlier can no longer be
  // taken back.
  typed_count_ = 0;
  at_tutor_break_ = false;
}

// ---- showing ------------------------------------------------------------------------------

void WindowRecord::print_line(int n, int from, WindowCanvas& canvas) const {
  // Line markers are stored characters, so printing from 0 starts a new row while printing from 1
  // continues on the current one.
  const Line& l = line(n);
  for (int i = from; i < l.used; ++i) {
    const auto c = static_cast<unsigned char>(l.text[static_cast<std::size_t>(i)]);
    if (c == kLineZeroMarker) continue;
    if (c == '\n' || c == '\r') {
      canvas.new_line();
    } else if (c == '\b') {
      canvas.erase_left();
    } else {
      canvas.add_char(c);
    }
  }
}

void WindowRecord::print_to_window(std::string_view text, WindowCanvas& canvas) {
  hold_counter_ = 1;
  show_end(canvas);
  // Taken after show_end and before storing: the cursor then stands at the end of this line, and
  // everything beyond this point is new.
  const int from_line = last();
  const int from_used = lines_.back().used;
  const uint64_t drops = drops_;
  store_text(text, true, canvas);
  print_new_text(from_line, from_used, drops, canvas);
}

void WindowRecord::print_new_text(int from_line, int from_used, uint64_t drops,
                                  WindowCanvas& canvas) {
  if (drops != drops_) {
    // The oldest lines went while storing: the remembered line moved, so draw the view anew.
    redraw_window(canvas);
    set_indicators(canvas);
  } else {
    print_line(from_line, from_used, canvas);
    for (int n = from_line + 1; n <= last(); ++n) print_line(n, 0, canvas);
  }
  canvas.refresh();
}

void WindowRecord::hold_print(std::string_view text, WindowCanvas& canvas) {
  // The counter grows only while it is below rows_, so this holds for a window with no rows or one
  // that shrank since counting began. The text is stored and not shown.
  if (hold_counter_ > rows_) {
    store_text(text, false, canvas);
  } else {
    // Only the first print after a reset moves the view to the end; later ones go on from where
    // the held output stopped.
    if (hold_counter_ == 1) show_end(canvas);
    int b = bottom_;
    const int b_used = line(b).used;
    const uint64_t drops = drops_;
    store_text(text, false, canvas);
    if (drops != drops_) {
      // The oldest lines went while storing: the view moved with them; draw it anew.
      b = bottom_;
      redraw_window(canvas);
      set_indicators(canvas);
    } else if (line(b).used > b_used) {
      print_line(b, b_used, canvas);
    }
    // Shows at most rows_ - 1 new lines per reset. With 5 rows the counter runs from 1 to 5, four
    // lines appear, and the line where output began stays as the top row.
    for (int n = b + 1; n <= last() && hold_counter_ < rows_; ++n) {
      print_line(n, 0, canvas);
      ++hold_counter_;
      if ((n - top_) % view_rows() == 0) {
        ++top_;
        canvas.show_indicator(0, false);
      }
      bottom_ = i16(n);
    }
  }
  canvas.show_indicator(1, bottom_ == last());
  canvas.refresh();
}

void WindowRecord::store_direct(std::string_view text, WindowCanvas& canvas) {
  show_end(canvas);
  const int from_line = last();
  const int from_used = lines_.back().used;
  const uint64_t drops = drops_;
  // Bypassing store_text keeps blanks after a newline, so indentation survives. Lines are still
  // cut at the width by store_char.
  for (const char c : text) store_char(static_cast<unsigned char>(c), true, canvas);
  typed_count_ = 0;
  at_tutor_break_ = !text.empty();
  print_new_text(from_line, from_used, drops, canvas);
}

// ---- the view -----------------------------------------------------------------------------

bool WindowRecord::view_to_end() {
  if (bottom_ == last()) return false;
  bottom_ = last();
  top_ = bottom_;
  while (top_ > 0 && bottom_ - top_ < view_rows() - 1) --top_;
  return true;
}

void WindowRecord::show_end(WindowCanvas& canvas) {
  if (view_to_end()) {
    redraw_window(canvas);
    set_indicators(canvas);
  }
}

bool WindowRecord::show_scrolled(bool moved, WindowCanvas& canvas) {
  if (!moved) {
    canvas.beep();
    return false;
  }
  redraw_window(canvas);
  set_indicators(canvas);
  canvas.refresh();
  return true;
}

// Changes the view without drawing it. A shrunken window keeps its bottom lines: 5..14 cut to 4
// rows becomes 11..14. A taller one takes in later lines first, then earlier ones.
void WindowRecord::fit_view() {
  if (bottom_ - top_ + 1 > view_rows()) {
    top_ = i16(bottom_ - view_rows() + 1);
    return;
  }
  while (bottom_ < last() && bottom_ - top_ + 1 < view_rows()) ++bottom_;
  while (top_ > 0 && bottom_ - top_ + 1 < view_rows()) --top_;
}

void WindowRecord::redraw_window(WindowCanvas& canvas) {
  canvas.clear();
  // Starting at 1 skips the top line's marker, which would otherwise leave the first row empty.
  print_line(top_, 1, canvas);
  for (int n = top_ + 1; n <= bottom_; ++n) print_line(n, 0, canvas);
}

void WindowRecord::set_indicators(WindowCanvas& canvas) {
  canvas.show_indicator(0, top_ == 0);
  canvas.show_indicator(1, bottom_ == last());
}

bool WindowRecord::scroll_window(bool up, bool page, WindowCanvas& canvas) {
  // A page is one line less than the window, so one line of the old view remains visible. A page
  // cut short by either end still counts as a move.
  const int count = page ? view_rows() - 1 : 1;
  bool moved = false;
  for (int i = 0; i < count; ++i) {
    if (up) {
      if (top_ == 0) break;
      --top_;
      if (bottom_ - top_ + 1 > view_rows()) --bottom_;
    } else {
      if (bottom_ == last()) break;
      ++bottom_;
      ++top_;
    }
    moved = true;
  }
  return show_scrolled(moved, canvas);
}

bool WindowRecord::scroll_to_limit(bool to_top, WindowCanvas& canvas) {
  bool moved = false;
  if (to_top) {
    if (top_ != 0) {
      top_ = 0;
      bottom_ = i16(std::min<int>(last(), view_rows() - 1));
      moved = true;
    }
  } else {
    moved = view_to_end();
  }
  return show_scrolled(moved, canvas);
}

// ---- erasing ------------------------------------------------------------------------------

void WindowRecord::remove_last_line() {
  lines_.pop_back();
  if (bottom_ > last()) bottom_ = last();
  if (top_ > bottom_) top_ = bottom_;
}

bool WindowRecord::take_back_last_line() {
  const bool was_top = top_ == last();
  // The only visible line is about to go, so the view reaches back for context. With 5 rows and
  // top and last both 20, top becomes 16 and the view is 16..19.
  if (was_top) top_ = i16(std::max(0, top_ - (view_rows() - 1)));
  remove_last_line();
  return was_top;
}

int WindowRecord::erase_back_to(int target, int column, WindowCanvas& canvas) {
  at_tutor_break_ = false;
  target = std::clamp(target, 0, static_cast<int>(last()));
  bool jumped = false;
  // Shifts the view by whole lines until it contains the target, keeping its height. The old
  // screen content then no longer matches, which forces the full redraw below.
  while (target < top_) {
    --top_;
    --bottom_;
    jumped = true;
  }
  while (target > bottom_) {
    ++top_;
    ++bottom_;
    jumped = true;
  }
  // A removed line takes its characters off the typed count; its marker was never typed.
  while (last() > target) {
    typed_count_ = i16(typed_count_ - (lines_.back().used - 1));
    lines_.pop_back();
  }
  Line& l = lines_.back();
  column = std::clamp(column, 1, static_cast<int>(l.used));
  typed_count_ = i16(typed_count_ + column - l.used);
  // Takes off one step of 16 for each multiple of 16 crossed: used 35 with capacity 48, cut back
  // to 10, gives 48 - 16 * 2 = 16.
  l.capacity = i16(l.capacity - kLineGrowth * (l.used / kLineGrowth - column / kLineGrowth));
  l.used = i16(column);
  l.text.resize(static_cast<std::size_t>(column));
  bottom_ = last();

  if (jumped) {
    redraw_window(canvas);
  } else {
    // The marker takes no screen column, so text index column is at screen column - 1.
    canvas.move_to(target - top_, column - 1);
    canvas.clear_to_bottom();
    canvas.move_to(target - top_, 0);
    print_line(target, 1, canvas);
  }
  set_indicators(canvas);
  canvas.refresh();
  // Erasing may reach past the typed characters into printed text: 3 typed and 5 erased gives -2,
  // which becomes 0.
  if (typed_count_ < 0) typed_count_ = 0;
  return static_cast<unsigned char>(l.text[static_cast<std::size_t>(l.used - 1)]);
}

// Passing this pair to erase_back_to removes that very character, since the column given there is
// the first index cut off.
BufferPosition WindowRecord::last_position() const { return {last(), i16(lines_.back().used - 1)}; }

// ---- typing -------------------------------------------------------------------------------

void WindowRecord::type_char(unsigned char c, WindowCanvas& canvas) {
  show_end(canvas);
  // Typing may use one column more than printing: the line is full at used == columns_, not one
  // earlier.
  if (lines_.back().used >= columns_) {
    begin_line('\n', false, true, canvas);
    canvas.new_line();
  }
  // Fetched after begin_line, whose push_back may reallocate the vector and invalidate earlier
  // references.
  Line& l = lines_.back();
  if (l.used >= l.capacity - 1) l.capacity = i16(l.capacity + kLineGrowth);
  l.text.push_back(static_cast<char>(c));
  l.used = i16(l.used + 1);
  typed_count_ = i16(typed_count_ + 1);
  at_tutor_break_ = false;
  canvas.add_char(c);
  canvas.refresh();
}

int WindowRecord::type_backspace(WindowCanvas& canvas) {
  at_tutor_break_ = false;
  if (typed_count_ <= 0) {
    canvas.beep();
    return 0;
  }
  show_end(canvas);
  // An empty last line (left by an erase) holds nothing to take back: the character is the
  // last one of the line before.
  bool redraw = false;
  if (lines_.back().used <= 1) {
    if (last() == 0) {
      typed_count_ = 0;
      canvas.beep();
      return 0;
    }
    redraw = take_back_last_line();
    // The previous line holds used - 1 characters, so this is the column just after its last one,
    // where erase_left must start.
    if (!redraw) canvas.move_to(last() - top_, lines_.back().used - 1);
  }
  // Read before the count is lowered: true when a typed character remains after this removal.
  const bool several_typed = typed_count_ > 1;
  Line& l = lines_.back();
  const auto removed = static_cast<unsigned char>(l.text.back());
  unsigned char before = 0;
  if (l.used > 2) {
    before = static_cast<unsigned char>(l.text[static_cast<std::size_t>(l.used - 2)]);
  } else if (last() > 0) {
    const Line& previous = line(last() - 1);
    before = static_cast<unsigned char>(previous.text.back());
  }
  // The removed character was alone on its line, and typed text continues on the line above, so
  // the line goes too. If nothing typed remains, the emptied line stays and the cursor with it.
  const bool whole_line = l.used == 2 && last() > 0 && several_typed;
  l.text.pop_back();
  l.used = i16(l.used - 1);
  l.capacity = capacity_for(l.used);
  typed_count_ = i16(typed_count_ - 1);

  if (whole_line) {
    // The call must come first: with redraw on the left, a true value would skip it and leave the
    // empty line in the buffer.
    redraw = take_back_last_line() || redraw;
    if (!redraw) {
      // Erases while the cursor is still behind the character; only then does it move up to the
      // end of the line above.
      canvas.erase_left();
      canvas.move_to(last() - top_, lines_.back().used - 1);
    }
  } else if (!redraw) {
    canvas.erase_left();
  }
  if (redraw) {
    redraw_window(canvas);
    set_indicators(canvas);
  }
  canvas.refresh();

  // With "ab" typed, taking back 'b' gives -20 - 5 = -25. If 'b' was the only typed character, the
  // result is -20 even when printed text stands before it.
  int code = is_printable_non_blank(removed) ? kBackspaceChar : kBackspaceBlank;
  if (is_printable_non_blank(before) && several_typed) code -= 5;
  return code;
}

}  // namespace dorva::screen
