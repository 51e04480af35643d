// The command-line conventions every program of the system keeps (dorvazun, dorva-kbc,
// dorva-lesson), so that they answer alike:
//
//   --help, -h   the usage and what the program does, on standard output; status 0
//   --version    one line "<program> (DORVA) <version>" on standard output; status 0
//   a misuse     one line "<program>: <what is wrong>" and the usage on standard error;
//                status 2 (an unknown option, a missing or unexpected argument)
//
// Other failures keep each program's own statuses (1 for a failure the program reports).
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

namespace dorva::core {

inline constexpr int kExitUsage = 2;

// What a program says about itself. All texts are the caller's constants.
struct ProgramUsage {
  std::string_view program;   // the name as users type it: "dorvazun"
  std::string_view synopsis;  // "usage: ..." lines, each ending in a line feed
  std::string_view details;   // the rest of --help (what it does, its options); may be empty
};

// The project's version (from the build), as --version prints it.
std::string_view project_version();

// --help and -h print the synopsis and the details to `out`, --version the version line; both
// give status 0. Any other argument: nothing printed, nullopt.
std::optional<int> answer_standard_option(const ProgramUsage& usage, std::string_view argument,
                                          std::FILE* out = stdout);

// "<program>: <message>" and the synopsis on `err`; gives kExitUsage.
int usage_error(const ProgramUsage& usage, std::string_view message, std::FILE* err = stderr);
// usage_error with "unknown option '<argument>'".
int unknown_option(const ProgramUsage& usage, std::string_view argument, std::FILE* err = stderr);

// A program's end: standard output flushed (and a duplicate of it closed), so that what it
// printed is known to be written (a full disk, /dev/full, a closed pipe). `status` when it was,
// or when `status` already says a failure (which the program has reported); else the reason on
// standard error and status 1.
int close_standard_output(std::string_view program, int status);

// An argument written as an option: "-" and at least one more character ("-" alone is an
// ordinary argument, by custom standard input).
bool is_option(std::string_view argument);

}  // namespace dorva::core
