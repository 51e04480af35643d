// The rule-language functions this layer registers. A row: name, C name, letter, function.
#include "engine/core/function_registry.h"

namespace dorva::library {

core::FunctionEntry kStringFunctions[1] = {};
extern const int kStringFunctionCount = 0;

}  // namespace dorva::library
