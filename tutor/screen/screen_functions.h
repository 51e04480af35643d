// The tutor's rule-language functions (the dv_ family): screen set-up and tear-down, the
// windows, token input, boxes and key reading, as the rule base calls them.
//
// All return their failure value (mostly 0.0) when called out of order: before init-tutor,
// before split-screen, or after end-tutor. None prints a message of its own.
#pragma once

#include "engine/core/symbol_table.h"

namespace dorva::screen {

// Exit status of a run whose screen could not be set up (unknown terminal type, a terminal
// smaller than 80 x 25, curses failing), recorded by init-tutor.
inline constexpr int kCannotStartStatus = 3;

double dv_init_tutor();
double dv_split_screen();
double dv_end_tutor();
double dv_scroll_end();
double dv_clear_buffer();
double dv_new_response();
double dv_reset_response_level();
double dv_get_token();
double dv_unget_token();
double dv_token_in_progressp();
double dv_stop_token_in_progress();
double dv_tutor_token_type();
double dv_pop_up_menu();
core::HashNode* dv_pop_text_entry();
double dv_format_print();
double dv_advance_cursor();
double dv_window_cursor_y();
double dv_window_cursor_x();
double dv_window_lines();
double dv_window_columns();
double dv_get_keystroke();
double dv_get_mode();
double dv_set_mode();
double dv_forbid_change_mode();
double dv_probe();
double dv_reset_hold_print();

// The screen is up (init-tutor ran and end-tutor did not).
bool tutor_initialised();

}  // namespace dorva::screen
