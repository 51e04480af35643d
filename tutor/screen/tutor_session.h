// The tutor's screen session from init-tutor to end-tutor: the terminal and screen, the
// window records, the router "tutor" that serves the windows' logical names while the screen
// is up, and the quit key's end of the program.
//
// Every way in and out of the session goes through here, so that the rule-language functions
// above only check their arguments, and nothing below them needs to know how the tutor ends.
#pragma once

namespace dorva::screen {

// init-tutor: false (everything cleared again) when the terminal type is bad or the screen
// cannot be opened.
bool start_session();
// end-tutor: the router removed, the records freed, every token withdrawn silently, the
// colours offered for saving when they changed, the screen closed.
void end_session();
bool session_started();
// split-screen has run since init-tutor.
bool screen_split();
void set_screen_split();

// The quit key's end, the same from every state: the session is ended (colours offered for
// saving) and the program exits through exit_router with code 1, or with the exit status the
// run recorded before (core::exit_status). Model files stay as the rules last wrote them. A
// terminal that is gone (screen::terminal_lost) ends the same way, without the colour question,
// with status 129 as for its hang-up signal.
[[noreturn]] void quit_tutor();
// Carries out the quit when the quit key has been pressed (in a reader, a box, or the colour
// question of end_session) and not yet obeyed; does nothing otherwise.
void honour_quit();

// ---- router -------------------------------------------------------------------------------
// Appends "tutor" (priority 50) unless it is already there.
void install_tutor_router();
void remove_tutor_router();
bool tutor_router_installed();
// The router's print operation, also used by format-print: any token the student has begun in
// the window printed to is abandoned first.
void tutor_print(const char* logical_name, const char* text);

}  // namespace dorva::screen
