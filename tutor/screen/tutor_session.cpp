#include "tutor/screen/tutor_session.h"

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/configuration.h"
#include "engine/core/run_state.h"
#include "engine/text/router.h"
#include "tutor/screen/boxes.h"
#include "tutor/screen/commands.h"
#include "tutor/screen/input_loop.h"
#include "tutor/screen/screen_environment.h"
#include "tutor/screen/tutor_tokens.h"
#include "tutor/screen/tutor_windows.h"
#include "tutor/screen/window_reader.h"

namespace dorva::screen {

namespace {

bool g_started = false;
bool g_split = false;
bool g_router = false;

// "SAVE COLORS?" when the colours changed since they were last loaded or saved.
void offer_colour_save() {
  ScreenEnvironment& e = env();
  if (!e.open || !e.colours.changed()) return;
  const int choice = pop_up_menu(screen_lines() / 2 - 3, screen_columns() / 2 - 6, 12,
                                 "SAVE COLORS?", {"YES", "NO"}, 1);
  if (choice == 1) save_colour_file(e.colours, core::configuration().colour_file, false);
}

// ---- router -------------------------------------------------------------------------------

constexpr std::string_view kClaimedNames[] = {
    "system", "user",    "system-hold", "user-hold", "t",      "stdin",   "stdout",
    "wdorva", "wdialog", "wdisplay",    "werror",    "wtrace", "wagenda",
};

int router_query(const char* name) {
  std::string_view n = name ? name : "";
  for (std::string_view c : kClaimedNames) {
    if (n == c) return 1;
  }
  return 0;
}

int router_getc(const char* name) {
  honour_quit();
  const int c = window_getc(window_number(name ? name : ""), &token_input());
  honour_quit();
  return c;
}

int router_ungetc(int c, const char* name) {
  window_ungetc(window_number(name ? name : ""), c);
  return c;
}

// Error text is not shown while the screen is up, but the last of it is kept: when the
// program then ends on a fatal error (exit codes 2, 4, 5) it is the only explanation the
// student can get, so it is printed once the terminal is given back.
constexpr std::size_t kKeptErrorText = 2048;

std::string& kept_error_text() {
  static std::string text;
  return text;
}

void keep_error_text(std::string_view t) {
  std::string& kept = kept_error_text();
  kept.append(t);
  if (kept.size() > kKeptErrorText) kept.erase(0, kept.size() - kKeptErrorText);
}

void report_kept_errors_on_fatal_exit(int code) {
  if (code == 0 || code == 1 || kept_error_text().empty()) return;
  write_diagnostic(kept_error_text());
  kept_error_text().clear();
}

}  // namespace

// ---- session ------------------------------------------------------------------------------

bool start_session() {
  // A second call while the screen is up changes nothing (and adds no second router).
  if (g_started) return true;
  token_input().reset_levels();
  if (!set_up_terminal() || !set_up_screen(true, true)) {
    token_input().clear_all();
    return false;
  }
  hook_system_command(true);
  install_tutor_router();
  ScreenEnvironment& e = env();
  create_window_records(e.split.system_rows, e.split.user_rows, e.text_columns());
  clear_push_back();
  g_started = true;
  return true;
}

void end_session() {
  // Asked first, over the screen as it stands; a terminal that is gone cannot be asked.
  if (!terminal_lost()) offer_colour_save();
  remove_tutor_router();
  free_window_records();
  clear_push_back();
  token_input().clear_all();
  tear_down_screen();
  hook_system_command(false);
  g_started = false;
  g_split = false;
}

bool session_started() { return g_started; }
bool screen_split() { return g_split; }
void set_screen_split() { g_split = true; }

void quit_tutor() {
  // The quit is being carried out: the colour question is asked like any other (and the quit
  // key there ends it without saving).
  clear_quit_request();
  if (g_started) end_session();
  // No fatal error: the error text kept for one is no explanation of this end.
  kept_error_text().clear();
  // A failure the run recorded before (progress not saved, a lesson file missing) is what the
  // status must tell: the student quitting afterwards does not make it go away.
  const int recorded = core::exit_status();
  // A terminal that went away ends the run as its hang-up signal would have.
  const int quit_status = terminal_lost() ? 128 + SIGHUP : 1;
  io::exit_router(recorded != 0 ? recorded : quit_status);
}

void honour_quit() {
  if (quit_requested()) quit_tutor();
}

// ---- router -------------------------------------------------------------------------------

void tutor_print(const char* logical_name, const char* text) {
  std::string_view name = logical_name ? logical_name : "";
  std::string_view t = text ? text : "";
  if (name == "werror") {
    keep_error_text(t);
    return;
  }
  int window = 0;
  bool held = false;
  if (name == "user") {
    window = 1;
  } else if (name == "system-hold") {
    held = true;
  } else if (name == "user-hold") {
    window = 1;
    held = true;
  }
  if (window_absent(window)) return;
  abandon_token(window);
  if (held) {
    hold_print(window, t);
  } else {
    print_to_window(window, t);
  }
}

void install_tutor_router() {
  static const bool hooked = [] {
    io::add_exit_hook(report_kept_errors_on_fatal_exit);
    return true;
  }();
  (void)hooked;
  if (g_router) return;
  io::append_router("tutor", 50, router_query, tutor_print, router_getc, router_ungetc, nullptr);
  g_router = true;
}

void remove_tutor_router() {
  if (!g_router) return;
  io::delete_router("tutor");
  g_router = false;
}

bool tutor_router_installed() { return g_router; }

}  // namespace dorva::screen
