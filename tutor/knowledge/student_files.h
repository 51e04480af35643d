// The student's model file: its name, the claim a session holds on it, and what the student is
// told when it cannot be used or saved.
//
// The model file is named after the last name the student types, inside the tutor directory,
// which a class may share. So a typed name must not lead anywhere else, two different names
// must never share a file, and two sessions must never work on one file at a time:
//
//  * plain-file-name keeps the name's letters and replaces what is unsafe in a file name with an
//    escape that also escapes its own escape character, so the mapping is one to one.
//  * The model file and the lock file of a name belong to the user who first saved under it: a
//    name whose files belong to another user is refused when it is typed, saying whose they are.
//  * claim-model-file locks the model file for the session (flock on ".NAME.dat.lock" beside it,
//    made mode 0600 by its user, held until the process ends, however it ends) and loads it. A
//    model file that is a symbolic link, not a regular file or unreadable is refused; one that
//    holds no progress is moved aside, kept, and the student starts afresh. The model file is
//    written with kModelFileMode whatever the umask.
//  * A save of the claimed model file that fails is shown at once in a message box naming the
//    file and the reason, repeated on the terminal once the screen is closed, and makes the run
//    end with exit status 7.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/symbol_table.h"

namespace dorva::knowledge {

// The mode every model file is written with: its owner writes it, the class's group (the teacher
// among it) reads it, whatever the umask.
inline constexpr unsigned kModelFileMode = 0640;

// Exit status of a run in which the student's progress could not be saved.
inline constexpr int kSaveFailedStatus = 7;

// The typed name as the model file's name (without ".dat"): blanks around it dropped, Latin
// letters and their combining marks composed (core::compose_latin, so "Mu\u0308ller" and
// "M\u00FCller" are one name, and neither is "Muller"); every
// "/", "\", ":", "%", control character and a leading "." written as "%" and two hexadecimal
// digits, as is every byte that is not part of a UTF-8 character; every other character kept.
// A result that would make the model file one of the tutor's own files (new-student, prb...,
// zunclr, zunkey), or that begins with "_", gets a "_" in front. Empty when nothing was typed:
// an empty or blank name, or "ERROR", which pop-text-entry gives for an empty entry.
std::string plain_file_name(std::string_view name);

// The length of the UTF-8 character that starts `text` (shortest form, at most U+10FFFF), or 0
// when it does not start one.
std::size_t utf8_character_length(std::string_view text);

// The name a model file's name (without ".dat") was made from: the inverse of plain_file_name,
// for showing a student's name (the "_" in front dropped, every "%" escape decoded).
std::string typed_name(std::string_view plain);

// True when "<name>.dat" is one of the tutor's own files beside the model files: the
// new-student model, a problem file ("prb" and the problem's identifier) or a default colour or
// key file.
bool names_a_tutor_file(std::string_view name);

// "plain-file-name" (letter s): one word or string argument.
core::HashNode* dv_plain_file_name();

// What claim_model_file found.
enum class Claim {
  kNew,     // no model file (or one holding no progress, now moved aside): a new student
  kLoaded,  // the model file's facts are asserted
  kRetry,   // in use by another session, or refused; the student has been told
};

// Claims the model file at `path` for this session and loads it (see the header comment). A
// claim held from before is given up first. When the tutor directory cannot be written no lock
// can be made: the session goes on without one (its saves will fail and say so).
Claim claim_model_file(const std::string& path);

// "claim-model-file" (letter w): the model file's path; the word new, loaded or retry.
core::HashNode* dv_claim_model_file();

// Exit status of a run whose tutor directory does not exist.
inline constexpr int kMissingDirectoryStatus = 9;

// "check-tutor-directory" (letter f): 1.0 when a file can be written in the tutor directory;
// otherwise the student is told, with a place he can write (the configuration file to change
// when it is his, his teacher when it is not, a directory to start the tutor in when there is
// none), and the result is 0.0. A tutor directory that does not exist is said once, naming it
// and the configuration, and ends the run with kMissingDirectoryStatus.
double dv_check_tutor_directory();

// For io::set_replace_failure_handler: a failed save of the claimed model file is shown and
// recorded as above; other files are reported by whoever writes them.
void report_failed_save(const char* path, const char* reason);

}  // namespace dorva::knowledge
