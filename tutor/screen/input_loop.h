// The one input loop of the screen.
//
// Whatever waits for the student is a `Modal`: the window reader, get-keystroke, or an open
// box. `run_modal` reads one event at a time through the modal's window, translates a key
// through the key table and hands it to the modal, whose answer says what happens next. A
// handler that opens a box runs that box with `run_modal` too, so every state of the screen
// reads its keys here.
//
// The loop itself does what every state must do alike: the quit key (Ctrl-C and ALT-Q by
// default) ends the modal and every modal around it, and is then carried out by whoever
// started the outermost one (the tutor's functions); a quit signal ends the program with the
// terminal given back; a terminal resize walks the view stack; while the terminal is too small
// to show the screen, keys and presses are refused with a beep (the quit key still works).
#pragma once

#include <vector>

#include "tutor/screen/terminal.h"

namespace dorva::screen {

struct KeyPress {
  int raw = 0;   // what the terminal sent, as a raw key code
  int code = 0;  // the raw code through the key table: a logical key code
  // A character beyond ASCII typed on a UTF-8 terminal and its width in screen columns (see
  // InputEvent); raw is then kUnknownKey and code unbound, for every modal that reads keys only.
  char32_t character = 0;
  int width = 0;
};

// What a handler asks for next.
enum class Next { kStay, kDone };

class Modal {
 public:
  virtual ~Modal() = default;
  // The window keys are read through; asked before every read, so it may bring that window
  // forward (the hardware cursor is left in it). Never null while the modal runs.
  virtual Window* input_window() = 0;
  // Raw codes the modal takes as they are, even the quit key's (get-keystroke's own codes).
  virtual bool takes_raw(int /*raw*/) const { return false; }
  virtual Next on_key(KeyPress key) = 0;
  // A modal that also waits on something else (a run) is called every idle_ms() while no key
  // comes; negative (the default): keys only.
  virtual int idle_ms() const { return -1; }
  virtual Next on_idle() { return Next::kStay; }
  // A mouse button press (InputKind::kMouse) and pointer motion (kMotion).
  virtual Next on_press(const InputEvent& /*press*/) { return Next::kStay; }
  virtual Next on_motion(const InputEvent& /*motion*/) { return Next::kStay; }
};

// How a modal ended: with its own answer, or abandoned because the quit key was pressed (in
// it or in a box it opened) or because there is no screen to read from.
enum class Ending { kDone, kAbandoned };

Ending run_modal(Modal& modal);

// Puts keys back in front of the input, in the order given, to be read next as if just typed:
// a modal that waits on something else keeps what is typed meanwhile for the one after it.
void put_back_keys(const std::vector<KeyPress>& keys);

// The quit key was pressed and the quit not yet carried out: every run_modal returns at once.
bool quit_requested();
void clear_quit_request();

}  // namespace dorva::screen
