/*
 * Keeps the single ScreenEnvironment behind env() and builds and removes the curses screen it
 * describes. set_up_terminal settles the terminal type, set_up_screen then opens that type, loads
 * the tables, works out the geometry and draws the banner, and draw_split_frame or
 * draw_single_frame adds the borders and text windows. Light bars and indicators are later painted
 * into the strip at the right, at rows taken from the current split. Drawing is staged first and
 * sent to the terminal in one update, with the input window staged last. After a resize
 * fit_geometry_to_terminal recomputes the sizes and has everything drawn anew.
 */
#include "tutor/screen/screen_environment.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/core/configuration.h"
#include "engine/text/router.h"

namespace dorva::screen {

namespace {

// Both minimums are given to open_terminal and tested again after each resize.
constexpr int kMinLines = 25;
constexpr int kMinColumns = 80;
constexpr int kEgaLines = 43;

// The PC terminal types have no terminfo entries of their own; they drive curses through the
// nearest real descriptions: the PC text console for the BIOS/EGA types, ANSI.SYS's for the
// ANSI types.
struct PcType {
  std::string_view name;
  const char* terminfo;
};
constexpr PcType kPcTypes[] = {
    {"ibm-pc", "linux"}, {"ega-pc", "linux"},   {"bios-pc", "linux"},
    {"ansi-pc", "ansi"}, {"c_ansi-pc", "ansi"},
};

// Null means the type is not one of the PC names, and open_screen then passes the type's own name
// to curses.
const char* pc_terminfo(std::string_view type) {
  for (const PcType& t : kPcTypes) {
    if (t.name == type) return t.terminfo;
  }
  return nullptr;
}

// The view points into terminal_in_force, so it is good only until that string is next assigned.
std::string_view type_in_force() {
  std::string_view s = env().terminal_in_force;
  if (s.starts_with("TERM=")) s.remove_prefix(5);
  return s;
}

void put_term_env(const std::string& setting) {
  std::string_view v = setting;
  if (v.starts_with("TERM=")) v.remove_prefix(5);
  // setenv needs a terminated string, hence the copy of the view; the 1 replaces a value already
  // set.
  setenv("TERM", std::string(v).c_str(), 1);
}

// The substring test takes in both "ansi-pc" and "c_ansi-pc".
bool is_ansi_type() { return type_in_force().find("ansi-pc") != std::string_view::npos; }

void paint_cells(Window& w, const std::vector<FrameCell>& cells) {
  for (const FrameCell& c : cells) w.put(c.row, c.column, c.glyph, env().colour(c.colour_item));
}

void paint_strip(const std::vector<StripRowKind>& kinds) {
  ScreenEnvironment& e = env();
  AttrWord a = e.colour(kMainBorderColour);
  for (std::size_t r = 0; r < kinds.size(); ++r) {
    int row = static_cast<int>(r);
    e.left_border.put(row, 0, left_border_glyph(kinds[r]), a);
    for (int c = 0; c < 3; ++c) e.strip.put(row, c, strip_glyph(kinds[r], c), a);
  }
}

// Row 3 is the first below the three banner rows. Across, the left border has column 0, the text
// columns 1 to width and the strip the three after them: with 76 text columns it covers 77 to 79
// of an 80-column screen.
void make_border_windows() {
  ScreenEnvironment& e = env();
  int lines = e.text_lines();
  int width = e.text_columns();
  e.left_border = Window(lines, 1, 3, 0);
  e.strip = Window(lines, 3, 3, width + 1);
  e.left_border.clear_to(e.colour(kMainBorderColour));
  e.strip.clear_to(e.colour(kMainBorderColour));
}

// Assigning a new Window drops the old one with its contents, so the caller has to redraw the
// text. With nodelay on, a key read returns at once when nothing has been typed.
void make_text_window(int n, int rows, int origin_row) {
  ScreenEnvironment& e = env();
  Window& w = e.windows[static_cast<std::size_t>(n)];
  w = Window(rows, e.text_columns(), origin_row, 1);
  w.set_nodelay(true);
  w.set_keypad(true);
  w.set_scrolling(true);
  w.clear_to(e.colour(n == 0 ? kSystemWindowColour : kUserWindowColour));
}

// Opens curses and builds the fixed parts; used by set-up and by a mode switch.
bool open_screen(bool load_colours, bool load_keys) {
  ScreenEnvironment& e = env();
  std::string_view type = type_in_force();
  const char* terminfo = pc_terminfo(type);
  std::string name = terminfo ? terminfo : std::string(type);
  OpenResult opened = open_terminal(name.c_str(), kMinLines, kMinColumns);
  // Done before the result is looked at, so the messages of the terminal selection go out even
  // when opening failed.
  if (!e.pending_messages.empty()) {
    screen_message(e.pending_messages);
    e.pending_messages.clear();
  }
  switch (opened) {
    case OpenResult::kOk:
      break;
    case OpenResult::kTooSmall:
      write_diagnostic("The tutor needs a terminal of at least 80 columns and 25 lines. " +
                       open_failure() + "\n");
      return false;
    case OpenResult::kUnknownType:
    case OpenResult::kFailed:
      // On the standard error stream, with the reason: standard output may be anything.
      write_diagnostic("Unable to load screen environment.\n" + open_failure() + "\n");
      return false;
  }
  e.open = true;
  e.too_small = false;
  core::Configuration& config = core::configuration();
  if (load_colours) {
    // Reset first, so that nothing of an earlier table is left when the file is loaded again.
    e.colours.reset();
    if (load_colour_file(e.colours, config.colour_file) == -1) {
      screen_message(kColourFileCorrupt);
      screen_message(kColourFileDefaultsUsed);
    }
  }
  if (load_keys) {
    if (load_key_file(e.keys, config.key_file) == -1) {
      screen_message(kKeyFileCorrupt);
      screen_message(kKeyFileDefaultsUsed);
    }
  }
  // The size is known only once the terminal is open, and draw_banner below sizes its windows from
  // this geometry. The hints likewise wait for the mouse test.
  e.geometry = compute_geometry(screen_lines(), screen_columns(), is_ansi_type());
  e.mouse_present = has_mouse();
  if (!e.mouse_present) screen_message("Mouse not installed.\n");
  e.hints = hint_lines(e.mouse_present);
  set_cursor(1);
  draw_banner();
  return true;
}

void close_screen() {
  ScreenEnvironment& e = env();
  discard_mouse_presses();
  // The windows go while curses is still running. Being empty afterwards, they also make
  // text_window give null and draw_banner build new ones at the next opening.
  for (Window& w : e.windows) w.reset();
  e.divider.reset();
  e.strip.reset();
  e.left_border.reset();
  e.bottom_border.reset();
  e.banner.reset();
  close_terminal();
  e.open = false;
}

}  // namespace

ScreenEnvironment& env() {
  static ScreenEnvironment e;
  return e;
}

Window* ScreenEnvironment::text_window(int n) {
  // Null is also the answer before the window has been made and after it was reset, so callers
  // test the result in split mode too.
  if (n == 1 && single_mode()) return nullptr;
  Window& w = windows[n == 0 ? 0 : 1];
  return w ? &w : nullptr;
}

void screen_message(std::string_view text) {
  // Asks the terminal itself and not e.open, which open_screen sets only after it has passed on
  // the pending messages.
  if (terminal_open()) {
    write_diagnostic(text);
  } else {
    io::print_router("werror", text);
  }
}

int translate(int raw) { return translate_key(env().keys, raw); }

std::string bad_terminal_message(std::string_view type) {
  return "Bad terminal type " + std::string(type) +
         "!\nThe terminal database has no entry for it. Use the type of your terminal, for "
         "example\n\"TERM=xterm-256color\" (\"TERM=tmux-256color\" inside tmux), or one of "
         "the PC types\n\"TERM=ibm-pc|ega-pc|bios-pc|c_ansi-pc|ansi-pc\".\n\n";
}

// Sets terminal_in_force, which open_screen reads, so it has to run before set_up_screen. TERM in
// the environment is rewritten only where the type in force differs from what was there.
bool set_up_terminal() {
  ScreenEnvironment& e = env();
  const char* value = std::getenv("TERM");
  if (value == nullptr) {
    e.fallback_terminal = "TERM=ibm-pc";
    e.terminal_in_force = e.fallback_terminal;
    put_term_env(e.terminal_in_force);
    return true;
  }
  std::string_view v = value;
  if (v == "ega-pc") {
    e.fallback_terminal = "TERM=ibm-pc";
    if (e.mode_change_allowed) {
      e.ega_mode = true;
      e.terminal_in_force = "TERM=ega-pc";
    } else {
      // The screen is not open yet, so the message waits in pending_messages for open_screen.
      e.pending_messages += "EGA not supported...using CGA environment.\n";
      e.terminal_in_force = "TERM=ibm-pc";
      put_term_env(e.terminal_in_force);
    }
    return true;
  }
  // The PC types, and every type the terminfo database describes.
  if (pc_terminfo(v) != nullptr || terminfo_knows(value)) {
    e.fallback_terminal = "TERM=" + std::string(v);
    e.terminal_in_force = e.fallback_terminal;
    return true;
  }
  write_diagnostic(bad_terminal_message(v));
  return false;
}

bool set_up_screen(bool load_colours, bool load_keys) {
  ScreenEnvironment& e = env();
  if (!open_screen(load_colours, load_keys)) return false;
  // On a terminal EGA mode is simply a tall one.
  e.ega_mode = screen_lines() >= kEgaLines;
  e.split = split_for_request(e.geometry.system_rows, e.text_lines());
  // No window has number -1, so the first set_active_window call is not taken for a repeat and
  // does paint the light bars.
  e.active_window = -1;
  return true;
}

void draw_banner() {
  ScreenEnvironment& e = env();
  int width = e.text_columns();
  // Windows that exist are kept at their old size; whoever changes the geometry must reset these
  // two first. With 21 text lines the bottom border lands on row 24, the last of 25.
  if (!e.banner) e.banner = Window(3, width + 4, 0, 0);
  if (!e.bottom_border) e.bottom_border = Window(1, width + 4, e.text_lines() + 3, 0);
  paint_cells(e.banner, banner_cells(width));
  for (const FrameText& t : banner_texts(width)) {
    e.banner.put_text(t.row, t.column, t.text, e.colour(t.colour_item));
  }
  paint_cells(e.bottom_border, bottom_border_cells(width));
  e.banner.refresh();
  e.bottom_border.refresh();
}

// Uses the rows already in e.split, so the split has to be chosen before the call.
void draw_split_frame() {
  ScreenEnvironment& e = env();
  e.split.mode = ScreenMode::kSplit;
  e.active_window = -1;
  make_border_windows();
  paint_strip(split_strip_rows(e.split.system_rows, e.text_lines()));
  if (e.divider) {
    e.divider.clear_to(e.colour(kMainBorderColour));
    e.divider.reset();
  }
  e.divider = Window(1, e.text_columns(), e.split.user_origin_row - 1, 1);
  for (int c = 0; c < e.text_columns(); ++c) e.divider.put(0, c, 205, e.colour(kMainBorderColour));
  make_text_window(0, e.split.system_rows, 3);
  make_text_window(1, e.split.user_rows, e.split.user_origin_row);
  // show_indicator takes its rows from here, so they are worked out again whenever the split
  // changes.
  e.indicators = indicator_rows(e.split);
  refresh_all_windows();
}

void draw_single_frame() {
  ScreenEnvironment& e = env();
  e.split.mode = ScreenMode::kSingle;
  e.split.system_rows = static_cast<int16_t>(e.text_lines());
  e.split.user_rows = 0;
  e.split.user_origin_row = -1;
  e.active_window = -1;
  // The user window is about to go; input left on it would find no window to stage last.
  e.current_input_window = 0;
  e.divider.reset();
  e.windows[1].reset();
  make_border_windows();
  paint_strip(single_strip_rows(e.text_lines()));
  make_text_window(0, e.text_lines(), 3);
  e.indicators = indicator_rows(e.split);
  refresh_all_windows();
}

void set_active_window(int n) {
  ScreenEnvironment& e = env();
  // Besides a closed screen and a repeat, this refuses the user window in single mode, where it
  // has no rows for a light bar.
  if (!e.open || n == e.active_window || (e.single_mode() && n == 1)) return;
  e.active_window = n;
  auto paint = [&](int window, int item) {
    RowRange r = light_bar_rows(window, e.split);
    for (int row = r.first; row <= r.last; ++row) e.strip.put(row, 1, ' ', e.colour(item));
  };
  paint(n, kActiveIndicatorColour);
  if (!e.single_mode()) paint(1 - n, kInactiveIndicatorColour);
  e.strip.stage();
  // Curses leaves the cursor where the window staged last has it, so the input window follows the
  // strip.
  if (Window* w = e.text_window(e.current_input_window)) w->stage();
  update_screen();
}

// which is 0 for the top end and anything else for the bottom. For example window 1, which 1 and
// at_limit true put a 'B' in the user window's bottom indicator row.
void show_indicator(int window, int which, bool at_limit) {
  ScreenEnvironment& e = env();
  if (!e.open || !e.strip) return;
  if (window == 1 && e.single_mode()) return;
  int row = window == 0 ? (which == 0 ? e.indicators.system_top : e.indicators.system_bottom)
                        : (which == 0 ? e.indicators.user_top : e.indicators.user_bottom);
  unsigned char glyph = at_limit ? (which == 0 ? 'T' : 'B') : (which == 0 ? 24 : 25);
  e.strip.put(row, 1, glyph, e.colour(at_limit ? kLimitFlagColour : kMoreFlagColour));
  e.strip.stage();
  if (Window* w = e.text_window(e.current_input_window)) w->stage();
  update_screen();
}

void tear_down_screen() {
  // A second call does nothing, since close_screen clears open.
  if (env().open) close_screen();
}

void stage_all_windows() {
  ScreenEnvironment& e = env();
  if (!e.open) return;
  for (Window* w : {&e.banner, &e.bottom_border, &e.left_border, &e.strip, &e.divider}) {
    // Windows that do not exist are passed over, as the divider is in single mode.
    if (*w) {
      w->touch();
      w->stage();
    }
  }
  for (int n = 0; n < 2; ++n) {
    // Left out here and staged after the others, so that the cursor ends up in it.
    if (n == e.current_input_window) continue;
    if (Window* w = e.text_window(n)) {
      w->touch();
      w->stage();
    }
  }
  if (Window* w = e.text_window(e.current_input_window)) {
    w->touch();
    w->stage();
  }
}

void refresh_all_windows() {
  if (!env().open) return;
  stage_all_windows();
  update_screen();
}

bool fit_geometry_to_terminal() {
  ScreenEnvironment& e = env();
  if (!e.open) return false;
  if (screen_lines() < kMinLines || screen_columns() < kMinColumns) {
    // Nothing sensible fits: say so until the terminal is large enough again.
    e.too_small = true;
    // The note covers the whole terminal, however small, and the windows beneath are kept for when
    // it grows again.
    Window note(screen_lines(), screen_columns(), 0, 0);
    note.clear_to(0x0700);
    note.put_text(0, 0, "Please enlarge the terminal to 80x25.", 0x0700);
    note.refresh();
    // Curses marked every window changed when it took the new size, and reading a key from
    // one would draw it over the note.
    for (int n = 0; n < 2; ++n) {
      if (Window* w = e.text_window(n)) w->untouch();
    }
    return false;
  }
  e.too_small = false;
  e.geometry = compute_geometry(screen_lines(), screen_columns(), is_ansi_type());
  e.ega_mode = screen_lines() >= kEgaLines;
  // draw_banner builds only windows that are missing, so both are dropped to be made at the new
  // size.
  e.banner.reset();
  e.bottom_border.reset();
  repaint_screen();
  return true;
}

}  // namespace dorva::screen
