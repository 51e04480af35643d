/*
 * Keeps the process-wide state of the installed knowledge base and drives installation and reset.
 * Installation hands the tables and network to the engine, resolves the primitives by name and has
 * the join indexes built from them. A reset empties the run-time state, seeds the network again
 * and then runs the registered reset functions. Installation has to come first, because a reset
 * walks the installed network.
 */
#include "engine/inference/knowledge_base.h"

#include <array>
#include <cstddef>

#include "engine/core/evaluator.h"
#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "engine/core/utilities.h"
#include "engine/inference/agenda.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/join_network.h"
#include "engine/inference/match_memory.h"

namespace dorva::inference {

namespace {

Primitives g_primitives{};
Deffacts* g_deffacts = nullptr;
bool g_reset_done = false;

struct ResetFunction {
  const char* name;
  void (*function)();
  ResetFunction* next;
};
ResetFunction* g_reset_functions = nullptr;

struct PrimitiveSlot {
  const char* name;
  // Pointer to member, so one loop can fill every field of Primitives.
  core::FunctionEntry* Primitives::*slot;
};
constexpr std::array<PrimitiveSlot, 14> kPrimitiveSlots = {{
    {"(nop)", &Primitives::nop},
    {"(get_var)", &Primitives::get_var},
    {"(constant)", &Primitives::constant},
    {"(notconstant)", &Primitives::notconstant},
    {"(eq_vars)", &Primitives::eq_vars},
    {"(neq_vars)", &Primitives::neq_vars},
    {"&&", &Primitives::and_fn},
    {"||", &Primitives::or_fn},
    {"eq", &Primitives::eq},
    {"neq", &Primitives::neq},
    {"!", &Primitives::not_fn},
    {"(eq_field)", &Primitives::eq_field},
    {"(neq_field)", &Primitives::neq_field},
    {"(get_field)", &Primitives::get_field},
}};

}  // namespace

void install_knowledge_base(const KnowledgeBase& kb) {
  // A null table leaves the symbol table already in place untouched.
  if (kb.symbol_table != nullptr) core::install_symbol_table(kb.symbol_table);
  install_pattern_network(kb.pattern_root);
  g_deffacts = kb.deffacts;
  g_reset_done = false;
  core::install_function_list(kb.functions);

  Primitives found{};
  for (const PrimitiveSlot& p : kPrimitiveSlots) {
    core::FunctionEntry* entry = core::find_function(p.name);
    if (entry == nullptr) core::fatal_system_error(401, 4);
    found.*p.slot = entry;
  }
  // Must precede build_join_indexes: collect_keys compares each test's function entry with these
  // pointers, and stale ones would leave joins without keys.
  g_primitives = found;
  core::set_get_var_hook(g_primitives.get_var, &read_variable);
  // The indexes are read off the join tests, by the primitives they call.
  build_join_indexes(kb.pattern_root);
}

const Primitives& primitives() { return g_primitives; }

void reset_engine() {
  // Set before the work starts, so reset functions already see reset_done() as true.
  g_reset_done = true;
  reset_fact_counter();
  remove_all_facts();
  clear_join_memories(pattern_network_root());
  clear_agenda();
  reset_not_marker_counter();
  seed_negated_entry_joins(pattern_network_root());
  for (const ResetFunction* r = g_reset_functions; r != nullptr; r = r->next) r->function();
}

void add_reset_function(const char* name, void (*function)()) {
  auto* cell = core::get_struct<ResetFunction>();
  cell->name = name;
  cell->function = function;
  // Prepending makes a reset run the newest function first: add A, then B, and B runs before A.
  // Duplicates are not filtered, so a function added twice runs twice.
  cell->next = g_reset_functions;
  g_reset_functions = cell;
}

Deffacts* deffacts_list() { return g_deffacts; }
void set_deffacts_list(Deffacts* first) { g_deffacts = first; }
bool reset_done() { return g_reset_done; }

namespace {

// As (progn (assert ...) ...) would: progn looks at the halt flag before each of its calls, a
// lone assert does not.
void assert_compact_facts(const Deffacts& d) {
  // Runs on across facts: with sizes {2, 3}, the first fact takes fields 0 and 1, the second 2 to
  // 4.
  std::size_t j = 0;
  for (int32_t i = 0; i < d.fact_count; ++i) {
    // Ends this record only; deffacts_reset still goes on to the next one.
    if (d.fact_count > 1 && core::halt_requested()) return;
    const int32_t size = d.sizes[i];
    Fact* fact = create_fact(size);
    for (int32_t k = 0; k < size; ++k, ++j) fact->fields[k] = {d.types[j], d.values[j]};
    assert_fact(fact);
  }
}

}  // namespace

void deffacts_reset() {
  long compact = 0;
  // Records in the actions form add 0, so the reservation covers compact facts alone.
  for (const Deffacts* d = g_deffacts; d != nullptr; d = d->next) compact += d->fact_count;
  reserve_facts(compact);
  for (const Deffacts* d = g_deffacts; d != nullptr; d = d->next) {
    if (d->fact_count > 0) {
      assert_compact_facts(*d);
    } else if (d->actions != nullptr) {
      core::Value result = core::no_value();
      core::evaluate_expression(d->actions, &result);
    }
  }
}

}  // namespace dorva::inference
