// The three configuration values and their reading from "dorvazun.cfg".
//
// The file is looked for in the current directory, then in each PATH directory in order
// (entries separated by ":", "/" appended to an entry that does not end in "/"). Missing
// everywhere: the defaults. Found: nine whitespace-separated tokens in three groups
// "ZUNPATH = v", "COLORPATH = v", "KEYPATH = v" (keys and "=" case-sensitive, separate
// tokens, in that order); a value "DEFAULT" takes its default. Anything after the ninth token is
// ignored. A token longer than its buffer makes the file invalid, and so does a "dorvazun.cfg"
// that is not a regular file (a pipe there would otherwise hold the start-up).
#pragma once

#include <string>

#include "engine/core/symbol_table.h"

namespace dorva::core {

inline constexpr int kTutorDirCapacity = 132;
inline constexpr int kFileNameCapacity = 145;

struct Configuration {
  std::string tutor_directory;  // default: the current working directory
  std::string colour_file = "zunclr.dat";
  std::string key_file = "zunkey.dat";
  std::string file;  // the configuration file read; empty when none was found
};

// Process-wide values. Parts of the screen code overwrite the colour and key file names.
Configuration& configuration();

// Fills configuration(); false when a file was found but is invalid (the values are then
// unspecified). `cwd` and `path_env` are seams for tests; by default the process's own.
bool read_configuration();
bool read_configuration(const std::string& cwd, const char* path_env);

// The rule-language function zunpath (letter s): the tutor directory as a string symbol.
HashNode* dv_zunpath();

}  // namespace dorva::core
