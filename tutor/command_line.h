// dorvazun's command line. Without arguments the tutor starts as it always has; the options
// answer and end the program before anything of the tutor is set up (the shared conventions of
// engine/core/command_options.h: --help, --version, status 2 for a misuse).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace dorva::tutor {

// nullopt: start the tutor. Otherwise the command line has been answered and the program
// ends with this status.
std::optional<int> handle_command_line(int argc, char** argv);
std::optional<int> handle_command_line(const std::vector<std::string>& args, std::FILE* out,
                                       std::FILE* err);

}  // namespace dorva::tutor
