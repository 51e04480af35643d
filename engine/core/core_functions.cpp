// The rule-language functions this layer registers. A row: name, C name, letter, function.
#include "engine/core/function_registry.h"

namespace dorva::core {

FunctionEntry kCoreFunctions[1] = {};
extern const int kCoreFunctionCount = 0;

}  // namespace dorva::core
