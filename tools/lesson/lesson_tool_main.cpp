// dorva-lesson: checks lesson sources and builds the tutor's lesson files from them.
//
//   dorva-lesson build -o DIR SOURCE...   intro.txt, new-student.dat, prbN.dat, prbN.txt into DIR
//   dorva-lesson check SOURCE...          every check, nothing written
//   dorva-lesson run SOURCE PROBLEM       the problem's answer program, headless
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/command_options.h"
#include "engine/core/memory_pool.h"
#include "language/runner.h"
#include "tools/lesson/lesson_course.h"
#include "tools/lesson/lesson_program.h"

namespace {

using namespace dorva::tools;
using dorva::core::is_option;

// The exit statuses promised here are kept by the return values of the commands below, so a change
// to one needs a change to the other.
constexpr dorva::core::ProgramUsage kUsage = {
    "dorva-lesson",
    "usage: dorva-lesson build -o DIR SOURCE...\n"
    "       dorva-lesson check SOURCE...\n"
    "       dorva-lesson run SOURCE PROBLEM\n"
    "       dorva-lesson --help | --version\n",
    "Checks lesson sources (*.lesson, described in " DORVA_GUIDE ")\n"
    "and builds the tutor's lesson files from them.\n"
    "\n"
    "  build -o DIR   check, then write intro.txt, new-student.dat and every prbN.dat and\n"
    "                 prbN.txt into DIR; nothing is written when a check fails\n"
    "  check          every check, nothing written; check the whole course together\n"
    "  run            run the answer of PROBLEM (its name, or its place in the lesson)\n"
    "                 headless, when it is a whole program of deffacts and rules\n"
    "  -h, --help     print this help and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "Findings are reported on standard error as FILE:LINE: what is wrong. Exit status: 0\n"
    "done; 1 a check failed or an output cannot be written; 2 a misused command line; run\n"
    "ends with the status of the program run (the engine's own codes).\n",
};

int usage_error(const std::string& message) { return dorva::core::usage_error(kUsage, message); }

// The first argument written as an option, which none of the commands takes but -o.
std::optional<std::string> stray_option(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (is_option(a)) return a;
  }
  return std::nullopt;
}

// Prints every finding and returns true when there was none, so callers can use the result
// directly as pass or fail.
bool report(const Diagnostics& d) {
  for (const std::string& line : d.lines()) std::fprintf(stderr, "%s\n", line.c_str());
  return d.empty();
}

// The whole command line is read before any source is loaded, so a misuse is reported without
// running a check. -o may stand before, between or after the sources.
int build(const std::vector<std::string>& args) {
  std::string dir;
  std::vector<std::string> sources;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 == args.size()) return usage_error("option '-o' needs a value");
      // The next argument is taken as it stands, even one that begins with a dash, and a repeated
      // -o replaces the earlier directory. An empty value is caught below as a missing -o DIR.
      dir = args[++i];
    } else if (is_option(args[i])) {
      return dorva::core::unknown_option(kUsage, args[i]);
    } else {
      sources.push_back(args[i]);
    }
  }
  if (dir.empty()) return usage_error("build needs -o DIR");
  if (sources.empty()) return usage_error("build needs lesson sources");
  Diagnostics d;
  CourseOptions options;
  // build writes intro.txt, so it asks for the introduction; check leaves this option at its
  // default, since it may be given only part of a course.
  options.need_introduction = true;
  options.require_runs = true;
  Course course = load_course(sources, options, d);
  // Must come before write_output: any finding ends the command here, with the output directory
  // untouched.
  if (!report(d)) return 1;
  std::string error;
  if (!write_output(dir, course_files(course), error)) {
    std::fprintf(stderr, "dorva-lesson: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int check(const std::vector<std::string>& args) {
  // Tested before the count of arguments, so "check -x" is answered as an unknown option and not
  // as one missing source or more.
  if (auto option = stray_option(args)) return dorva::core::unknown_option(kUsage, *option);
  if (args.empty()) return usage_error("check needs lesson sources");
  Diagnostics d;
  CourseOptions options;
  options.require_runs = true;
  // The course itself is dropped; only the findings gathered in d decide the status.
  load_course(args, options, d);
  return report(d) ? 0 : 1;
}

int run(const std::vector<std::string>& args) {
  if (auto option = stray_option(args)) return dorva::core::unknown_option(kUsage, *option);
  if (args.size() != 2) return usage_error("run needs a lesson source and a problem");
  Diagnostics d;
  CourseOptions options;
  // Only the answer asked for is to be run, so the examples in the texts are left alone.
  options.run_examples = false;
  Course course = load_course({args[0]}, options, d);
  // Findings are printed only when no lesson came out of the source. Once there is a lesson, the
  // problem is looked up and run whatever d holds.
  if (course.lessons.empty()) {
    report(d);
    // Without a finding report prints nothing, so this line keeps status 1 from being silent.
    if (d.empty()) std::fprintf(stderr, "dorva-lesson: %s holds no lesson\n", args[0].c_str());
    return 1;
  }
  const Problem* problem = find_problem(course.lessons.front(), args[1]);
  if (!problem) {
    std::fprintf(stderr, "dorva-lesson: %s has no problem %s\n", args[0].c_str(), args[1].c_str());
    return 1;
  }
  if (!problem->whole_program) {
    std::fprintf(stderr,
                 "%s:%d: the answer of %s is not a whole program (only deffacts and rules run)\n",
                 problem->file.c_str(), problem->line, problem->name.c_str());
    return 1;
  }
  // The status of the program run becomes the status of the command, unlike build and check, which
  // return their own.
  return run_program_here(problem->file, problem->program);
}

int run_command(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("a command is needed");
  const std::string command = args.front();
  // What remains are the command's own arguments: "build -o out a.lesson" leaves -o, out and
  // a.lesson.
  args.erase(args.begin());
  // A status here means the option has been answered and the tool is done, before the engine is
  // started.
  if (auto status = dorva::core::answer_standard_option(kUsage, command)) return *status;
  // Scanner messages (an over-long token) go to "werror", which needs the standard routers.
  dorva::language::start_engine();
  if (command == "build") return build(args);
  if (command == "check") return check(args);
  if (command == "run") return run(args);
  // Tells a mistyped option such as -x from a mistyped command, which gets the message below.
  if (is_option(command)) return dorva::core::unknown_option(kUsage, command);
  return usage_error("unknown command '" + command + "'");
}

}  // namespace

// Both settings come before run_command, so they hold for everything it does, from copying the
// arguments to writing the lesson files.
int main(int argc, char** argv) {
  // Running out of memory ends as in every program of the system: the message and status 1.
  dorva::core::install_out_of_memory_handler();
  // A write beyond a file size limit fails like a full disk, and is reported as such.
  std::signal(SIGXFSZ, SIG_IGN);
  // run_command is an argument, so it has finished, with all its output written, before
  // close_standard_output is entered.
  return dorva::core::close_standard_output("dorva-lesson", run_command(argc, argv));
}
