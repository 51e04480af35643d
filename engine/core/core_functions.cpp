// The rule-language functions this layer registers. A row: name, C name, letter, function.
#include <iterator>

#include "engine/core/configuration.h"
#include "engine/core/function_registry.h"
#include "engine/core/run_state.h"

namespace dorva::core {

FunctionEntry kCoreFunctions[] = {
    {"zunpath", "dv_zunpath", 's', fn_s(dv_zunpath), nullptr},
    {"lesson-path", "dv_lesson_path", 's', fn_s(dv_lesson_path), nullptr},
    {"exit-status", "dv_exit_status", 'f', fn_f(dv_exit_status), nullptr},
};
extern const int kCoreFunctionCount = static_cast<int>(std::size(kCoreFunctions));

}  // namespace dorva::core
