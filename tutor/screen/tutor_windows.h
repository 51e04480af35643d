// The tutor's two text windows as the rest of the system sees them: their window records,
// the curses canvas each record draws on, the window reader (echo, backspace, command keys),
// the token input bound to the fact list, and the router "tutor" that serves the windows'
// logical names while the screen is up.
//
// Records exist from init-tutor to end-tutor (`create_window_records` /
// `free_window_records`); every function here does nothing harmful without them.
#pragma once

#include <string_view>

#include "tutor/screen/scroll_buffer.h"
#include "tutor/screen/token_assembly.h"

namespace dorva::screen {

// ---- records ------------------------------------------------------------------------------
void create_window_records(int system_rows, int user_rows, int columns);
void free_window_records();
// clear-buffer: a fresh record for window n, its curses window cleared, indicators "T"/"B".
void replace_window_record(int n);
WindowRecord* window_record(int n);
WindowCanvas& window_canvas(int n);

// ---- showing text -------------------------------------------------------------------------
// Both abandon the token the student has begun in that window first (erasing it).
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

// ---- reading ------------------------------------------------------------------------------
struct InputEvent;
// While the terminal is too small nothing can be shown, so keys and clicks are refused with a
// beep: true when `ev` is to be dropped. The quit key still goes through, so the student is
// never held in a screen they cannot see.
bool refused_while_too_small(const InputEvent& ev);
// Makes n the current input window and waits for a key (translated) or a mouse action.
int read_window_key(int n);
// The router's getc for window n: a typed character (echoed), a backspace code, the help
// key, or -1 (user window in single mode, or no screen).
int window_getc(int n);
void window_ungetc(int n, int c);

// ---- tokens -------------------------------------------------------------------------------
TokenInput& token_input();
// Asserts (S help-request) for the window.
void assert_help_request_fact(int window);

// ---- router -------------------------------------------------------------------------------
// Appends "tutor" (priority 50) unless it is already there.
void install_tutor_router();
void remove_tutor_router();
bool tutor_router_installed();
// The router's print operation, also used by format-print.
void tutor_print(const char* logical_name, const char* text);

// 0 for "system", 1 for anything else.
inline int window_number(std::string_view name) { return name == "system" ? 0 : 1; }

}  // namespace dorva::screen
