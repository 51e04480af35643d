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
constinit ReportingExitOperation reporting_exit_operation = nullptr;

}  // namespace

void set_text_output(PrintOperation print, ExitOperation exit) {
  print_operation = print;
  exit_operation = exit;
}

void set_reporting_exit(ReportingExitOperation exit) { reporting_exit_operation = exit; }

void print_text(const char* logical_name, const char* text) {
  if (print_operation != nullptr) print_operation(logical_name, text);
}

void exit_program(int code) {
  if (exit_operation != nullptr) exit_operation(code);
  std::fflush(nullptr);
  std::exit(code);
}

void exit_program_reporting(int code, const char* message) {
  if (reporting_exit_operation != nullptr) reporting_exit_operation(code, message);
  std::fputs(message, stderr);
  exit_program(code);
}

}  // namespace dorva::core
