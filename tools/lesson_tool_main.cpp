// dorva-lesson: checks lesson sources and builds the tutor's lesson files from them.
//
//   dorva-lesson build -o DIR SOURCE...   intro.txt, new-student.dat, prbN.dat, prbN.txt into DIR
//   dorva-lesson check SOURCE...          every check, nothing written
//   dorva-lesson run SOURCE PROBLEM       the problem's answer program, headless
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lesson_course.h"
#include "tools/lesson_program.h"
#include "tools/runner.h"

#ifndef DORVA_VERSION
// Used when the build defines no version of its own, so that --version still has text to print.
#define DORVA_VERSION "unknown"
#endif

namespace {

using namespace dorva::tools;

// Ends in a newline, because both usage_error and the help print it without adding one.
constexpr const char* kUsage =
    "usage: dorva-lesson build -o DIR SOURCE...\n"
    "       dorva-lesson check SOURCE...\n"
    "       dorva-lesson run SOURCE PROBLEM\n"
    "       dorva-lesson --help | --version\n";

// Begins with an empty line because main prints it directly after kUsage.
constexpr const char* kHelp =
    "\n"
    "Checks lesson sources (lessons/*.lesson) and builds the tutor's lesson files.\n"
    "\n"
    "  build -o DIR SOURCE...  check, then write intro.txt, new-student.dat and every\n"
    "                          prbN.dat and prbN.txt into DIR; nothing is written when a\n"
    "                          check fails\n"
    "  check SOURCE...         every check, nothing written\n"
    "  run SOURCE PROBLEM      run the answer of PROBLEM (its name, or its place in the\n"
    "                          lesson) headless, when it is a whole program\n"
    "\n"
    "Findings are reported as FILE:LINE: what is wrong. Exit status: 0 done, 1 a check\n"
    "failed (or the program run ended so), 2 wrong usage.\n";

// Hands back the status as well as printing, so that a command can leave with "return
// usage_error(...)".
int usage_error(const std::string& message) {
  std::fprintf(stderr, "dorva-lesson: %s\n%s", message.c_str(), kUsage);
  return 2;
}

// True means there were no findings; build and check turn false into status 1.
bool report(const Diagnostics& d) {
  for (const std::string& line : d.lines()) std::fprintf(stderr, "%s\n", line.c_str());
  return d.empty();
}

// Options and sources may come in any order, and of several -o the last one counts. A lone "-" is
// taken as a source, since an option needs at least one character after the dash.
int build(const std::vector<std::string>& args) {
  std::string dir;
  std::vector<std::string> sources;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      // Must come before the ++i below, which would otherwise read past the last argument.
      // Whatever follows -o is taken as the folder, even when it begins with a dash.
      if (i + 1 == args.size()) return usage_error("-o needs a folder");
      dir = args[++i];
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return usage_error("unknown option " + args[i]);
    } else {
      sources.push_back(args[i]);
    }
  }
  // An -o with an empty name ends here too.
  if (dir.empty()) return usage_error("build needs -o DIR");
  if (sources.empty()) return usage_error("build needs lesson sources");
  Diagnostics d;
  CourseOptions options;
  options.need_introduction = true;
  Course course = load_course(sources, options, d);
  // Any finding ends the build before write_output is called, which keeps the promise in the help
  // that a failed check writes nothing.
  if (!report(d)) return 1;
  std::string error;
  if (!write_output(dir, course_files(course), error)) {
    std::fprintf(stderr, "dorva-lesson: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// The loaded course is dropped; the findings gathered in d alone decide the status. Unlike build,
// this leaves every course option at its default.
int check(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a.size() > 1 && a[0] == '-') return usage_error("unknown option " + a);
  }
  if (args.empty()) return usage_error("check needs lesson sources");
  Diagnostics d;
  load_course(args, CourseOptions{}, d);
  return report(d) ? 0 : 1;
}

// Takes exactly one source and one problem, in that order.
int run(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a.size() > 1 && a[0] == '-') return usage_error("unknown option " + a);
  }
  if (args.size() != 2) return usage_error("run needs a lesson source and a problem");
  Diagnostics d;
  CourseOptions options;
  options.run_examples = false;
  Course course = load_course({args[0]}, options, d);
  // Findings end the run only when the source yields no lesson at all; otherwise they are not
  // printed and the problem is still looked up.
  if (course.lessons.empty()) {
    report(d);
    // Without a finding, report prints nothing, and status 1 would come without a reason.
    if (d.empty()) std::fprintf(stderr, "dorva-lesson: %s holds no lesson\n", args[0].c_str());
    return 1;
  }
  // The problem is looked for in the first lesson alone.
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
  // The program's own result becomes the tool's exit status, so a status other than 0 here need
  // not mean a failed check.
  return run_program_here(problem->file, problem->program);
}

}  // namespace

// The command is taken off the list first, so build, check and run see just their own arguments.
// Help and version are answered before the engine is started.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("a command is needed");
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("dorva-lesson %s\n", DORVA_VERSION);
    return 0;
  }
  // Scanner messages (an over-long token) go to "werror", which needs the standard routers.
  start_engine();
  if (command == "build") return build(args);
  if (command == "check") return check(args);
  if (command == "run") return run(args);
  // The leading dash changes just the wording; both cases end with status 2.
  if (command.size() > 1 && command[0] == '-') return usage_error("unknown option " + command);
  return usage_error("unknown command " + command);
}
