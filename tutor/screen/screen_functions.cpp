// The rule-language functions this layer registers. A row: name, C name, letter, function.
#include "tutor/screen/screen_functions.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/function_registry.h"
#include "engine/core/regular_file.h"
#include "engine/core/run_state.h"
#include "engine/core/utilities.h"
#include "tutor/screen/answer_run.h"
#include "tutor/screen/boxes.h"
#include "tutor/screen/commands.h"
#include "tutor/screen/language_help.h"
#include "tutor/screen/screen_environment.h"
#include "tutor/screen/tutor_session.h"
#include "tutor/screen/tutor_tokens.h"
#include "tutor/screen/tutor_windows.h"
#include "tutor/screen/window_reader.h"

namespace dorva::screen {

namespace {

// ---- argument helpers -----------------------------------------------------------------------

std::string_view text_arg(int n) {
  // A null string becomes an empty one, because a string_view must not be built from null.
  const char* s = core::rstring(n);
  return s ? s : "";
}

// Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
int int_arg(int n) { return static_cast<int>(std::trunc(core::rfloat(n))); }

// A window argument: "system" is the system window, anything else the user window.
int window_arg(int n) { return window_number(text_arg(n)); }
// The reverse test of scroll-end, clear-buffer and get-keystroke: "user" is the user window.
int user_window_arg(int n) { return text_arg(n) == "user" ? 1 : 0; }

bool user_missing(int window) { return window_absent(window); }

// Lets a function tell an optional number from the text that may stand in its place. An argument
// that cannot be read counts as not a number.
bool is_number_arg(int n) {
  core::Value v{};
  if (!core::runknown(n, &v)) return false;
  return v.type == core::kNumber;
}

void append_field(std::string& out, int type, const char* text, double number) {
  if (type == core::kNumber) {
    out += core::format_number(number);
  } else if (text) {
    std::string_view t = text;
    // Only the word crlf turns into a newline; a quoted string "crlf" is copied as it is. Null
    // text adds nothing.
    if (type == core::kWord && t == "crlf") {
      out += '\n';
    } else {
      out += t;
    }
  }
}

// The text of arguments first .. num_args(): multi-field values field by field, the word crlf
// as a newline, numbers in their printed form.
std::string concatenate_args(int first) {
  std::string out;
  out.reserve(256);
  for (int n = first; n <= core::num_args(); ++n) {
    core::Value v{};
    // An argument that cannot be read is skipped and the rest still joined. For example "Lesson ",
    // 3 and the word crlf give "Lesson 3" and a newline.
    if (!core::runknown(n, &v)) continue;
    if (v.type == core::kMultiField) {
      // Fields of a multi-field value are counted from 1.
      for (int i = 1; i <= core::get_mf_length(&v); ++i) {
        append_field(out, core::get_mf_type(&v, i), core::get_mf_text(&v, i),
                     core::get_mf_number(&v, i));
      }
    } else if (v.type == core::kNumber) {
      append_field(out, v.type, nullptr, v.value.number);
    } else if (v.type == core::kString || v.type == core::kWord) {
      append_field(out, v.type, core::symbol_text(v.value.symbol), 0);
    }
  }
  return out;
}

// Unlike concatenate_args it takes a single argument, leaves the word crlf as it stands and gives
// an empty text for a multi-field value.
std::string text_of_arg(int n) {
  core::Value v{};
  if (!core::runknown(n, &v)) return {};
  if (v.type == core::kNumber) return core::format_number(v.value.number);
  if (v.type == core::kString || v.type == core::kWord) return core::symbol_text(v.value.symbol);
  return {};
}

}  // namespace

// ---- set-up and tear-down -------------------------------------------------------------------

double dv_init_tutor() {
  if (start_session()) return 1.0;
  // The cause has been said on "werror": a run that cannot start ends with a status that says so.
  core::set_exit_status(kCannotStartStatus);
  return 0.0;
}

// The split is set before the frame is drawn from it. set_screen_split comes last, once the
// windows are there, because the functions that test screen_split() refuse to work until then.
double dv_split_screen() {
  if (!session_started() || core::num_args() != 1) return 0.0;
  ScreenEnvironment& e = env();
  e.split = split_for_request(int_arg(1), e.text_lines());
  draw_frame_and_windows();
  set_screen_split();
  return 1.0;
}

double dv_end_tutor() {
  if (!session_started() || !screen_split()) return 0.0;
  // A quit already asked for is acted on before the session is taken down.
  honour_quit();
  end_session();
  // The quit key in the colour question.
  honour_quit();
  return 1.0;
}

// ---- windows --------------------------------------------------------------------------------

double dv_scroll_end() {
  if (!screen_split() || core::num_args() != 1) return 0.0;
  int n = user_window_arg(1);
  if (user_missing(n)) return 0.0;
  WindowRecord* r = window_record(n);
  if (!r) return 0.0;
  // view_to_end tells whether a redraw is needed; when it is not, the call still succeeds with 1.
  if (r->view_to_end()) redraw_window_text(n);
  return 1.0;
}

double dv_clear_buffer() {
  if (!screen_split() || core::num_args() != 1) return 0.0;
  int n = user_window_arg(1);
  if (user_missing(n)) return 0.0;
  // The window's record and its token input are cleared together, so that no input is left from
  // text the window no longer holds.
  replace_window_record(n);
  token_input().clear_buffer(n);
  return 1.0;
}

double dv_advance_cursor() {
  if (!screen_split() || core::num_args() != 3) return 0.0;
  int n = window_arg(1);
  int lines = int_arg(2);
  int columns = int_arg(3);
  // Negative counts are refused here because the casts below would turn them into enormous string
  // lengths.
  if (lines < 0 || columns < 0 || user_missing(n)) return 0.0;
  WindowRecord* r = window_record(n);
  if (!r) return 0.0;
  // A token still being typed is stopped, and the view brought to the end, before the cursor moves
  // on from there.
  if (token_input().token_in_progress(n)) token_input().stop_token_in_progress(n);
  if (r->view_to_end()) redraw_window_text(n);
  std::string text(static_cast<std::size_t>(lines), '\n');
  text.append(static_cast<std::size_t>(columns), ' ');
  r->store_direct(text, window_canvas(n));
  return 1.0;
}

double dv_window_cursor_y() {
  if (!screen_split() || core::num_args() != 1) return 0.0;
  WindowRecord* r = window_record(window_arg(1));
  // last() counts from 0 and the rules from 1, which leaves 0 free to mean that there is no such
  // window.
  return r ? r->last() + 1 : 0.0;
}

double dv_window_cursor_x() {
  if (!screen_split() || core::num_args() != 1) return 0.0;
  WindowRecord* r = window_record(window_arg(1));
  // The cursor stands after the characters in use: 12 used on the last line give column 13.
  return r ? r->line(r->last()).used + 1 : 0.0;
}

double dv_window_lines() {
  // A wrong call gives -1, since 0 is a real answer here: the user window in single mode.
  if (!screen_split() || core::num_args() != 1) return -1.0;
  ScreenEnvironment& e = env();
  if (window_arg(1) == 0) return e.split.system_rows;
  return e.single_mode() ? 0.0 : e.split.user_rows;
}

double dv_window_columns() { return screen_split() ? env().text_columns() : 0.0; }

double dv_reset_hold_print() {
  if (core::num_args() != 1) return 0.0;
  // Only "system-hold" means the system window; any other name resets the user window's counter.
  // There is no test of the split, so the null test below covers a call made too early.
  WindowRecord* r = window_record(text_arg(1) == "system-hold" ? 0 : 1);
  if (!r) return 0.0;
  r->reset_hold_counter();
  return 1.0;
}

// ---- tokens ---------------------------------------------------------------------------------

double dv_new_response() {
  if (!screen_split() || core::num_args() != 1) return 0.0;
  int n = window_arg(1);
  // The typed count is reset only if the window has a record, the token state in either case.
  if (WindowRecord* r = window_record(n)) r->reset_typed_count();
  token_input().new_response(n);
  return 1.0;
}

double dv_reset_response_level() {
  if (!screen_split() || core::num_args() != 2) return 0.0;
  token_input().reset_response_level(window_arg(1), int_arg(2));
  return 1.0;
}

double dv_get_token() {
  if (!screen_split() || core::num_args() != 1) return 0.0;
  int n = window_arg(1);
  if (user_missing(n)) return 0.0;
  honour_quit();
  // The result is kept in a variable so that a quit asked for during the read is acted on before
  // the rules see the token.
  const double read = token_input().get_token(n);
  honour_quit();
  return read;
}

double dv_unget_token() {
  if (!screen_split() || core::num_args() != 2) return 0.0;
  return token_input().unget_token(window_arg(1), int_arg(2)) ? 1.0 : 0.0;
}

double dv_token_in_progressp() {
  // A wrong call gives -1, to set it apart from 0, no token in progress.
  if (!screen_split() || core::num_args() != 1) return -1.0;
  return token_input().token_in_progress(window_arg(1)) ? 1.0 : 0.0;
}

double dv_stop_token_in_progress() {
  if (!screen_split() || core::num_args() != 1) return 0.0;
  token_input().stop_token_in_progress(window_arg(1));
  return 1.0;
}

double dv_tutor_token_type() {
  if (!screen_split() || core::num_args() != 1) return 0.0;
  return tutor_token_type(text_of_arg(1));
}

// ---- boxes ----------------------------------------------------------------------------------

double dv_pop_up_menu() {
  if (!session_started() || core::num_args() < 4) return 0.0;
  int row = int_arg(1);
  int column = int_arg(2);
  std::string title = text_of_arg(3);
  int first_item = 4;
  int default_item = 1;
  // The default item is optional and known by its type: row, column, title, 2, "A", "B" opens on
  // B. So a first item that is itself a number needs a default before it, or it would be taken for
  // one.
  if (is_number_arg(4)) {
    default_item = int_arg(4);
    first_item = 5;
  }
  std::vector<std::string> items;
  for (int n = first_item; n <= core::num_args(); ++n) items.push_back(text_of_arg(n));
  // Four arguments with a number as the fourth leave nothing to choose from.
  if (items.empty()) return 0.0;
  // The menu is made wide enough for its longest item or its title, whichever is longer.
  int width = static_cast<int>(title.size());
  for (const std::string& i : items) width = std::max(width, static_cast<int>(i.size()));
  honour_quit();
  return pop_up_menu(row, column, width, title, items, default_item);
}

core::HashNode* dv_pop_text_entry() {
  // The function is registered as returning a symbol, so failure is the symbol ERROR and not a
  // number.
  if (!screen_split() || core::num_args() < 3) return core::add_symbol("ERROR");
  int row = int_arg(1);
  int column = int_arg(2);
  int max_length = 0;
  int first = 3;
  // A number in third place is the longest answer allowed and the prompt starts after it; without
  // one max_length stays 0.
  if (is_number_arg(3)) {
    max_length = int_arg(3);
    first = 4;
  }
  std::string prompt = concatenate_args(first);
  honour_quit();
  // F1 or ALT-H in the box: the help, as at every other place, and the box again after it (the
  // rules take the empty answer for nothing typed).
  bool help = false;
  const std::string typed = text_entry(row, column, max_length, "ERROR", prompt, &help);
  if (help) assert_help_request_fact(0);
  return core::add_symbol(typed);
}

double dv_format_print() {
  const int count = core::num_args();
  if (!screen_split() || count < 3) return 0.0;
  // The arguments are beep, an optional justification from 0 to 2, a name and then the text. So 1,
  // 2, "message", "Done" gives a box with a beep and justification 2, while 1, "message", "Done"
  // keeps justification 0.
  bool beep = core::rfloat(1) != 0.0;
  int justification = 0;
  int name_arg = 2;
  if (is_number_arg(2)) {
    // With the justification given, three arguments would leave no text to print.
    if (count < 4) return 0.0;
    justification = int_arg(2);
    name_arg = 3;
    if (justification < 0 || justification > 2) return 0.0;
  }
  std::string name = text_of_arg(name_arg);
  std::string text = concatenate_args(name_arg + 1);
  // The name message opens a box; any other name is passed to tutor_print as the place to print
  // to, and beep and justification then have no effect.
  if (name == "message") {
    honour_quit();
    message_box(text, justification, beep);
  } else {
    tutor_print(name.c_str(), text.c_str());
  }
  return 1.0;
}

// ---- keys and modes -------------------------------------------------------------------------

double dv_get_keystroke() {
  const int count = core::num_args();
  if (count < 1) return -1.0;
  int n = user_window_arg(1);
  ScreenEnvironment& e = env();
  if (!e.open || user_missing(n)) return -1.0;
  // One flag for each key code, indexed by the code itself. With only the window given every code
  // is accepted, otherwise just those listed.
  std::array<bool, 368> accepted{};
  if (count == 1) {
    accepted.fill(true);
  } else {
    for (int i = 2; i <= count; ++i) {
      int code = int_arg(i);
      // The range test protects the index below: 362 is the highest code a rule may ask for and
      // lies inside the table. Codes 360 to 362 are refused when no mouse is present. One bad code
      // fails the whole call before any key is read.
      if (code < 0 || code > 362) return -1.0;
      if (code >= 360 && !e.mouse_present) return -1.0;
      accepted[static_cast<std::size_t>(code)] = true;
    }
  }
  honour_quit();
  const int code = get_keystroke(n, accepted);
  honour_quit();
  // The help key is both recorded as a fact for this window and returned as the code, so the rules
  // can react to either.
  if (code == kKeystrokeHelp) assert_help_request_fact(n);
  return code;
}

// (take-extra-closes user): the ")" keys typed ahead after the answer's end (see
// take_typed_ahead_closes), told as one too many when there are any; their number.
double dv_take_extra_closes() {
  if (core::num_args() != 1) return 0.0;
  const int n = user_window_arg(1);
  if (!env().open || user_missing(n)) return 0.0;
  honour_quit();
  // The window is tested against the open screen and not the split, as in get-keystroke. The count
  // is returned even when it is 0, and only a count above 0 brings the message.
  const int count = take_typed_ahead_closes(n);
  honour_quit();
  if (count > 0) {
    tell_extra_close();
    honour_quit();
  }
  return count;
}

double dv_get_mode() { return env().ega_mode ? 1.0 : 0.0; }

double dv_set_mode() {
  if (!screen_split() || core::num_args() != 1) return 0.0;
  honour_quit();
  // Only the exact text "ega" asks for EGA mode; any other argument asks for the ordinary one.
  return switch_display_mode(text_arg(1) == "ega", true) ? 1.0 : 0.0;
}

double dv_forbid_change_mode() {
  if (core::num_args() != 1) return 0.0;
  // A positive argument forbids the change, 0 or less allows it. set_up_terminal reads this flag
  // when TERM is ega-pc, so it bears on that choice only if set beforehand.
  env().mode_change_allowed = core::rfloat(1) <= 0.0;
  return 1.0;
}

double dv_probe() {
  if (core::num_args() != 1) return 0.0;
  const char* name = core::rstring(1);
  if (!name) return 0.0;
  // Only a regular file counts, and a pipe planted under the name is not waited on.
  std::FILE* f = core::open_regular_file(name, "r");
  if (!f) return 0.0;
  // Being able to open the file is the whole test; nothing is read from it.
  std::fclose(f);
  return 1.0;
}

using core::fn_f;
using core::fn_s;

// The letter must agree with the wrapper and with what the function returns: 'f' and fn_f for a
// double, 's' and fn_s for a symbol. The first name is the one rules call, so changing it breaks
// the rules that use it.
core::FunctionEntry kScreenFunctions[] = {
    {"init-tutor", "dv_init_tutor", 'f', fn_f(dv_init_tutor), nullptr},
    {"split-screen", "dv_split_screen", 'f', fn_f(dv_split_screen), nullptr},
    {"end-tutor", "dv_end_tutor", 'f', fn_f(dv_end_tutor), nullptr},
    {"scroll-end", "dv_scroll_end", 'f', fn_f(dv_scroll_end), nullptr},
    {"clear-buffer", "dv_clear_buffer", 'f', fn_f(dv_clear_buffer), nullptr},
    {"new-response", "dv_new_response", 'f', fn_f(dv_new_response), nullptr},
    {"reset-response-level", "dv_reset_response_level", 'f', fn_f(dv_reset_response_level),
     nullptr},
    {"get-token", "dv_get_token", 'f', fn_f(dv_get_token), nullptr},
    {"unget-token", "dv_unget_token", 'f', fn_f(dv_unget_token), nullptr},
    {"token-in-progressp", "dv_token_in_progressp", 'f', fn_f(dv_token_in_progressp), nullptr},
    {"stop-token-in-progress", "dv_stop_token_in_progress", 'f', fn_f(dv_stop_token_in_progress),
     nullptr},
    {"tutor-token-type", "dv_tutor_token_type", 'f', fn_f(dv_tutor_token_type), nullptr},
    {"pop-up", "dv_pop_up_menu", 'f', fn_f(dv_pop_up_menu), nullptr},
    {"pop-text-entry", "dv_pop_text_entry", 's', fn_s(dv_pop_text_entry), nullptr},
    {"format-print", "dv_format_print", 'f', fn_f(dv_format_print), nullptr},
    {"advance-cursor", "dv_advance_cursor", 'f', fn_f(dv_advance_cursor), nullptr},
    {"window-cursor-y", "dv_window_cursor_y", 'f', fn_f(dv_window_cursor_y), nullptr},
    {"window-cursor-x", "dv_window_cursor_x", 'f', fn_f(dv_window_cursor_x), nullptr},
    {"window-lines", "dv_window_lines", 'f', fn_f(dv_window_lines), nullptr},
    {"window-columns", "dv_window_columns", 'f', fn_f(dv_window_columns), nullptr},
    {"get-keystroke", "dv_get_keystroke", 'f', fn_f(dv_get_keystroke), nullptr},
    {"take-extra-closes", "dv_take_extra_closes", 'f', fn_f(dv_take_extra_closes), nullptr},
    {"get-mode", "dv_get_mode", 'f', fn_f(dv_get_mode), nullptr},
    {"set-mode", "dv_set_mode", 'f', fn_f(dv_set_mode), nullptr},
    {"forbid-change-mode", "dv_forbid_change_mode", 'f', fn_f(dv_forbid_change_mode), nullptr},
    {"probe", "dv_probe", 'f', fn_f(dv_probe), nullptr},
    {"run-answer", "dv_run_answer", 'f', fn_f(dv_run_answer), nullptr},
    {"language-help", "dv_language_help", 'f', fn_f(dv_language_help), nullptr},
    {"reset-hold-print", "dv_reset_hold_print", 'f', fn_f(dv_reset_hold_print), nullptr},
};
// A const at namespace scope is private to its source file unless declared extern, which lets
// other files link to it. The size comes from the table, so a new row is counted without a change
// here.
extern const int kScreenFunctionCount = static_cast<int>(std::size(kScreenFunctions));

}  // namespace dorva::screen
