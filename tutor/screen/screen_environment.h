// The screen environment: terminal type, geometry, the fixed frame, the colour and key tables
// and the curses windows that the tutor's text windows, menus and commands draw in.
//
// One process-wide `ScreenEnvironment` exists. It is closed until `set_up_screen` and closed
// again after `tear_down_screen`; while open, `windows[0]` (system) and, in split mode,
// `windows[1]` (user) are the curses text windows. The text itself lives in the window records
// of tutor_windows; this module only draws frames, light bars and indicators, and knows
// nothing of what is drawn over them.
#pragma once

#include <array>
#include <string>

#include "tutor/screen/box_geometry.h"
#include "tutor/screen/colour_table.h"
#include "tutor/screen/key_table.h"
#include "tutor/screen/terminal.h"

namespace dorva::screen {

struct ScreenEnvironment {
  // Terminal settings.
  std::string terminal_in_force;  // "TERM=type"
  std::string fallback_terminal;
  bool ega_mode = false;
  bool mode_change_allowed = true;

  // Geometry and split.
  ScreenGeometry geometry;
  WindowSplit split;
  IndicatorRows indicators;
  int active_window = 0;  // -1 none yet
  // The split as last chosen (split-screen, the resize command, a mode switch) and what the
  // last terminal resize made of it: every resize scales the chosen split, so that the steps
  // of a drag do not wear it down by rounding one after the other.
  int chosen_system_rows = 0;
  int chosen_text_lines = 0;
  int resized_system_rows = -1;
  int resized_text_lines = -1;
  int current_input_window = 1;

  // Tables.
  ColourTable colours;
  KeyTable keys = default_key_table();
  HintLines hints;
  bool mouse_present = false;
  bool open = false;
  bool too_small = false;  // resized below 80x25 while running
  // Messages of the terminal selection, shown once the screen is given back (or at once when
  // it cannot be opened), so that they are neither lost nor drawn over the screen.
  std::string pending_messages;

  // Curses windows.
  Window banner;
  Window bottom_border;
  Window left_border;
  Window strip;
  Window divider;
  std::array<Window, 2> windows;

  AttrWord colour(int item) const { return colours.words[static_cast<std::size_t>(item)]; }
  int text_lines() const { return geometry.text_lines; }
  int text_columns() const { return geometry.text_columns; }
  bool single_mode() const { return split.mode == ScreenMode::kSingle; }
  // The curses window of a window number, or null (user window in single mode).
  Window* text_window(int n);
};

ScreenEnvironment& env();

// Chooses the terminal type from TERM; false for an unknown type, after the message (on the
// standard error stream: what the type is not, and what to set instead).
bool set_up_terminal();
// That message for `type`.
std::string bad_terminal_message(std::string_view type);
// Opens the screen and draws the banner; false if it cannot be opened (message given).
bool set_up_screen(bool load_colours, bool load_keys);
void draw_banner();
// Both recreate the text windows, cleared: their text is drawn by the window records.
void draw_split_frame();
void draw_single_frame();
void set_active_window(int n);
void show_indicator(int window, int which, bool at_limit);
// Deletes every window of the screen and gives the terminal back.
void tear_down_screen();
int translate(int raw);

// Touches and stages every window, ending with the current input window; refresh_all_windows
// then updates the terminal.
void stage_all_windows();
void refresh_all_windows();
// After the terminal changed size: false while it is too small to show the screen (a request
// to enlarge it is shown instead, and the text windows are kept from drawing over it);
// otherwise the geometry is the new size's, the screen is to be drawn again from the banner.
bool fit_geometry_to_terminal();

// A message for "werror" that must not disturb the screen: held back while it is open.
void screen_message(std::string_view text);

}  // namespace dorva::screen
