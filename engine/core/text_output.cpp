// The seam through which the core prints and ends the program.
#include "engine/core/text_output.h"

#include <cstdio>
#include <cstdlib>

namespace dorva::core {

namespace {

// Constant-initialised: the router system's static initialiser, whenever it runs, is never
// undone by a later initialisation of these.
constinit PrintOperation print_operation = nullptr;
constinit ExitOperation exit_operation = nullptr;

}  // namespace

void set_text_output(PrintOperation print, ExitOperation exit) {
  print_operation = print;
  exit_operation = exit;
}

void print_text(const char* logical_name, const char* text) {
  if (print_operation != nullptr) print_operation(logical_name, text);
}

void exit_program(int code) {
  if (exit_operation != nullptr) exit_operation(code);
  std::fflush(nullptr);
  std::exit(code);
}

}  // namespace dorva::core
