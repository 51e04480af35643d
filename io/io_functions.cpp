// The rule-language functions this layer registers. A row: name, C name, letter, function.
#include <iterator>

#include "engine/core/function_registry.h"
#include "io/fact_files.h"
#include "io/file_functions.h"
#include "io/text_entry.h"

namespace dorva::io {

using core::fn_f;
using core::fn_i;
using core::fn_u;
using core::fn_v;

// The letter and the fn_ wrapper of a row must agree with the function's signature: u fills a
// core::Value through a pointer, i returns a long, v returns nothing.
core::FunctionEntry kIoFunctions[] = {
    {"read", "dvp_read", 'u', fn_u(dvp_read), nullptr},
    {"open", "open_command", 'i', fn_i(open_command), nullptr},
    {"close", "close_command", 'i', fn_i(close_command), nullptr},
    {"load-facts", "ldfcts_command", 'v', fn_v(ldfcts_command), nullptr},
    {"save-facts", "svfcts_command", 'v', fn_v(svfcts_command), nullptr},
    {"fetch", "dv_fetch", 'f', fn_f(dv_fetch), nullptr},
    {"print-region", "dv_print_region", 'f', fn_f(dv_print_region), nullptr},
    {"toss", "dv_toss", 'f', fn_f(dv_toss), nullptr},
};
// A const at namespace scope is local to its file unless declared extern. The count follows the
// table, so a new row needs no change here.
extern const int kIoFunctionCount = static_cast<int>(std::size(kIoFunctions));

}  // namespace dorva::io
