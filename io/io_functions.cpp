// The rule-language functions this layer registers. A row: name, C name, letter, function.
#include "engine/core/function_registry.h"

namespace dorva::io {

core::FunctionEntry kIoFunctions[1] = {};
extern const int kIoFunctionCount = 0;

}  // namespace dorva::io
