#include "tutor/screen/tutor_windows.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "tutor/screen/screen_environment.h"
#include "tutor/screen/view_stack.h"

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

// The tutor's screen, the bottom of the view stack.
class TutorScreen final : public View {
 public:
  void show() override { stage_all_windows(); }
  void redraw() override;
  bool resize() override;
};

struct WindowsState {
  std::array<std::unique_ptr<WindowRecord>, 2> records;
  std::array<CursesCanvas, 2> canvases{CursesCanvas(0), CursesCanvas(1)};
  TutorScreen screen;
  std::optional<OnScreen> on_screen;
};

WindowsState& ws() {
  static WindowsState s;
  return s;
}

int slot(int n) { return n == 0 ? 0 : 1; }

// Banner, frame of the current mode, active marker and both windows' text.
void TutorScreen::redraw() {
  ScreenEnvironment& e = env();
  if (!e.open) return;
  e.banner.reset();
  e.bottom_border.reset();
  draw_banner();
  draw_frame_and_windows();
  stage_all_windows();
}

// The terminal changed size: everything is rebuilt at the new size, the views refitted and
// nothing lost.
bool TutorScreen::resize() {
  ScreenEnvironment& e = env();
  if (!e.open) return false;
  // A split that is not what the last resize left was chosen since: it is the one to keep.
  if (e.split.system_rows != e.resized_system_rows || e.text_lines() != e.resized_text_lines) {
    e.chosen_system_rows = e.split.system_rows;
    e.chosen_text_lines = e.text_lines();
  }
  if (!fit_geometry_to_terminal()) return false;
  // Every resize scales the split as it was chosen, so that the steps of a drag do not wear it
  // down by rounding one after the other; back at the height it was chosen for it is that
  // split again (scaling by the single-precision ratio can come out one row short).
  const ScreenMode mode = e.split.mode;
  if (mode == ScreenMode::kSplit && e.chosen_text_lines == e.text_lines()) {
    e.split = split_for_request(e.chosen_system_rows, e.chosen_text_lines);
  } else {
    e.split =
        split_for_mode_switch(e.chosen_system_rows, e.chosen_text_lines, e.text_lines(), mode);
  }
  for (auto& r : ws().records) {
    if (r) r->set_columns(static_cast<int16_t>(e.text_columns()));
  }
  draw_banner();
  draw_frame_and_windows();
  stage_all_windows();
  e.resized_system_rows = e.split.system_rows;
  e.resized_text_lines = e.text_lines();
  return true;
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
  if (!s.on_screen) s.on_screen.emplace(s.screen);
}

void free_window_records() {
  WindowsState& s = ws();
  s.on_screen.reset();
  s.records[0].reset();
  s.records[1].reset();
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

bool window_absent(int n) { return n != 0 && env().single_mode(); }

// ---------------------------------------------------------------------------------------------
// Showing text

void print_to_window(int n, std::string_view text) {
  WindowRecord* r = window_record(n);
  if (!r || window_absent(n)) return;
  reset_hold_counters();
  r->print_to_window(text, window_canvas(n));
}

void hold_print(int n, std::string_view text) {
  WindowRecord* r = window_record(n);
  if (!r || window_absent(n)) return;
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

void draw_frame_and_windows() {
  ScreenEnvironment& e = env();
  // Drawing a frame clears the active marker: the window active before gets it back.
  const int active = e.active_window;
  if (e.single_mode()) {
    draw_single_frame();
    set_active_window(0);
  } else {
    draw_split_frame();
    set_active_window(active < 0 ? 0 : active);
  }
  refit_windows();
}

void redraw_window_text(int n) {
  WindowRecord* r = window_record(n);
  if (!r || window_absent(n)) return;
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
  if (!r || window_absent(n)) {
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

}  // namespace dorva::screen
