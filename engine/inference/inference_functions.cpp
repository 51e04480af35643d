// The rule-language functions this layer registers. A row: name, C name, letter, function.
#include "engine/core/function_registry.h"

namespace dorva::inference {

core::FunctionEntry kInferenceFunctions[1] = {};
extern const int kInferenceFunctionCount = 0;

}  // namespace dorva::inference
