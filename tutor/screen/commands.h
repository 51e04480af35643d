// The tutor's command keys: what a logical key code or a scroll-bar mouse action does while
// the tutor waits for the student (scrolling, window switching and resizing, colours, the
// 25/43-line switch, the environment menus, the shell), as one table from code to action.
//
// An action that needs a box runs it on the input loop and returns when it is answered; the
// quit key is not among the actions: the input loop obeys it in every state.
#pragma once

namespace dorva::screen {

class TokenInput;

// A press outside every hot spot of the screen: it does nothing at all.
inline constexpr int kIgnoredClick = -1000;

// The action of a mouse press (button 0 left or middle, 1 right) at a screen cell: the HELP
// box (137), the scroll-bar strip's actions, -1 for a strip cell without one (a beep), or
// kIgnoredClick. Clicked hot spots flash.
int mouse_action(int button, int row, int column);

// Carries out a logical key or mouse action (never the help key, which readers return); a
// code without an action beeps. `tokens` is the token input being read, whose state the
// information key describes; null when no token is being read.
void execute_command(int code, const TokenInput* tokens);

// ALT-M and set-mode: the display mode switch. A terminal's size cannot be forced, so this
// says what the terminal's height allows: true when the screen is (now) in the mode asked for.
bool switch_display_mode(bool to_ega, bool allowed);

// While the screen is up the rule language's "system" suspends it around its command and
// shows it again after, as ALT-D does; `on` false lets commands run as they are again.
void hook_system_command(bool on);

// ALT-P and ALT-D.
void shell_escape();
void shell_command();

}  // namespace dorva::screen
