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
#include <string_view>

#include "engine/core/symbol_table.h"

namespace dorva::core {

inline constexpr int kTutorDirCapacity = 132;
inline constexpr int kFileNameCapacity = 145;

struct Configuration {
  std::string tutor_directory;  // default: the current working directory
  std::string colour_file = "zunclr.dat";
  std::string key_file = "zunkey.dat";
  // Whether the tutor runs a student's answer when its last token is accepted.
  bool run_answers = true;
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

// A file of a directory as the rules name it: joined with "/", except that the directory A:\ (the
// root of drive A, on the original installations) is joined directly.
std::string tutor_file_path(std::string_view directory, std::string_view name);

// The lessons of an installed tutor, kept read-only beside the program: share/dorva/lessons
// under the installation prefix (the folder above the program's own), when that folder exists;
// empty otherwise (a build tree, say). Found once, from the running program's location.
const std::string& installed_lessons_folder();

// The folder the lesson files (new-student.dat, intro.txt, the problem files) are read from,
// while the student model files stay in the tutor directory: the tutor directory itself when it
// holds the lessons (a new-student.dat), so that set-ups keeping everything in one folder work
// as they always have; else the installed lessons folder when there is one; else the tutor
// directory (whose missing files are then reported by name). The whole lesson set comes from
// one folder, never a mixture.
std::string lesson_folder(const std::string& tutor_directory, const std::string& installed);
// lesson_folder for the configured tutor directory and the installed lessons.
std::string lesson_folder();

// The rule-language function lesson-path (letter s): lesson_folder() as a string symbol.
HashNode* dv_lesson_path();

}  // namespace dorva::core
