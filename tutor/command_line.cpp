// dorvazun's options.
#include "tutor/command_line.h"

#include "engine/core/command_options.h"

namespace dorva::tutor {

namespace {

constexpr core::ProgramUsage kUsage = {
    "dorvazun",
    "usage: dorvazun\n"
    "       dorvazun --help | --version\n",
    "Starts the DORVA intelligent tutor, which teaches the DORVA rule language in ten lessons,\n"
    "on the terminal's full screen. The tutor directory, where each student's model file is\n"
    "kept, comes from dorvazun.cfg in the current directory or in the first directory on PATH\n"
    "that holds one; without such a file it is the current directory.\n"
    "\n"
    "  -h, --help        print this help and exit\n"
    "  --version         print the version and exit\n",
};

}  // namespace

std::optional<int> handle_command_line(const std::vector<std::string>& args, std::FILE* out,
                                       std::FILE* err) {
  for (const std::string& arg : args) {
    if (auto status = core::answer_standard_option(kUsage, arg, out)) return *status;
  }
  for (const std::string& arg : args) {
    if (core::is_option(arg)) return core::unknown_option(kUsage, arg, err);
    return core::usage_error(kUsage, "unexpected argument '" + arg + "'", err);
  }
  return std::nullopt;
}

std::optional<int> handle_command_line(int argc, char** argv) {
  return handle_command_line(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}

}  // namespace dorva::tutor
