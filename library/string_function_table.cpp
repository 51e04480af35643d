// The rule-language functions this layer registers. A row: name, C name, letter, function.
// Names that share a C name share the implementation; each name has its own row.
#include <iterator>

#include "engine/core/function_registry.h"
#include "library/command_functions.h"
#include "library/string_functions.h"

namespace dorva::library {

using core::fn_f;
using core::fn_s;
using core::fn_u;
using core::fn_v;

// The letter, the wrapper and the function's signature must change together: 'u' with fn_u for
// functions that fill a result pointer, 'f' with fn_f for a double, 'w' with fn_s for the symbol
// node gensym returns, and 'v' with fn_v for no result. A new spelling needs only another row, but
// messages keep the name fixed inside the implementation, so all four assert spellings report
// themselves as str_assert. Dropping a command row would make rule actions that mention that
// command invalid, even though its function does nothing.
core::FunctionEntry kStringFunctions[] = {
    {"str-cat", "str_cat", 'u', fn_u(str_cat), nullptr},
    {"str_cat", "str_cat", 'u', fn_u(str_cat), nullptr},
    {"str-assert", "str_assert", 'f', fn_f(str_assert), nullptr},
    {"string-assert", "str_assert", 'f', fn_f(str_assert), nullptr},
    {"str_assert", "str_assert", 'f', fn_f(str_assert), nullptr},
    {"string_assert", "str_assert", 'f', fn_f(str_assert), nullptr},
    {"length", "dv_length", 'f', fn_f(dv_length), nullptr},
    {"nth", "dv_nth", 'u', fn_u(dv_nth), nullptr},
    {"member", "dv_member", 'f', fn_f(dv_member), nullptr},
    {"subset", "my_subset", 'f', fn_f(my_subset), nullptr},
    {"gensym", "gensym", 'w', fn_s(gensym), nullptr},
    {"setgen", "setgen", 'f', fn_f(setgen), nullptr},
    {"do-nothing", "do_nothing", 'f', fn_f(do_nothing), nullptr},
    {"do_nothing", "do_nothing", 'f', fn_f(do_nothing), nullptr},
    {"system", "my_system", 'f', fn_f(my_system), nullptr},
    {"time", "dorva_time", 'f', fn_f(dorva_time), nullptr},

    // Commands: names only, letter v.
    {"reset", "reset_command", 'v', fn_v(reset_command), nullptr},
    {"clear", "clear_command", 'v', fn_v(clear_command), nullptr},
    {"run", "run_command", 'v', fn_v(run_command), nullptr},
    {"exit", "exit_command", 'v', fn_v(exit_command), nullptr},
    {"conserve-mem", "conserve", 'v', fn_v(conserve), nullptr},
    {"release-mem", "dorva_rel", 'v', fn_v(dorva_rel), nullptr},
    {"options", "dorva_options", 'v', fn_v(dorva_options), nullptr},
    {"batch", "batch_on", 'v', fn_v(batch_on), nullptr},
    {"dribble-on", "trace_on", 'v', fn_v(trace_on), nullptr},
    {"dribble-off", "trace_off", 'v', fn_v(trace_off), nullptr},
    {"mvtk-trace-on", "mvtk_trace_on", 'v', fn_v(mvtk_trace_on), nullptr},
    {"mvtk-trace-off", "mvtk_trace_off", 'v', fn_v(mvtk_trace_off), nullptr},
    {"save", "save_command", 'v', fn_v(save_command), nullptr},
    {"load", "load_command", 'v', fn_v(load_command), nullptr},
    {"watch", "watch_command", 'v', fn_v(watch_command), nullptr},
    {"unwatch", "unwatch_command", 'v', fn_v(unwatch_command), nullptr},
    {"facts", "facts_command", 'v', fn_v(facts_command), nullptr},
    {"rules", "rule_display", 'v', fn_v(rule_display), nullptr},
    {"agenda", "agenda_command", 'v', fn_v(agenda_command), nullptr},
    {"pprule", "pprule_command", 'v', fn_v(pprule_command), nullptr},
    {"excise", "excise_command", 'v', fn_v(excise_command), nullptr},
    {"show-pn", "show_pn", 'v', fn_v(show_pn), nullptr},
    {"matches", "part_match", 'v', fn_v(part_match), nullptr},
    {"rules-to-c", "rules_to_c_code", 'v', fn_v(rules_to_c_code), nullptr},
    {"undeffacts", "undeffacts_command", 'v', fn_v(undeffacts_command), nullptr},
    {"list-deffacts", "list_dfct_command", 'v', fn_v(list_dfct_command), nullptr},
    {"ppdeffact", "ppdef_command", 'v', fn_v(ppdef_command), nullptr},
};
// A const at namespace scope is private to its source file unless declared extern, so without that
// word other files could not link to the count. Taking the size from the array keeps it right when
// rows are added or removed, with no number to edit by hand.
extern const int kStringFunctionCount = static_cast<int>(std::size(kStringFunctions));

}  // namespace dorva::library
