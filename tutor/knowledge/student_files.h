// The student's model file: its name, the claim a session holds on it, and what the student is
// told when it cannot be used or saved.
//
// The model file is named after the last name the student types, inside the tutor directory,
// which a class may share. So a typed name must not lead anywhere else, two different names
// must never share a file, and two sessions must never work on one file at a time:
//
//  * plain-file-name keeps the name's letters and replaces what is unsafe in a file name with an
//    escape that also escapes its own escape character, so the mapping is one to one.
//  * claim-model-file locks the model file for the session (flock on ".NAME.dat.lock" beside it,
//    held until the process ends, however it ends) and loads it. A model file that is a
//    symbolic link, not a regular file or unreadable is refused; one that holds no progress is
//    moved aside, kept, and the student starts afresh.
//  * A save of the claimed model file that fails is shown at once in a message box naming the
//    file and the reason, repeated on the terminal once the screen is closed, and makes the run
//    end with exit status 7.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/symbol_table.h"

namespace dorva::knowledge {

// Exit status of a run in which the student's progress could not be saved.
inline constexpr int kSaveFailedStatus = 7;

// The typed name as the model file's name (without ".dat"): blanks around it dropped; every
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

// "check-tutor-directory" (letter f): 1.0 when a file can be written in the tutor directory;
// otherwise the student is told in one sentence, naming the configuration file to change, and
// the result is 0.0.
double dv_check_tutor_directory();

// For io::set_replace_failure_handler: a failed save of the claimed model file is shown and
// recorded as above; other files are reported by whoever writes them.
void report_failed_save(const char* path, const char* reason);

}  // namespace dorva::knowledge
