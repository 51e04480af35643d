// Reading what the student types into a window, on the input loop: the window reader behind
// the router's getc (echo, backspace, the help key, command keys carried out at once) with
// its push-back lists, and get-keystroke's reader of single keys.
//
// Both give up when the quit key is pressed (in them or in a box a command opened): they then
// return their end-of-input value and leave the quit to their caller (see quit_requested).
#pragma once

#include <array>

namespace dorva::screen {

class TokenInput;

// The router's getc for window n: a typed character (echoed), a backspace code, the help key,
// or -1 (user window in single mode, no screen, or the quit key). `tokens` is the token input
// reading (printable keys are refused while its buffer is full); null when none is.
int window_getc(int n, const TokenInput* tokens);
void window_ungetc(int n, int c);
void clear_push_back();

// get-keystroke for window n: a code of `accepted` (a raw key code, or 360 / 362 for a left /
// right mouse press), kKeystrokeHelp for a key or click that means help, or -1 when the quit
// key was pressed or the window is not on the screen. Everything else is carried out as a
// command key, and printable keys not accepted are ignored.
inline constexpr int kKeystrokeHelp = -2;
int get_keystroke(int n, const std::array<bool, 368>& accepted);

// Takes, without waiting, the ")" keys already typed in window n and not yet read, up to the
// first other key or press, which is left to be read next; how many were taken. (After the
// answer's last ")" a second one would otherwise go to whatever reads keys next.)
int take_typed_ahead_closes(int n);

// The box that says so of a ")" typed after the answer's last one (closed with ESC).
void tell_extra_close();

}  // namespace dorva::screen
