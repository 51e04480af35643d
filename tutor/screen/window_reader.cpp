#include "tutor/screen/window_reader.h"

#include <string_view>
#include <vector>

#include "tutor/screen/boxes.h"
#include "tutor/screen/commands.h"
#include "tutor/screen/input_loop.h"
#include "tutor/screen/key_table.h"
#include "tutor/screen/screen_environment.h"
#include "tutor/screen/token_assembly.h"
#include "tutor/screen/tutor_windows.h"

namespace dorva::screen {

namespace {

std::array<std::vector<int>, 2>& push_back_lists() {
  static std::array<std::vector<int>, 2> lists;
  return lists;
}

// Makes window n the current input window, with the hardware cursor in it.
Window* bring_forward(int n) {
  ScreenEnvironment& e = env();
  Window* w = e.text_window(n);
  if (w == nullptr) return nullptr;
  e.current_input_window = n == 0 ? 0 : 1;
  w->refresh();
  return w;
}

// What both readers share: the window they read, command keys and clicks carried out at
// once, and the help key answered with `help_result`.
class Reader : public Modal {
 public:
  Window* input_window() override { return bring_forward(n_); }
  int result() const { return result_; }

 protected:
  Reader(int n, int help_result, const TokenInput* tokens)
      : n_(n), tokens_(tokens), help_result_(help_result) {}

  Next act(int code) {
    if (code == kKeyHelp) return deliver(help_result_);
    execute_command(code, tokens_);
    return Next::kStay;
  }
  Next act_on(const InputEvent& press) {
    const int action = mouse_action(press.button, press.row, press.column);
    return action == kIgnoredClick ? Next::kStay : act(action);
  }
  Next deliver(int c) {
    result_ = c;
    return Next::kDone;
  }

  const int n_;
  const TokenInput* const tokens_;

 private:
  const int help_result_;
  int result_ = -1;
};

// The window reader: one character, backspace code or the help key for the router.
class WindowReader final : public Reader {
 public:
  WindowReader(int n, WindowRecord& record, const TokenInput* tokens)
      : Reader(n, kKeyHelp, tokens), record_(record) {}

  Next on_key(KeyPress key) override {
    int code = key.code;
    // Inside a string ENTER would only be a blank: the student means to end something, so he
    // is told how strings end instead.
    if (code == kKeyEnter && tokens_ && tokens_->reading_window() == n_ && tokens_->in_string()) {
      message_box(" A string stays on one line: ENTER does not end it.\n Close the string with \" first.", 0, true);
      return Next::kStay;
    }
    if (code == kKeyEnter) code = ' ';
    // Where the tutor has just ended the token and the line (after ")", a closing quote or
    // "=>"), the blank or ENTER that ends a line adds nothing: it would only indent.
    if (code == ' ' && record_.at_tutor_break()) return Next::kStay;
    if (code >= 32 && code <= 126) {
      if (tokens_ && tokens_->input_buffer_full()) {
        beep_terminal();
        return Next::kStay;
      }
      record_.type_char(static_cast<unsigned char>(code), window_canvas(n_));
      return deliver(code);
    }
    if (code == kKeyBackspace) {
      const int b = record_.type_backspace(window_canvas(n_));
      return b == 0 ? Next::kStay : deliver(b);
    }
    return act(code);
  }
  Next on_press(const InputEvent& press) override { return act_on(press); }

 private:
  WindowRecord& record_;
};

// get-keystroke: raw codes asked for are returned as they are.
class KeystrokeReader final : public Reader {
 public:
  KeystrokeReader(int n, const std::array<bool, 368>& accepted)
      : Reader(n, kKeystrokeHelp, nullptr), accepted_(accepted) {}

  bool takes_raw(int raw) const override { return accepted(asked_code(raw)); }

  Next on_key(KeyPress key) override {
    const int code = asked_code(key.raw);
    if (code == 13 && accepted(code) && showed_rest_of_held_text()) return Next::kStay;
    if (accepted(code)) return deliver(code);
    if (code >= 32 && code <= 126) return Next::kStay;
    // No token is being read: the information key says what this wait is for instead.
    if (key.code == kKeyInformation) {
      message_box(waiting_text(), 1, false);
      return Next::kStay;
    }
    return act(key.code);
  }
  Next on_press(const InputEvent& press) override {
    const int code = press.button == 1 ? kRawMouseRight : kRawMouseLeft;
    return accepted(code) ? deliver(code) : act_on(press);
  }

 private:
  // Enter is 13; a caller that asks for the newline (10) and not for 13 gets 10, the code the
  // window reader gives Enter. (The tutor's rules wait for Enter by its raw code 13.)
  int asked_code(int raw) const {
    if (raw == 13 && !accepted(13) && accepted(10)) return 10;
    return raw;
  }
  // A held text longer than the window shows its first window of lines, the arrow at the
  // bottom saying there is more. Before the answer window opens, the first ENTER shows the rest
  // (and the text's closing line, which says ENTER again), instead of leaving it unread.
  bool showed_rest_of_held_text() const {
    if (n_ != 0 || !env().single_mode()) return false;
    WindowRecord* r = window_record(0);
    if (r == nullptr) return false;
    bool hidden = false;
    for (int k = r->bottom() + 1; k <= r->last(); ++k) hidden = hidden || r->line(k).used > 1;
    if (!hidden) return false;
    if (r->view_to_end()) redraw_window_text(0);
    return true;
  }
  bool accepted(int code) const {
    return code >= 0 && code < static_cast<int>(accepted_.size()) &&
           accepted_[static_cast<std::size_t>(code)];
  }
  // Before the answer window is open, ENTER is what leads to it.
  std::string_view waiting_text() const {
    if (!accepted(13)) return "\n   The tutor is waiting for a key.   \n";
    if (env().single_mode()) {
      return "\n   The tutor is waiting for ENTER.   \n"
             "   ENTER goes on; after the problem's texts it opens   \n"
             "   the lower window, where you type the answer.   \n";
    }
    return "\n   The tutor is waiting for ENTER to go on.   \n";
  }

  const std::array<bool, 368>& accepted_;
};

// Reads what is already typed, never waiting: the ")" keys at its head.
class TypedAheadCloses final : public Modal {
 public:
  explicit TypedAheadCloses(int n) : n_(n) {}
  Window* input_window() override { return bring_forward(n_); }
  int idle_ms() const override { return 0; }
  Next on_idle() override { return Next::kDone; }
  Next on_key(KeyPress key) override {
    if (key.raw == ')') {
      ++count_;
      return Next::kStay;
    }
    put_back_keys({key});
    return Next::kDone;
  }
  Next on_press(const InputEvent& press) override {
    push_back_input(press);
    return Next::kDone;
  }
  int count() const { return count_; }

 private:
  const int n_;
  int count_ = 0;
};

}  // namespace

int window_getc(int n, const TokenInput* tokens) {
  if (!env().open || env().text_window(n) == nullptr) return -1;
  reset_hold_counters();
  std::vector<int>& pushed = push_back_lists()[n == 0 ? 0 : 1];
  if (!pushed.empty()) {
    const int c = pushed.back();
    pushed.pop_back();
    return c;
  }
  WindowRecord* r = window_record(n);
  if (!r) return -1;
  WindowReader reader(n, *r, tokens);
  return run_modal(reader) == Ending::kDone ? reader.result() : -1;
}

void window_ungetc(int n, int c) { push_back_lists()[n == 0 ? 0 : 1].push_back(c); }

void clear_push_back() {
  for (auto& list : push_back_lists()) list.clear();
}

int get_keystroke(int n, const std::array<bool, 368>& accepted) {
  if (!env().open || env().text_window(n) == nullptr) return -1;
  reset_hold_counters();
  KeystrokeReader reader(n, accepted);
  return run_modal(reader) == Ending::kDone ? reader.result() : -1;
}

void tell_extra_close() {
  message_box(" This ) is one too many: the answer is\n complete already.\n", 0, false);
}

int take_typed_ahead_closes(int n) {
  if (!env().open || env().text_window(n) == nullptr) return 0;
  TypedAheadCloses reader(n);
  run_modal(reader);
  return reader.count();
}

}  // namespace dorva::screen
