/*
 * Turns screen sizes into positions, glyph codes and typing results, and leaves all drawing to the
 * caller. The window functions pass a WindowSplit along: the split functions build it, and the
 * strip, light-bar and click functions read it, so they must agree on its row offsets. The box
 * layouts test whether the box fits, return nullopt if not, and otherwise give coordinates local
 * to the box. Only TextEntryField keeps state between calls: each key fed to it returns one step
 * telling the caller what to show, and result() gives the final text.
 */
#include "tutor/screen/box_geometry.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/latin_composition.h"

namespace dorva::screen {

namespace {

// Narrows without a range check; callers compute in int first so that intermediate sums cannot
// wrap.
int16_t i16(int v) { return static_cast<int16_t>(v); }
int length_of(std::string_view s) { return static_cast<int>(s.size()); }

// Code page 437 glyphs of the frame.
constexpr uint8_t kDoubleVertical = 186;
constexpr uint8_t kDoubleHorizontal = 205;
constexpr uint8_t kSingleVertical = 179;
constexpr uint8_t kSingleHorizontal = 196;

}  // namespace

// ---- screen geometry ----------------------------------------------------------------------

ScreenGeometry compute_geometry(int lines, int columns, bool ansi_terminal) {
  // On a 25 x 80 terminal that is not ANSI: 21 text lines, 76 text columns, (63 + 12) / 5 = 15
  // system rows, 21 - 15 - 1 = 5 user rows, and the user window starts on screen row 19.
  ScreenGeometry g;
  g.minimum_rows = 5;
  g.text_lines = i16(lines - 4);
  g.text_columns = i16(columns - (ansi_terminal ? 5 : 4));
  g.system_rows = i16((g.text_lines * 3 + 12) / 5);
  g.user_rows = i16(g.text_lines - g.system_rows - 1);
  g.system_origin_row = 3;
  g.system_origin_column = 1;
  g.user_origin_row = i16(g.system_rows + 4);
  g.user_origin_column = 1;
  return g;
}

namespace {

// Decides the mode for both split functions. One row goes to the junction between the windows, and
// fewer than 5 remaining user rows give the whole height to the system window. With 21 text lines,
// 15 system rows leave 5 and stay split; 16 would leave 4, so the result is single mode with 21
// system rows.
WindowSplit finish_split(int system_rows, int text_lines) {
  WindowSplit s;
  s.system_rows = i16(system_rows);
  s.user_rows = i16(text_lines - system_rows - 1);
  if (s.user_rows < 5) {
    s.mode = ScreenMode::kSingle;
    s.system_rows = i16(text_lines);
    s.user_rows = 0;
    s.user_origin_row = -1;
  } else {
    s.mode = ScreenMode::kSplit;
    s.user_origin_row = i16(system_rows + 4);
  }
  return s;
}

}  // namespace

WindowSplit split_for_request(int requested_system_rows, int text_lines) {
  // The inner max keeps the upper bound from falling below 5, since std::clamp is undefined when
  // its bounds are reversed.
  return finish_split(std::clamp(requested_system_rows, 5, std::max(5, text_lines)), text_lines);
}

WindowSplit split_for_mode_switch(int old_system_rows, int old_text_lines, int new_text_lines,
                                  ScreenMode mode) {
  // Asking for the full height leaves -1 user rows, which finish_split turns into single mode.
  if (mode == ScreenMode::kSingle) return finish_split(new_text_lines, new_text_lines);
  // The old line count must not be zero. Going from 15 of 21 lines to 46 lines gives 32.86,
  // truncated to 32, which leaves 13 user rows.
  const float ratio = static_cast<float>(old_system_rows) / static_cast<float>(old_text_lines);
  int rows = static_cast<int>(static_cast<float>(new_text_lines) * ratio);
  // The upper bound leaves room for the junction row and 5 user rows, so finish_split keeps the
  // split whenever there are at least 11 lines.
  rows = std::clamp(rows, 5, std::max(5, new_text_lines - 5 - 1));
  return finish_split(rows, new_text_lines);
}

// Strip rows count from screen row 3, hence the 3 taken off the origin. A split of 15 and 5 rows
// gives 0 and 14 for the system window, 16 and 20 for the user window. In single mode the user
// rows come out negative and name no cell.
IndicatorRows indicator_rows(const WindowSplit& split) {
  IndicatorRows r;
  r.system_top = 0;
  r.system_bottom = i16(split.system_rows - 1);
  r.user_top = i16(split.user_origin_row - 3);
  r.user_bottom = i16(split.user_origin_row + split.user_rows - 4);
  return r;
}

RowRange light_bar_rows(int window, const WindowSplit& split) {
  // Two rows at each end are left out, the indicator and the separator beside it. With 15 rows the
  // bar covers 2 to 12; a user window of 5 rows keeps a bar of one row.
  if (window == 0) return {2, i16(split.system_rows - 3)};
  if (split.mode == ScreenMode::kSingle) return {};
  const int first = split.user_origin_row - 3;
  return {i16(first + 2), i16(first + split.user_rows - 3)};
}

// ---- frame and banner ---------------------------------------------------------------------

std::vector<FrameCell> banner_cells(int w) {
  std::vector<FrameCell> cells;
  cells.reserve(static_cast<std::size_t>(3 * (w + 4)));
  auto put = [&cells](int row, int column, uint8_t glyph, uint8_t item) {
    cells.push_back({i16(row), i16(column), glyph, item});
  };
  // The window is w + 4 columns wide. With w = 76 the columns run from 0 to 79 and the dividers
  // stand at 10 and 72; all three rows must use the same two columns for the lines to join.
  for (int c = 0; c <= w + 3; ++c) {
    uint8_t g = kDoubleHorizontal;
    if (c == 0)
      g = 201;
    else if (c == 10 || c == w - 4)
      g = 209;
    else if (c == w + 3)
      g = 187;
    put(0, c, g, 2);
  }
  for (int c = 0; c <= w + 3; ++c) {
    if (c == 0 || c == w + 3)
      put(1, c, kDoubleVertical, 2);
    else if (c == 10 || c == w - 4)
      put(1, c, kSingleVertical, 2);
    else if (c < 10)
      put(1, c, ' ', 4);
    else if (c < w - 4)
      put(1, c, ' ', 3);
    else
      put(1, c, ' ', 5);
  }
  // The tee at w + 1 starts the left line of the scroll-bar strip, which occupies columns w + 1 to
  // w + 3; bottom_border_cells ends that line in the same column.
  for (int c = 0; c <= w + 3; ++c) {
    uint8_t g = kSingleHorizontal;
    if (c == 0)
      g = 199;
    else if (c == 10 || c == w - 4)
      g = 193;
    else if (c == w + 1)
      g = 194;
    else if (c == w + 3)
      g = 182;
    put(2, c, g, 2);
  }
  return cells;
}

std::vector<FrameText> banner_texts(int w) {
  // Each text is centred in its own compartment. With w = 76 the help text starts at 76 - 4 / 2 =
  // 74 and fills columns 74 to 77 of the compartment 73 to 78.
  return {
      {1, i16(centred_column(5, length_of(kMakerTag))), kMakerTag, 4},
      {1, i16(centred_column((w + 4) / 2, length_of(kTitle))), kTitle, 3},
      {1, i16(centred_column(w, length_of(kHelpBoxText))), kHelpBoxText, 5},
  };
}

std::vector<FrameCell> bottom_border_cells(int w) {
  std::vector<FrameCell> cells;
  for (int c = 0; c <= w + 3; ++c) {
    uint8_t g = kDoubleHorizontal;
    if (c == 0)
      g = 200;
    else if (c == w + 1)
      g = 207;
    else if (c == w + 3)
      g = 188;
    cells.push_back({0, i16(c), g, 2});
  }
  return cells;
}

namespace {

// One window's share of the strip: plain, separator, plain..., separator, plain.
void window_strip_rows(std::vector<StripRowKind>& rows, int first, int count) {
  // Nothing is bounds-checked here, so first + count must not exceed the vector. A count of 5
  // gives plain, separator, plain, separator, plain: the smallest window that still has a
  // light-bar row.
  for (int r = 0; r < count; ++r) {
    const bool separator = r == 1 || r == count - 2;
    rows[static_cast<std::size_t>(first + r)] =
        separator ? StripRowKind::kSeparator : StripRowKind::kPlain;
  }
}

}  // namespace

std::vector<StripRowKind> split_strip_rows(int system_rows, int text_lines) {
  std::vector<StripRowKind> rows(static_cast<std::size_t>(std::max(0, text_lines)),
                                 StripRowKind::kPlain);
  window_strip_rows(rows, 0, system_rows);
  // Written unchecked, so system_rows must be below text_lines; a single-mode split, where they
  // are equal, belongs to single_strip_rows.
  rows[static_cast<std::size_t>(system_rows)] = StripRowKind::kJunction;
  window_strip_rows(rows, system_rows + 1, text_lines - system_rows - 1);
  return rows;
}

std::vector<StripRowKind> single_strip_rows(int text_lines) {
  std::vector<StripRowKind> rows(static_cast<std::size_t>(std::max(0, text_lines)),
                                 StripRowKind::kPlain);
  window_strip_rows(rows, 0, text_lines);
  return rows;
}

uint8_t left_border_glyph(StripRowKind kind) {
  // Separators do not reach the left border, so only the junction changes its glyph.
  return kind == StripRowKind::kJunction ? 204 : kDoubleVertical;
}

uint8_t strip_glyph(StripRowKind kind, int column) {
  // Indexed by the numeric value of StripRowKind, so these rows must stay in the order of the
  // enumerators.
  static constexpr uint8_t kGlyphs[3][3] = {
      {kSingleVertical, ' ', kDoubleVertical},  // plain
      {195, kSingleHorizontal, 182},            // separator
      {216, kDoubleHorizontal, 185},            // junction
  };
  return kGlyphs[static_cast<int>(kind)][std::clamp(column, 0, 2)];
}

char32_t cp437_code_point(uint8_t code) {
  // A glyph newly used on the screen needs its own case below, or it comes back as 0.
  if (code >= 32 && code <= 126) return code;
  switch (code) {
    case 17:
      return U'\u25C4';
    case 24:
      return U'\u2191';
    case 25:
      return U'\u2193';
    case 179:
      return U'\u2502';
    case 180:
      return U'\u2524';
    case 182:
      return U'\u2562';
    case 185:
      return U'\u2563';
    case 186:
      return U'\u2551';
    case 187:
      return U'\u2557';
    case 188:
      return U'\u255D';
    case 191:
      return U'\u2510';
    case 192:
      return U'\u2514';
    case 193:
      return U'\u2534';
    case 194:
      return U'\u252C';
    case 195:
      return U'\u251C';
    case 196:
      return U'\u2500';
    case 199:
      return U'\u255F';
    case 200:
      return U'\u255A';
    case 201:
      return U'\u2554';
    case 204:
      return U'\u2560';
    case 205:
      return U'\u2550';
    case 207:
      return U'\u2567';
    case 209:
      return U'\u2564';
    case 216:
      return U'\u256A';
    case 217:
      return U'\u2518';
    case 218:
      return U'\u250C';
    default:
      return 0;
  }
}

// ---- mouse on the scroll-bar strip --------------------------------------------------------

int decode_scroll_bar_click(int button, int row, const WindowSplit& split, int text_lines,
                            int active_window) {
  // Rows here are screen rows, not strip rows. With 15 system rows, 21 text lines and the user
  // window at 19, the indicators answer on rows 3, 17, 19 and 23.
  const bool left = button != 1;
  const int s = split.system_rows;
  if (row == 1) return 137;
  if (row == 3) return left ? 363 : 367;
  if (row == s + 2) return left ? 364 : 368;
  const bool single = split.mode == ScreenMode::kSingle;
  // Must come before the tests on the user window, whose origin is -1 in single mode. The system
  // indicators above work in both modes.
  if (single) return -1;
  const int u = split.user_origin_row;
  if (row == u) return left ? 365 : 369;
  if (row == text_lines + 2) return left ? 366 : 370;
  // A left press acts on either window's bar, a right press only on the bar of the active window.
  // The junction row s + 3 matches neither range and gives -1.
  if (row > 3 && row < s + 2) return left ? 136 : (active_window == 0 ? 138 : -1);
  if (row > u && row < text_lines + 2) return left ? 136 : (active_window == 1 ? 138 : -1);
  return -1;
}

// ---- boxes --------------------------------------------------------------------------------

HintLines hint_lines(bool mouse_present) {
  if (mouse_present) return {"<CR> or <LEFT-CLICK> TO SELECT", "<ESC> or <RIGHT-CLICK> TO CANCEL"};
  return {"<CR> TO SELECT", "<ESC> TO CANCEL"};
}

std::optional<MenuLayout> layout_pop_up_menu(int row, int column, int width, std::string_view title,
                                             const std::vector<std::string>& items,
                                             int default_item, const HintLines& hints,
                                             int text_lines, int text_columns) {
  const int count = static_cast<int>(items.size());
  width = std::max({width, length_of(hints.select), length_of(hints.cancel)});
  // text_lines + 4 is the full screen height, so 21 text lines allow 18 items. Because the size is
  // tested first, the shifts below cannot make the origin negative.
  if (count + 7 > text_lines + 4 || width + 4 > text_columns + 4) return std::nullopt;
  row = std::max(row, 0);
  column = std::max(column, 0);
  // Moves the box up until its last row is the last screen row: with 21 text lines and 10 items,
  // row 8 plus 17 rows ends at 25.
  if (row + count + 7 > text_lines + 4) row = text_lines - count - 3;
  if (column + width + 4 > text_columns + 4) column = text_columns - width;

  MenuLayout m;
  m.row = i16(row);
  m.column = i16(column);
  m.width = i16(width);
  m.outer_rows = i16(count + 7);
  m.outer_columns = i16(width + 4);
  m.inner_rows = i16(count + 2);
  m.inner_columns = i16(width + 2);
  const int mid = (width + 2) / 2;
  m.title_column = i16(centred_column(mid, length_of(title)));
  for (const std::string& item : items) {
    m.item_columns.push_back(i16(centred_column(mid, length_of(item))));
  }
  m.select_hint_row = i16(count + 4);
  // The + 1 converts a column of the inner window, which sits at outer (1, 1), to a column of the
  // outer one; the hints are placed in outer coordinates.
  m.select_hint_column = i16(centred_column(mid, length_of(hints.select)) + 1);
  m.cancel_hint_row = i16(count + 5);
  m.cancel_hint_column = i16(centred_column(mid, length_of(hints.cancel)) + 1);
  m.default_item = i16(default_item >= 1 && default_item <= count ? default_item : 1);
  return m;
}

int menu_step(int current, int count, bool up) {
  if (count <= 0) return current;
  // The comparisons also bring an out-of-range position back into the menu. With 3 items, up from
  // 1 gives 3 and down from 3 gives 1.
  if (up) return current <= 1 ? count : current - 1;
  return current >= count ? 1 : current + 1;
}

std::vector<std::string> resize_menu_items(int text_lines) {
  std::vector<std::string> items;
  // Item k stands for k + 4 rows. With 21 text lines the last is "15 rows", which leaves 5 for the
  // other window; with 10 lines or fewer the list is empty.
  for (int k = 1; k <= text_lines - 10; ++k) {
    char text[16];
    std::snprintf(text, sizeof text, "%d rows", k + 4);
    items.emplace_back(text);
  }
  return items;
}

MenuPlacement resize_menu_placement(int text_lines, int text_columns, int item_count) {
  constexpr std::string_view kResizeTitle = "New Active Window Size";
  return {i16((text_lines + 4) / 2 - (item_count + 5) / 2),
          i16((text_columns + 4) / 2 - (length_of(kResizeTitle) + 2) / 2),
          i16(length_of(kResizeTitle))};
}

std::optional<TextEntryLayout> layout_text_entry(int row, int column, int max_length,
                                                 std::string_view prompt, int text_lines,
                                                 int text_columns) {
  // The field is one column longer than the text it may hold: a maximum of 20 gives 21. A limit
  // that is not positive or is too wide falls back to 40, that is 39 characters.
  const int n = (max_length <= 0 || max_length > text_columns + 3) ? 40 : max_length + 1;
  std::vector<std::string> lines(1);
  for (const char c : prompt) {
    // Each of the two characters ends a line by itself, so a "\r\n" pair leaves an empty line in
    // between.
    if (c == '\n' || c == '\r') {
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  const int h = 4 + static_cast<int>(lines.size()) - 1;
  // 18 is the length of "Invalid character!", the longest error text, which must fit on the error
  // row.
  int w = std::max(n, 18);
  for (const std::string& l : lines) w = std::max(w, length_of(l));
  if (w + 2 > text_columns + 4 || h > text_lines + 4) return std::nullopt;
  row = std::max(row, 0);
  column = std::max(column, 0);
  if (row + h + 2 > text_lines + 4) row = text_lines - h + 2;
  if (column + w + 2 > text_columns + 4) column = text_columns - w + 2;

  TextEntryLayout t;
  t.row = i16(row);
  t.column = i16(column);
  t.box_rows = i16(h + 2);
  t.box_columns = i16(w + 2);
  t.field_length = i16(n);
  t.field_row = i16(h - 1);
  t.field_column = i16(w / 2 - n / 2 + 1);
  t.error_row = i16(h);
  t.inner_width = i16(w);
  t.prompt_lines = std::move(lines);
  return t;
}

namespace {

bool continues_utf8(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  // Number of continuation bytes after the lead byte. U+00FC needs one: lead 0xC3, then 0xBC.
  const int tail = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  constexpr unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(kLead[tail] | (c >> (6 * tail)));
  for (int i = tail - 1; i >= 0; --i) out += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
}

// The first `characters` characters of UTF-8 text (a stray byte counts as one).
std::string_view first_characters(std::string_view text, int characters) {
  // Each round takes at least one byte before looking for continuation bytes, so malformed text
  // cannot stall the loop and a character is never cut in half.
  std::size_t end = 0;
  for (int n = 0; end < text.size() && n < characters; ++n) {
    do {
      ++end;
    } while (end < text.size() && continues_utf8(text[end]));
  }
  return text.substr(0, end);
}

}  // namespace

TextEntryField::TextEntryField(int field_length, std::string default_text)
    : capacity_(std::max(0, field_length - 1)), default_text_(std::move(default_text)) {}

// Every key blanks an error text shown at the one before.
TextEntryStep TextEntryField::next_step() {
  // Call this once per key and before error(): it reads and resets the flag, so a second call
  // would lose the request to blank the old error.
  TextEntryStep step;
  step.clear_error = error_shown_;
  error_shown_ = false;
  return step;
}

TextEntryStep TextEntryField::error(TextEntryStep step, std::string_view text) {
  step.action = TextEntryStep::Action::kError;
  step.error = text;
  error_shown_ = true;
  return step;
}

TextEntryStep TextEntryField::echo(char32_t character) {
  TextEntryStep step = next_step();
  // The limit counts characters, not bytes. A full field refuses the key and leaves the text
  // unchanged.
  if (length_ >= capacity_) return error(step, kBufferFull);
  append_utf8(text_, character);
  ++length_;
  step.action = TextEntryStep::Action::kEcho;
  step.echoed = character;
  return step;
}

TextEntryStep TextEntryField::feed(int raw_key) {
  // Returns before next_step() below because echo() makes that call itself.
  if (raw_key >= 32 && raw_key <= 126) return echo(static_cast<char32_t>(raw_key));
  TextEntryStep step = next_step();
  // Backspace drops the trailing continuation bytes and then the lead byte, so a two-byte letter
  // disappears whole and length_ falls by one.
  if (raw_key == 8) {
    if (text_.empty()) return error(step, kBufferEmpty);
    while (text_.size() > 1 && continues_utf8(text_.back())) text_.pop_back();
    text_.pop_back();
    --length_;
    step.action = TextEntryStep::Action::kErase;
    return step;
  }
  if (raw_key == 10 || raw_key == 13) {
    step.action = TextEntryStep::Action::kDone;
    return step;
  }
  return error(step, kInvalidCharacter);
}

TextEntryStep TextEntryField::feed_character(char32_t character, int columns) {
  // Starting at 0xA0 leaves out the control codes 0x80 to 0x9F; surrogates are no characters and
  // are excluded too.
  const bool scalar =
      character >= 0xA0 && character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
  if (scalar && columns == 1) return echo(character);
  if (core::is_combining_mark(character) && !text_.empty()) {
    // Walks back to the lead byte of the last character, the letter the mark is to join.
    std::size_t start = text_.size() - 1;
    while (start > 0 && continues_utf8(text_[start])) --start;
    std::size_t length = 0;
    const char32_t letter = core::decode_utf8(std::string_view(text_).substr(start), &length);
    if (const char32_t composed = length != 0 ? core::compose_pair(letter, character) : 0) {
      // The composed letter replaces the old one, so length_ stays as it is and this works even in
      // a full field. "u" followed by U+0308 turns the byte 0x75 into 0xC3 0xBC.
      TextEntryStep step = next_step();
      text_.erase(start);
      append_utf8(text_, composed);
      step.action = TextEntryStep::Action::kEcho;
      step.echoed = composed;
      step.replaces_previous = true;
      return step;
    }
  }
  return error(next_step(), kInvalidCharacter);
}

std::string TextEntryField::result() const {
  // An empty entry therefore yields the default text, even if the user typed something and erased
  // it again.
  if (!text_.empty()) return text_;
  return std::string(first_characters(default_text_, capacity_));
}

std::optional<MessageBoxLayout> layout_message_box(std::string_view text, int justification,
                                                   const HintLines& hints, int text_lines,
                                                   int text_columns) {
  // The box stays inside the frame (between the left border and the scroll-bar strip): a line
  // wider than that is wrapped at its last blank that fits, the rest indented as the line was.
  const int widest = std::max(text_columns - 2, length_of(hints.cancel));
  std::vector<std::string> lines;
  std::string_view rest = text;
  for (;;) {
    const std::size_t end = rest.find_first_of("\n\r");
    std::string line(rest.substr(0, end));
    // A line of blanks only has no first non-blank; the min then makes the indent the whole line.
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    while (length_of(line) > widest) {
      // A blank at index widest still counts, because the piece before it is exactly widest long.
      // With a width of 15, "  alpha beta gamma" breaks at index 12 into "  alpha beta" and "
      // gamma".
      std::size_t cut = line.rfind(' ', static_cast<std::size_t>(widest));
      // A blank inside the indentation is no break point: cutting there would rebuild the same
      // line. A word too long for the line is cut at the width instead.
      if (cut == std::string::npos || cut <= indent) cut = static_cast<std::size_t>(widest);
      lines.push_back(line.substr(0, cut));
      const std::size_t next = std::min(line.find_first_not_of(' ', cut), line.size());
      line = std::string(indent, ' ') + line.substr(next);
    }
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  const int k = static_cast<int>(lines.size());
  int w = length_of(hints.cancel);
  for (const std::string& l : lines) w = std::max(w, length_of(l));
  if (w + 2 > text_columns + 4 || k + 4 > text_lines + 4) return std::nullopt;

  MessageBoxLayout b;
  b.row = i16((text_lines + 4) / 2 - (k + 4) / 2);
  // Keeps the box off the left border in column 0 and off the strip at text_columns + 1. With 76
  // columns and w = 74 both bounds are 1 and the box covers columns 1 to 76.
  b.column = i16(std::clamp((text_columns + 4) / 2 - (w + 2) / 2, 1,
                            std::max(1, text_columns + 1 - (w + 2))));
  b.outer_rows = i16(k + 4);
  b.outer_columns = i16(w + 2);
  b.inner_rows = i16(k);
  b.inner_columns = i16(w);
  for (std::string& l : lines) {
    int col = 0;
    if (justification == 1) col = centred_column(w / 2, length_of(l));
    if (justification == 2) col = w - length_of(l);
    // The line is moved from only here, after its length has been used for the column.
    b.lines.push_back({i16(col), std::move(l)});
  }
  b.hint_row = i16(k + 2);
  b.hint_column = i16(centred_column(w / 2, length_of(hints.cancel)) + 1);
  return b;
}

}  // namespace dorva::screen
