// The rule-language functions of the tutor's rule base itself. A row: name, C name, letter,
// function.
#include <iterator>

#include "engine/core/function_registry.h"
#include "tutor/knowledge/student_files.h"

namespace dorva::knowledge {

core::FunctionEntry kKnowledgeFunctions[] = {
    {"plain-file-name", "dv_plain_file_name", 's', core::fn_s(dv_plain_file_name), nullptr},
    {"claim-model-file", "dv_claim_model_file", 'w', core::fn_s(dv_claim_model_file), nullptr},
    {"check-tutor-directory", "dv_check_tutor_directory", 'f', core::fn_f(dv_check_tutor_directory),
     nullptr},
};
extern const int kKnowledgeFunctionCount = static_cast<int>(std::size(kKnowledgeFunctions));

}  // namespace dorva::knowledge
