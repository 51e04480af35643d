// Every function registered in the system, as the static tables of the layers.
//
// The program and the rule-base compiler's runner install the same chain, so a rule file
// behaves alike in both. A layer adds a function by adding a row to its own table.
#pragma once

#include <span>

#include "engine/core/function_registry.h"

namespace dorva::knowledge {

// The layers' tables, in chain order.
std::span<const core::FunctionTable> system_function_tables();

// Links the tables' entries into one chain (once) and returns its head.
core::FunctionEntry* system_function_list();

}  // namespace dorva::knowledge
