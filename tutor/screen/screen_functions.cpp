// The rule-language functions this layer registers. A row: name, C name, letter, function.
#include "engine/core/function_registry.h"

namespace dorva::screen {

core::FunctionEntry kScreenFunctions[1] = {};
extern const int kScreenFunctionCount = 0;

}  // namespace dorva::screen
