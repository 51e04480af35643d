// Where things go on the tutor's screen: the geometry of the windows, the fixed frame and
// banner as cells, and the placement of pop-up menus, text-entry boxes and message boxes.
//
// Everything here is arithmetic on the screen size; nothing draws. Frame glyphs are code page
// 437 codes (the drawing code maps them with `cp437_code_point`), colours are colour item
// numbers. Rows and columns are local to the curses window named with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::screen {

// ---- screen geometry ----------------------------------------------------------------------
enum class ScreenMode : int16_t { kSplit = 100, kSingle = 200 };

struct ScreenGeometry {
  int16_t minimum_rows = 5;
  int16_t text_lines = 0;    // LINES - 4
  int16_t text_columns = 0;  // COLS - 4, COLS - 5 for the two ANSI terminal types
  int16_t system_rows = 0;   // (text lines * 3 + 12) / 5
  int16_t user_rows = 0;     // text lines - system rows - 1; 0 in single mode
  int16_t system_origin_row = 3;
  int16_t system_origin_column = 1;
  int16_t user_origin_row = 0;  // system rows + 4; -1 in single mode
  int16_t user_origin_column = 1;
};
ScreenGeometry compute_geometry(int lines, int columns, bool ansi_terminal);

// The rows of both windows after split-screen, a resize or a mode switch.
struct WindowSplit {
  ScreenMode mode = ScreenMode::kSplit;
  int16_t system_rows = 0;
  int16_t user_rows = 0;        // 0 in single mode
  int16_t user_origin_row = 0;  // -1 in single mode
};
// split-screen: the request clamped to 5 .. text lines; single mode when fewer than 5 rows
// would be left for the user window.
WindowSplit split_for_request(int requested_system_rows, int text_lines);
// A display-mode switch: the old proportion (single precision, truncated), clamped in split
// mode; single mode keeps the whole height.
WindowSplit split_for_mode_switch(int old_system_rows, int old_text_lines, int new_text_lines,
                                  ScreenMode mode);

// Strip rows (strip row = screen row - 3) of the four indicator cells and the light bars.
struct IndicatorRows {
  int16_t system_top = 0;
  int16_t system_bottom = 0;
  int16_t user_top = 0;
  int16_t user_bottom = 0;
};
IndicatorRows indicator_rows(const WindowSplit& split);
// Light bar of a window: strip rows first .. last (empty when last < first).
struct RowRange {
  int16_t first = 0;
  int16_t last = -1;
};
RowRange light_bar_rows(int window, const WindowSplit& split);

// ---- frame and banner ---------------------------------------------------------------------
struct FrameCell {
  int16_t row = 0;
  int16_t column = 0;
  uint8_t glyph = ' ';  // code page 437
  uint8_t colour_item = 2;
};
struct FrameText {
  int16_t row = 0;
  int16_t column = 0;
  std::string_view text;
  uint8_t colour_item = 0;
};

inline constexpr std::string_view kMakerTag = "RANE-AI";
inline constexpr std::string_view kTitle = "DORVA INTELLIGENT TUTOR - Version 1.0";
inline constexpr std::string_view kHelpBoxText = "HELP";

// Every cell of the banner window (3 x (W + 4)) and the three texts written over row 1.
std::vector<FrameCell> banner_cells(int text_columns);
std::vector<FrameText> banner_texts(int text_columns);
// Bottom border window (1 x (W + 4)).
std::vector<FrameCell> bottom_border_cells(int text_columns);

enum class StripRowKind { kPlain, kSeparator, kJunction };
// One kind per strip row (text lines of them) for the split frame with S system rows, and
// for the single frame.
std::vector<StripRowKind> split_strip_rows(int system_rows, int text_lines);
std::vector<StripRowKind> single_strip_rows(int text_lines);
// Glyph of the left border, and of the strip's three columns, for a row kind.
uint8_t left_border_glyph(StripRowKind kind);
uint8_t strip_glyph(StripRowKind kind, int column);

// Code point for a code page 437 code (ASCII unchanged; the box, arrow and pointer glyphs the
// screen uses; 0 for a code this screen never draws).
char32_t cp437_code_point(uint8_t code);

// ---- mouse on the scroll-bar strip --------------------------------------------------------
// Action for a press (button 0 left or middle, 1 right) on screen row `row` of the strip:
// 137 on the HELP row, the page / limit actions at the indicator rows, 136 / 138 on a light
// bar, -1 elsewhere. The caller flashes the cell for results other than -1 and 137.
int decode_scroll_bar_click(int button, int row, const WindowSplit& split, int text_lines,
                            int active_window);

// ---- boxes --------------------------------------------------------------------------------
struct HintLines {
  std::string_view select;
  std::string_view cancel;
};
HintLines hint_lines(bool mouse_present);

// Column where text of `length` is centred about m.
constexpr int centred_column(int m, int length) { return m - length / 2; }

struct MenuLayout {
  int16_t row = 0;  // outer window origin, after the clamps
  int16_t column = 0;
  int16_t width = 0;                  // after widening to the hint lines
  int16_t outer_rows = 0;             // count + 7
  int16_t outer_columns = 0;          // width + 4
  int16_t inner_rows = 0;             // count + 2, at outer (1, 1)
  int16_t inner_columns = 0;          // width + 2
  int16_t title_column = 0;           // inner row 0
  std::vector<int16_t> item_columns;  // item k (1-based) on inner row k + 1
  int16_t select_hint_row = 0;        // outer rows and columns
  int16_t select_hint_column = 0;
  int16_t cancel_hint_row = 0;
  int16_t cancel_hint_column = 0;
  int16_t default_item = 1;  // 1 .. count
};
// nullopt when the menu does not fit (the pop-up then returns 0 without drawing).
std::optional<MenuLayout> layout_pop_up_menu(int row, int column, int width, std::string_view title,
                                             const std::vector<std::string>& items,
                                             int default_item, const HintLines& hints,
                                             int text_lines, int text_columns);
// Up / Down in a menu, wrapping between the first and the last item (1-based).
int menu_step(int current, int count, bool up);

// The resize menu "New Active Window Size": items "%d rows" for 5 .. L - 5 and its place.
std::vector<std::string> resize_menu_items(int text_lines);
struct MenuPlacement {
  int16_t row = 0;
  int16_t column = 0;
  int16_t width = 0;
};
MenuPlacement resize_menu_placement(int text_lines, int text_columns, int item_count);

struct TextEntryLayout {
  int16_t row = 0;  // box origin, after the clamps
  int16_t column = 0;
  int16_t box_rows = 0;                   // h + 2
  int16_t box_columns = 0;                // w + 2
  int16_t field_length = 0;               // n: at most n - 1 characters are held
  int16_t field_row = 0;                  // box row h - 1
  int16_t field_column = 0;               // w / 2 - n / 2 + 1
  int16_t error_row = 0;                  // box row h, column 1
  int16_t inner_width = 0;                // w: the blanks that clear an error text
  std::vector<std::string> prompt_lines;  // from box (1, 1), one per row
};
// nullopt when the box does not fit (the entry then returns the default text at once).
std::optional<TextEntryLayout> layout_text_entry(int row, int column, int max_length,
                                                 std::string_view prompt, int text_lines,
                                                 int text_columns);

// The typing logic of a text-entry field, fed raw (untranslated) keys and the characters
// beyond ASCII that a UTF-8 terminal delivers. The text is held in UTF-8; the field counts
// characters, each one screen column, so a character is erased whole and never half of it.
inline constexpr std::string_view kBufferFull = "Buffer is full!";
inline constexpr std::string_view kBufferEmpty = "Buffer is empty!";
inline constexpr std::string_view kInvalidCharacter = "Invalid character!";

struct TextEntryStep {
  enum class Action { kEcho, kErase, kError, kDone };
  Action action = Action::kEcho;
  char32_t echoed = 0;       // kEcho: the character, to be shown in one column
  std::string_view error;    // kError (with a beep)
  bool clear_error = false;  // blank the error row first (an error was shown)
  // kEcho: the character takes the place of the one before it (a letter and the combining mark
  // typed after it, composed).
  bool replaces_previous = false;
};

class TextEntryField {
 public:
  TextEntryField(int field_length, std::string default_text);
  TextEntryStep feed(int raw_key);
  // A printable character beyond ASCII that takes `columns` screen columns. Only one-column
  // characters are taken: the field is one column per character, and the erase of one column
  // must remove the whole character. A combining mark (no column) after a letter is composed
  // with it when a precomposed letter exists (u and U+0308 are \u00FC), so that the name typed is
  // the name kept; any other mark is refused like any character that takes no column.
  TextEntryStep feed_character(char32_t character, int columns);
  // The entry's result once kDone: the text, or the default cut to n - 1 characters when empty.
  std::string result() const;
  const std::string& text() const { return text_; }

 private:
  TextEntryStep next_step();
  TextEntryStep echo(char32_t character);
  TextEntryStep error(TextEntryStep step, std::string_view text);

  int capacity_;  // n - 1 characters
  std::string default_text_;
  std::string text_;  // UTF-8
  int length_ = 0;    // characters in text_
  bool error_shown_ = false;
};

struct MessageBoxLine {
  int16_t column = 0;  // inner column
  std::string text;
};
struct MessageBoxLayout {
  int16_t row = 0;
  int16_t column = 0;
  int16_t outer_rows = 0;             // k + 4
  int16_t outer_columns = 0;          // w + 2
  int16_t inner_rows = 0;             // k, at outer (1, 1)
  int16_t inner_columns = 0;          // w
  std::vector<MessageBoxLine> lines;  // line i on inner row i
  int16_t hint_row = 0;               // outer row k + 2
  int16_t hint_column = 0;
};
// justification 0 left, 1 centred, 2 right. nullopt when the box does not fit.
std::optional<MessageBoxLayout> layout_message_box(std::string_view text, int justification,
                                                   const HintLines& hints, int text_lines,
                                                   int text_columns);

}  // namespace dorva::screen
