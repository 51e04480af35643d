// The configuration values and their reading from "dorvazun.cfg".
//
// The file is looked for in the current directory, then in each PATH directory in order
// (entries separated by ":", "/" appended to an entry that does not end in "/"), then in /etc,
// then beside the program. Missing everywhere: the defaults. Found: nine whitespace-separated
// tokens in three groups "ZUNPATH = v", "COLORPATH = v", "KEYPATH = v" (keys and "=" case-
// sensitive, separate tokens, in that order), and optionally a fourth group "LESSONPATH = v"
// right after them, then "RUNS = ON|OFF" (whether the tutor runs a student's answer; ON when
// absent); a value "DEFAULT" takes its default. Anything else after the ninth token is ignored, as
// it always was (the installed file explains itself there). A token longer than its buffer makes
// the file invalid, and so does a "dorvazun.cfg" that is not a regular file (a pipe there would
// otherwise hold the start-up).
//
// The current directory and PATH may be a class's shared directory, where a classmate could
// plant a configuration that sends everybody's model files into her folder. So a file is taken
// only when it belongs to the user or to root and neither its group nor others may write it;
// any other is skipped, with a warning naming it, and the search goes on.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/symbol_table.h"

namespace dorva::core {

inline constexpr int kTutorDirCapacity = 132;
inline constexpr int kFileNameCapacity = 145;

struct Configuration {
  std::string tutor_directory;  // default: the current working directory
  std::string colour_file = "zunclr.dat";
  std::string key_file = "zunkey.dat";
  // LESSONPATH: where the lesson files are read from; empty for the default (see lesson_folder).
  std::string lesson_directory;
  // RUNS: whether the tutor runs a student's answer when its last token is accepted.
  bool run_answers = true;
  std::string file;  // the configuration file read; empty when none was found
  // One line for each dorvazun.cfg skipped because it was not trusted, naming it and why.
  std::vector<std::string> warnings;
  // Why `file` is invalid, as "FILE:LINE: what"; empty when it is not.
  std::string error;
};

// Process-wide values. Parts of the screen code overwrite the colour and key file names.
Configuration& configuration();

// Fills configuration(); false when a file was found but is invalid (the values are then
// unspecified; `error` says why). `cwd`, `path_env` and the places looked at after PATH are
// seams for tests; by default the process's own, /etc and the program's folder.
bool read_configuration();
bool read_configuration(const std::string& cwd, const char* path_env,
                        const std::vector<std::string>& after_path = {});

// read_configuration() for a program's start: the warnings are written to `err`, and an
// invalid file is said there as "Invalid configuration file!" followed by where and what.
bool load_configuration(std::FILE* err);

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
// while the student model files stay in the tutor directory: the configured LESSONPATH when
// there is one (a set-up keeping everything in one folder names the tutor directory there);
// else the installed lessons folder; else, for a program that is not installed (a build tree),
// the tutor directory. Files in the tutor directory are never taken for lessons because they
// are there: a class directory that students can write would let any of them replace the
// class's lessons. The whole lesson set comes from one folder, never a mixture.
std::string lesson_folder(const std::string& configured, const std::string& tutor_directory,
                          const std::string& installed);
// lesson_folder for the configuration in force and the installed lessons.
std::string lesson_folder();

// True when the last part of `path` names one of the tutor's own files, which a colour or key
// file saved under a name a student types must never replace: the lesson files (new-student.dat,
// course.dat, intro.txt, prb*.dat, prb*.txt), the configuration (dorvazun.cfg), and the hidden
// working files beside the model files (".NAME.dat.lock", a save's temporary).
bool names_a_tutor_file_path(std::string_view path);

// The rule-language function lesson-path (letter s): lesson_folder() as a string symbol.
HashNode* dv_lesson_path();

}  // namespace dorva::core
