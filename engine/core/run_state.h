// The halt flag and the break handler.
//
// When the halt flag is non-zero no further action of the firing rule is evaluated and no
// further rule fires. It is set by `halt`, by every argument or evaluation error, by the
// unbound-variable error and by the break handler, which runs asynchronously (SIGINT): the flag
// is therefore a lock-free atomic, and the handler does nothing else.
#pragma once

namespace dorva::core {

void set_halt(int value);
bool halt_requested();

// Installs the SIGINT handler that only sets the halt flag; it stays for the whole run.
void install_break_handler();

}  // namespace dorva::core
