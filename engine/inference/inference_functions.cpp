// The rule-language functions this layer registers. A row: name, C name, letter, function.
//
// The primitives are what the compiled networks and actions call; the tests of letter f are
// recognised by the identity of their entry and, if ever evaluated, return 1.0.
#include <iterator>

#include "engine/core/function_registry.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/join_network.h"
#include "engine/inference/pattern_network.h"

namespace dorva::inference {

using core::fn_f;
using core::fn_u;
using core::fn_v;

core::FunctionEntry kInferenceFunctions[] = {
    {"(nop)", "my_nop", 'f', fn_f(&my_nop), nullptr},
    {"(constant)", "my_constant", 'f', fn_f(&my_constant), nullptr},
    {"(notconstant)", "my_notconstant", 'f', fn_f(&my_notconstant), nullptr},
    {"(eq_vars)", "my_neq_vars", 'f', fn_f(&my_eq_vars), nullptr},
    {"(neq_vars)", "my_eq_vars", 'f', fn_f(&my_neq_vars), nullptr},
    {"(eq_field)", "my_neq_field", 'f', fn_f(&my_eq_field), nullptr},
    {"(neq_field)", "my_eq_field", 'f', fn_f(&my_neq_field), nullptr},
    {"(get_var)", "my_get_var", 'u', fn_u(&my_get_var), nullptr},
    {"(get_bind)", "my_get_bind", 'u', fn_u(&my_get_bind), nullptr},
    {"(pointer)", "get_pointer", 'u', fn_u(&get_pointer), nullptr},
    {"(get_field)", "my_get_field", 'u', fn_u(&my_get_field), nullptr},
    {"(get_end)", "my_get_end", 'u', fn_u(&my_get_end), nullptr},
    {"assert", "fast_assert", 'v', fn_v(&fast_assert), nullptr},
    {"slow_assert", "slow_assert", 'v', fn_v(&slow_assert), nullptr},
    {"retract", "retract", 'v', fn_v(&retract), nullptr},
};
extern const int kInferenceFunctionCount = static_cast<int>(std::size(kInferenceFunctions));

}  // namespace dorva::inference
