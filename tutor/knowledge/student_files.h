// The student's model file is named after the last name the student types, inside the tutor
// directory. A typed name must not lead anywhere else, so the rules pass it through
// plain-file-name before they build the path.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/symbol_table.h"

namespace dorva::knowledge {

// The name with every "/", "\" and ":" removed: what is left cannot name another directory
// ("..", robbed of its separators, is an ordinary file name). "ERROR" when nothing is left,
// the same text pop-text-entry gives for an empty entry. A name that would make the model
// file one of the tutor's own files (new-student, prb..., zunclr, zunkey), or that begins
// with "_", gets a "_" in front, so that every typed name keeps a model file of its own.
std::string plain_file_name(std::string_view name);

// True when "<name>.dat" is one of the tutor's own files beside the model files: the
// new-student model, a problem file ("prb" and the problem's identifier) or a default colour or
// key file.
bool names_a_tutor_file(std::string_view name);

// "plain-file-name" (letter s): one word or string argument.
core::HashNode* dv_plain_file_name();

}  // namespace dorva::knowledge
