// How the core prints and ends the program.
//
// The router system lies above the core (its records come from the core's pool), so the core
// cannot call it directly. It reaches it through this seam instead: two operations that the
// router system installs when it is linked in. Until then, or in a program without routers,
// printing does nothing (as an empty router list would) and ending the program only flushes
// the streams and exits.
#pragma once

namespace dorva::core {

using PrintOperation = int (*)(const char* logical_name, const char* text);
using ExitOperation = void (*)(int code);  // must not return

using ReportingExitOperation = void (*)(int code, const char* message);  // must not return

void set_text_output(PrintOperation print, ExitOperation exit);
void set_reporting_exit(ReportingExitOperation exit);

// print_router / exit_router, for code below the router system.
void print_text(const char* logical_name, const char* text);
[[noreturn]] void exit_program(int code);
// exit_router_reporting: the end with a last message that must reach the user, even while a
// screen holds "werror" back. Without routers the message goes to the standard error stream.
[[noreturn]] void exit_program_reporting(int code, const char* message);

}  // namespace dorva::core
