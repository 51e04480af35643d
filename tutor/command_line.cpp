// dorvazun's options.
#include "tutor/command_line.h"

#include "engine/core/command_options.h"
#include "engine/core/configuration.h"
#include "tutor/progress_report.h"

namespace dorva::tutor {

namespace {

constexpr core::ProgramUsage kUsage = {
    "dorvazun",
    "usage: dorvazun\n"
    "       dorvazun --progress [DIR]\n"
    "       dorvazun --help | --version\n",
    "Starts the DORVA intelligent tutor, which teaches the DORVA rule language in ten lessons,\n"
    "on the terminal's full screen. The tutor directory, where each student's model file is\n"
    "kept, comes from the first dorvazun.cfg of the user or root in the current directory, on\n"
    "PATH, in /etc or beside the program; without such a file it is the current directory.\n"
    "\n"
    "  --progress [DIR]  print one line per student model file in the tutor directory (or\n"
    "                    DIR): the current lesson, the problem last finished, the required\n"
    "                    problems done in each lesson, the weaknesses counted;\n"
    "                    tab-separated when piped\n"
    "  -h, --help        print this help and exit\n"
    "  --version         print the version and exit\n",
};

constexpr std::string_view kProgress = "--progress";

}  // namespace

std::optional<int> handle_command_line(const std::vector<std::string>& args, std::FILE* out,
                                       std::FILE* err) {
  for (const std::string& arg : args) {
    if (auto status = core::answer_standard_option(kUsage, arg, out)) return *status;
  }
  if (args.empty()) return std::nullopt;

  std::optional<std::string> directory;
  if (args.front() != kProgress) {
    // The tutor has always ignored its arguments; only what is written as an option is checked,
    // so that a mistyped option is not taken for a start.
    for (const std::string& arg : args) {
      if (core::is_option(arg)) return core::unknown_option(kUsage, arg, err);
    }
    return std::nullopt;
  }
  if (args.size() > 1) {
    if (core::is_option(args[1])) return core::unknown_option(kUsage, args[1], err);
    directory = args[1];
  }
  if (args.size() > 2) {
    return core::usage_error(kUsage, "unexpected argument '" + args[2] + "'", err);
  }
  // The tutor directory and the lessons the tutor itself would use from here; a directory named
  // on the command line is read against the lessons the configuration names, if it can be read.
  const bool configured = directory ? core::read_configuration() : core::load_configuration(err);
  if (!directory && !configured) return 1;
  if (!directory) directory = core::configuration().tutor_directory;
  const core::Configuration& config = core::configuration();
  const std::string lessons = core::lesson_folder(configured ? config.lesson_directory : "",
                                                  *directory, core::installed_lessons_folder());
  return print_progress(*directory, lessons, out, err);
}

std::optional<int> handle_command_line(int argc, char** argv) {
  std::optional<int> status =
      handle_command_line(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
  if (status) status = core::close_standard_output("dorvazun", *status);
  return status;
}

}  // namespace dorva::tutor
