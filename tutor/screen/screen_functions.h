// The tutor's rule-language functions (the dv_ family): screen set-up and tear-down, the
// windows, token input, boxes and key reading, as the rule base calls them. They are the top
// of the screen layer: they check their arguments and call the modules below, and nothing
// below calls them.
//
// The quit key (tutor_session's quit_tutor) is carried out by these functions: at once when it
// was pressed while a token or key was being read (get-token, get-keystroke, the router's
// getc), and by the next one that reads or shows a box, or by end-tutor, when it was pressed
// in a box the rules opened. The box then gives the rules its cancel answer first, so that
// what they do at once with it still happens: a problem just finished is saved before its
// "WOULD YOU LIKE TO CONTINUE?" is answered.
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
double dv_take_extra_closes();
double dv_get_mode();
double dv_set_mode();
double dv_forbid_change_mode();
double dv_probe();
double dv_reset_hold_print();

}  // namespace dorva::screen
