// The rule-language functions of the tutor's rule base itself. A row: name, C name, letter,
// function.
#include <iterator>

#include "engine/core/function_registry.h"
#include "tutor/knowledge/diagnosis.h"
#include "tutor/knowledge/student_files.h"

namespace dorva::knowledge {

// Binds the names that rules call to the dv_ functions behind them, covering both student files
// and diagnosis. The letter, the wrapper and the C++ return type of a row go together: 'f' with
// fn_f for a double, 's' or 'w' with fn_s for a core::HashNode*. So claim-model-file, which yields
// one of the words new, loaded or retry, has 'w' yet still goes through fn_s.
core::FunctionEntry kKnowledgeFunctions[] = {
    {"plain-file-name", "dv_plain_file_name", 's', core::fn_s(dv_plain_file_name), nullptr},
    {"claim-model-file", "dv_claim_model_file", 'w', core::fn_s(dv_claim_model_file), nullptr},
    {"check-tutor-directory", "dv_check_tutor_directory", 'f', core::fn_f(dv_check_tutor_directory),
     nullptr},
    {"near-miss", "dv_near_miss", 'f', core::fn_f(dv_near_miss), nullptr},
    {"number-token", "dv_number_token", 'f', core::fn_f(dv_number_token), nullptr},
    {"language-word", "dv_language_word", 'f', core::fn_f(dv_language_word), nullptr},
    {"course-words", "dv_course_words", 's', core::fn_s(dv_course_words), nullptr},
    {"kind-advice", "dv_kind_advice", 's', core::fn_s(dv_kind_advice), nullptr},
    {"near-miss-advice", "dv_near_miss_advice", 's', core::fn_s(dv_near_miss_advice), nullptr},
    {"advice", "dv_advice", 's', core::fn_s(dv_advice), nullptr},
};
// Counted from the table, so a row added or removed needs no change here. The extern is needed
// because a const at namespace scope is otherwise local to its source file, and other files could
// not link to the count.
extern const int kKnowledgeFunctionCount = static_cast<int>(std::size(kKnowledgeFunctions));

}  // namespace dorva::knowledge
