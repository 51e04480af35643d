// The tutor's two text windows as the rest of the screen sees them: their window records, the
// curses canvas each record draws on, printing, scrolling, and the tutor's screen as the
// bottom view of the view stack (frame and both windows' text, redrawn and refitted to a new
// terminal size from the records).
//
// Records exist from init-tutor to end-tutor (`create_window_records` /
// `free_window_records`); the screen is on the view stack exactly as long. Every function
// here does nothing harmful without them.
#pragma once

#include <string_view>

#include "tutor/screen/scroll_buffer.h"

namespace dorva::screen {

// ---- records ------------------------------------------------------------------------------
void create_window_records(int system_rows, int user_rows, int columns);
void free_window_records();
// clear-buffer: a fresh record for window n, its curses window cleared, indicators "T"/"B".
void replace_window_record(int n);
WindowRecord* window_record(int n);
WindowCanvas& window_canvas(int n);
// The user window does not exist in single mode.
bool window_absent(int n);

// ---- showing text -------------------------------------------------------------------------
void print_to_window(int n, std::string_view text);
void hold_print(int n, std::string_view text);
void reset_hold_counters();
// After the rows changed (split-screen, resize, mode switch): new rows in both records, views
// fitted, redrawn and refreshed.
void refit_windows();
void redraw_window_text(int n);
// which: 0 the active window, 1 system, 2 user. False (after a beep) when nothing moved.
bool scroll_window(int which, bool up, bool page);
bool scroll_to_limit(int which, bool to_top);

// ---- the whole screen ---------------------------------------------------------------------
// The frame of the current split mode, its text windows refitted, and the window active
// before marked again (the system window in single mode).
void draw_frame_and_windows();

// 0 for "system", 1 for anything else.
inline int window_number(std::string_view name) { return name == "system" ? 0 : 1; }

}  // namespace dorva::screen
