#include "tutor/screen/tutor_windows.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/fact.h"
#include "engine/inference/fact_list.h"
#include "io/text/router.h"
#include "tutor/screen/commands.h"
#include "tutor/screen/screen_environment.h"

namespace dorva::screen {

namespace {

// ---------------------------------------------------------------------------------------------
// The curses side of a window record

class CursesCanvas final : public WindowCanvas {
 public:
  explicit CursesCanvas(int n) : n_(n) {}

  void add_char(unsigned char c) override {
    if (Window* w = window()) w->put(c);
  }
  void new_line() override {
    Window* w = window();
    if (!w) return;
    if (w->cursor_y() >= w->rows() - 1) {
      w->scroll_up();
      w->move(w->rows() - 1, 0);
    } else {
      w->move(w->cursor_y() + 1, 0);
    }
  }
  void erase_left() override {
    Window* w = window();
    if (!w) return;
    int y = w->cursor_y(), x = w->cursor_x();
    if (x == 0) return;
    w->move(y, x - 1);
    w->put(' ');
    w->move(y, x - 1);
  }
  void clear() override {
    if (Window* w = window()) w->clear_to(env().colour(n_ == 0 ? 0 : 1));
  }
  void move_to(int row, int column) override {
    if (Window* w = window()) w->move(row, column < 0 ? 0 : column);
  }
  void clear_to_bottom() override {
    if (Window* w = window()) w->clear_to_bottom();
  }
  void show_indicator(int which, bool at_limit) override {
    screen::show_indicator(n_, which, at_limit);
  }
  void refresh() override {
    Window* w = window();
    if (!w) return;
    w->stage();
    if (Window* in = env().text_window(env().current_input_window)) in->stage();
    update_screen();
  }
  void beep() override { beep_terminal(); }

 private:
  Window* window() const { return env().open ? env().text_window(n_) : nullptr; }
  int n_;
};

struct WindowsState {
  std::array<std::unique_ptr<WindowRecord>, 2> records;
  std::array<CursesCanvas, 2> canvases{CursesCanvas(0), CursesCanvas(1)};
  std::array<std::vector<int>, 2> push_back;
  bool router = false;
};

WindowsState& ws() {
  static WindowsState s;
  return s;
}

int slot(int n) { return n == 0 ? 0 : 1; }

bool user_absent(int n) { return n != 0 && env().single_mode(); }

// ---------------------------------------------------------------------------------------------
// Response facts

const char* response_relation(int window) {
  return window == 0 ? "system-response" : "user-response";
}

class FactTokenHost final : public TokenHost {
 public:
  int read_char(int window) override { return window_getc(window); }
  BufferPosition last_position(int window) override {
    WindowRecord* r = window_record(window);
    return r ? r->last_position() : BufferPosition{};
  }
  int erase_back_to(int window, int line, int column) override {
    WindowRecord* r = window_record(window);
    if (!r || user_absent(window)) return ' ';
    return r->erase_back_to(line, column, window_canvas(window));
  }
  void beep() override { beep_terminal(); }
  FactHandle assert_token_fact(int window, int level, int number, std::string_view text) override {
    core::Fact* f = inference::create_fact(4);
    core::set_fact_field(f, 1, core::kWord, response_relation(window), 0);
    core::set_fact_field(f, 2, core::kNumber, nullptr, level);
    core::set_fact_field(f, 3, core::kNumber, nullptr, number);
    core::set_fact_field(f, 4, core::kString, std::string(text).c_str(), 0);
    core::Fact* asserted = inference::assert_fact(f);
    // The handle is the fact's id, not its address: the rules may retract a response fact
    // themselves, and its record is then reused by later facts.
    if (asserted == nullptr) return nullptr;
    return reinterpret_cast<FactHandle>(static_cast<std::intptr_t>(asserted->id) + 1);
  }
  void assert_remove_fact(int window, int level, int number, std::string_view text) override {
    core::Fact* f = inference::create_fact(5);
    core::set_fact_field(f, 1, core::kWord, response_relation(window), 0);
    core::set_fact_field(f, 2, core::kWord, "remove", 0);
    core::set_fact_field(f, 3, core::kNumber, nullptr, level);
    core::set_fact_field(f, 4, core::kNumber, nullptr, number);
    core::set_fact_field(f, 5, core::kString, std::string(text).c_str(), 0);
    inference::assert_fact(f);
  }
  void assert_help_request(int window) override {
    core::Fact* f = inference::create_fact(2);
    core::set_fact_field(f, 1, core::kWord, response_relation(window), 0);
    core::set_fact_field(f, 2, core::kWord, "help-request", 0);
    inference::assert_fact(f);
  }
  void retract_fact(FactHandle fact) override {
    const auto id = static_cast<long>(reinterpret_cast<std::intptr_t>(fact) - 1);
    if (core::Fact* live = inference::find_fact_by_id(id)) inference::retract_fact(live);
  }
};

// ---------------------------------------------------------------------------------------------
// Router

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

int router_getc(const char* name) { return window_getc(window_number(name ? name : "")); }

int router_ungetc(int c, const char* name) {
  window_ungetc(window_number(name ? name : ""), c);
  return c;
}

void abandon_token(int n) {
  if (token_input().token_in_progress(n)) token_input().stop_token_in_progress(n);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

void create_window_records(int system_rows, int user_rows, int columns) {
  WindowsState& s = ws();
  s.records[0] = std::make_unique<WindowRecord>(0, static_cast<int16_t>(system_rows),
                                                static_cast<int16_t>(columns));
  s.records[1] = std::make_unique<WindowRecord>(
      1, static_cast<int16_t>(user_rows < kMinimumWindowRows ? kMinimumWindowRows : user_rows),
      static_cast<int16_t>(columns));
  s.push_back[0].clear();
  s.push_back[1].clear();
}

void free_window_records() {
  WindowsState& s = ws();
  s.records[0].reset();
  s.records[1].reset();
  s.push_back[0].clear();
  s.push_back[1].clear();
}

void replace_window_record(int n) {
  WindowsState& s = ws();
  std::unique_ptr<WindowRecord>& r = s.records[static_cast<std::size_t>(slot(n))];
  if (!r) return;
  int16_t rows = r->rows();
  r = std::make_unique<WindowRecord>(static_cast<int16_t>(slot(n)), rows,
                                     static_cast<int16_t>(env().text_columns()));
  WindowCanvas& c = window_canvas(n);
  c.clear();
  c.show_indicator(0, true);
  c.show_indicator(1, true);
  c.refresh();
}

WindowRecord* window_record(int n) { return ws().records[static_cast<std::size_t>(slot(n))].get(); }

WindowCanvas& window_canvas(int n) { return ws().canvases[static_cast<std::size_t>(slot(n))]; }

// ---------------------------------------------------------------------------------------------
// Showing text

void print_to_window(int n, std::string_view text) {
  WindowRecord* r = window_record(n);
  if (!r || user_absent(n)) return;
  abandon_token(n);
  reset_hold_counters();
  r->print_to_window(text, window_canvas(n));
}

void hold_print(int n, std::string_view text) {
  WindowRecord* r = window_record(n);
  if (!r || user_absent(n)) return;
  abandon_token(n);
  r->hold_print(text, window_canvas(n));
}

void reset_hold_counters() {
  for (auto& r : ws().records) {
    if (r) r->reset_hold_counter();
  }
}

void refit_windows() {
  ScreenEnvironment& e = env();
  for (int n = 0; n < 2; ++n) {
    WindowRecord* r = window_record(n);
    if (!r) continue;
    if (n == 1 && e.single_mode()) continue;
    r->set_rows(n == 0 ? e.split.system_rows : e.split.user_rows);
    r->fit_view();
    redraw_window_text(n);
  }
}

void redraw_window_text(int n) {
  WindowRecord* r = window_record(n);
  if (!r || user_absent(n)) return;
  WindowCanvas& c = window_canvas(n);
  r->redraw_window(c);
  r->set_indicators(c);
  c.refresh();
}

namespace {
int target_window(int which) {
  if (which == 1) return 0;
  if (which == 2) return 1;
  return env().active_window < 0 ? 0 : env().active_window;
}

// The record of the window a scroll goes to (its number in n); null after a beep when that
// window is not on the screen.
WindowRecord* scroll_target(int which, int& n) {
  n = target_window(which);
  WindowRecord* r = window_record(n);
  if (!r || user_absent(n)) {
    beep_terminal();
    return nullptr;
  }
  return r;
}
}  // namespace

bool scroll_window(int which, bool up, bool page) {
  int n = 0;
  WindowRecord* r = scroll_target(which, n);
  return r && r->scroll_window(up, page, window_canvas(n));
}

bool scroll_to_limit(int which, bool to_top) {
  int n = 0;
  WindowRecord* r = scroll_target(which, n);
  return r && r->scroll_to_limit(to_top, window_canvas(n));
}

// ---------------------------------------------------------------------------------------------
// Reading

bool refused_while_too_small(const InputEvent& ev) {
  if (!env().too_small) return false;
  if (ev.kind == InputKind::kKey && translate(ev.code) == kKeyQuit) return false;
  if (ev.kind != InputKind::kKey && ev.kind != InputKind::kMouse) return false;
  beep_terminal();
  return true;
}

int read_window_key(int n) {
  ScreenEnvironment& e = env();
  for (;;) {
    Window* w = e.text_window(n);
    if (!w) return -1;
    e.current_input_window = n == 0 ? 0 : 1;
    w->refresh();
    InputEvent ev = read_input(*w, -1);
    if (refused_while_too_small(ev)) continue;
    switch (ev.kind) {
      case InputKind::kKey:
        return translate(ev.code);
      case InputKind::kMouse: {
        int action = mouse_action(ev.button, ev.row, ev.column);
        if (action == kIgnoredClick) continue;
        return action;
      }
      case InputKind::kResize:
        handle_resize();
        continue;
      case InputKind::kQuitSignal:
        act_on_quit_signal();
      case InputKind::kMotion:
      case InputKind::kNone:
        continue;
    }
  }
}

int window_getc(int n) {
  if (!env().open || user_absent(n)) return -1;
  reset_hold_counters();
  std::vector<int>& pushed = ws().push_back[static_cast<std::size_t>(slot(n))];
  if (!pushed.empty()) {
    int c = pushed.back();
    pushed.pop_back();
    return c;
  }
  for (;;) {
    WindowRecord* r = window_record(n);
    if (!r || !env().open) return -1;
    int code = read_window_key(n);
    if (code == -1 && !env().text_window(n)) return -1;
    if (code == kKeyEnter) code = ' ';
    if (code >= 32 && code <= 126) {
      if (token_input().input_buffer_full()) {
        beep_terminal();
        continue;
      }
      r->type_char(static_cast<unsigned char>(code), window_canvas(n));
      return code;
    }
    if (code == kKeyBackspace) {
      int b = r->type_backspace(window_canvas(n));
      if (b == 0) continue;
      return b;
    }
    if (code == kKeyHelp) return code;
    execute_command(code);
  }
}

void window_ungetc(int n, int c) { ws().push_back[static_cast<std::size_t>(slot(n))].push_back(c); }

// ---------------------------------------------------------------------------------------------
// Tokens

namespace {
FactTokenHost& token_host() {
  static FactTokenHost host;
  return host;
}
}  // namespace

TokenInput& token_input() {
  static TokenInput input(token_host());
  return input;
}

void assert_help_request_fact(int window) { token_host().assert_help_request(window); }

// ---------------------------------------------------------------------------------------------
// Router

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

void tutor_print(const char* logical_name, const char* text) {
  std::string_view name = logical_name ? logical_name : "";
  std::string_view t = text ? text : "";
  if (name == "werror") {
    keep_error_text(t);
    return;
  }
  if (name == "user") {
    print_to_window(1, t);
  } else if (name == "system-hold") {
    hold_print(0, t);
  } else if (name == "user-hold") {
    hold_print(1, t);
  } else {
    print_to_window(0, t);
  }
}

void install_tutor_router() {
  static const bool hooked = [] {
    io::add_exit_hook(report_kept_errors_on_fatal_exit);
    return true;
  }();
  (void)hooked;
  if (ws().router) return;
  io::append_router("tutor", 50, router_query, tutor_print, router_getc, router_ungetc, nullptr);
  ws().router = true;
}

void remove_tutor_router() {
  if (!ws().router) return;
  io::delete_router("tutor");
  ws().router = false;
}

bool tutor_router_installed() { return ws().router; }

}  // namespace dorva::screen
