// The rule-language functions this layer registers. A row: name, C name, letter, function.
//
// Aliases are separate rows sharing one implementation. "&&", "||", "eq", "neq" and "!" must
// stay here under these names: installing a knowledge base looks them up, because the pattern
// and join networks recognise their calls by entry.
#include <iterator>

#include "engine/core/function_registry.h"
#include "io/printout.h"
#include "library/arithmetic_functions.h"
#include "library/control_functions.h"

namespace dorva::library {

using core::fn_f;
using core::fn_u;
using core::fn_v;

core::FunctionEntry kLibraryFunctions[] = {
    {"if", "dv_if", 'u', fn_u(dv_if), nullptr},
    {"while", "dv_while", 'u', fn_u(dv_while), nullptr},
    {"bind", "dv_bind", 'u', fn_u(dv_bind), nullptr},
    {"call", "dv_call", 'f', fn_f(dv_call), nullptr},
    {"halt", "dv_halt", 'v', fn_v(dv_halt), nullptr},
    {"progn", "progn", 'u', fn_u(progn), nullptr},
    {"not", "my_not", 'f', fn_f(my_not), nullptr},
    {"!", "my_not", 'f', fn_f(my_not), nullptr},
    {"and", "my_and", 'f', fn_f(my_and), nullptr},
    {"&&", "my_and", 'f', fn_f(my_and), nullptr},
    {"or", "my_or", 'f', fn_f(my_or), nullptr},
    {"||", "my_or", 'f', fn_f(my_or), nullptr},
    {"+", "my_add", 'f', fn_f(my_add), nullptr},
    {"*", "my_mult", 'f', fn_f(my_mult), nullptr},
    {"-", "my_sub", 'f', fn_f(my_sub), nullptr},
    {"/", "my_divide", 'f', fn_f(my_divide), nullptr},
    {"<=", "my_lteq", 'f', fn_f(my_lteq), nullptr},
    {">=", "my_gteq", 'f', fn_f(my_gteq), nullptr},
    {"<", "my_lt", 'f', fn_f(my_lt), nullptr},
    {">", "my_gt", 'f', fn_f(my_gt), nullptr},
    {"=", "my_num_eq", 'f', fn_f(my_num_eq), nullptr},
    {"!=", "my_num_neq", 'f', fn_f(my_num_neq), nullptr},
    {"eq", "dv_eq", 'f', fn_f(dv_eq), nullptr},
    {"neq", "my_neq", 'f', fn_f(my_neq), nullptr},
    {"wordp", "wordp", 'f', fn_f(wordp), nullptr},
    {"stringp", "stringp", 'f', fn_f(stringp), nullptr},
    {"numberp", "numberp", 'f', fn_f(numberp), nullptr},
    {"printout", "fprintout", 'v', fn_v(io::fprintout), nullptr},
    {"fprintout", "fprintout", 'v', fn_v(io::fprintout), nullptr},
};
extern const int kLibraryFunctionCount = static_cast<int>(std::size(kLibraryFunctions));

}  // namespace dorva::library
