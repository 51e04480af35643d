// The halt flag, the break handler and the exit status of a run.
//
// When the halt flag is non-zero no further action of the firing rule is evaluated and no
// further rule fires. It is set by `halt`, by every argument or evaluation error, by the
// unbound-variable error and by the break handler, which runs asynchronously (SIGINT): the flag
// is therefore a lock-free atomic, and the handler does nothing else.
#pragma once

namespace dorva::core {

void set_halt(int value);
bool halt_requested();

// The status the program ends with when its run returns. 0 until something records a failure
// that the run itself survives (a lesson file missing, progress not saved, the screen not set
// up); the first one recorded stays, as it names the cause.
void set_exit_status(int status);
int exit_status();

// "exit-status" (letter f): without an argument the status recorded so far; with a number, that
// status recorded (when none is yet) and the status in force returned.
double dv_exit_status();

// Installs the SIGINT handler that only sets the halt flag; it stays for the whole run.
void install_break_handler();

}  // namespace dorva::core
