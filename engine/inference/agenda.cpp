#include "engine/inference/agenda.h"

#include "engine/core/evaluator.h"
#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/fact_list.h"

namespace dorva::inference {

namespace {

Activation* g_agenda = nullptr;
const char* g_rule_name = "";
PartialMatch* g_current = nullptr;
PartialMatch* g_right = nullptr;
BindEntry* g_binds = nullptr;

void return_activation(Activation* activation) {
  return_partial_match(activation->basis);
  core::return_struct(activation);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The agenda

void add_activation(const char* rule_name, int salience, core::ExprNode* actions,
                    PartialMatch* basis) {
  auto* activation = core::get_struct<Activation>();
  activation->basis = basis;
  activation->actions = actions;
  activation->rule_name = rule_name;
  activation->salience = static_cast<int16_t>(salience);
  // Stop at the first activation of lower or equal salience: the newest wins a tie.
  Activation** link = &g_agenda;
  while (*link != nullptr && (*link)->salience > activation->salience) link = &(*link)->next;
  activation->next = *link;
  *link = activation;
}

void remove_activations_of_fact(int32_t id) {
  for (Activation** link = &g_agenda; *link != nullptr;) {
    Activation* activation = *link;
    if (partial_match_contains(activation->basis, id)) {
      *link = activation->next;
      return_activation(activation);
    } else {
      link = &activation->next;
    }
  }
}

void clear_agenda() {
  while (g_agenda != nullptr) {
    Activation* activation = g_agenda;
    g_agenda = activation->next;
    return_activation(activation);
  }
}

Activation* agenda_head() { return g_agenda; }
const char* current_rule_name() { return g_rule_name; }

// ---------------------------------------------------------------------------------------------
// The run loop

long run_rules(long limit) {
  long count = 0;
  core::set_halt(0);
  while (g_agenda != nullptr && limit != 0 && !core::halt_requested()) {
    Activation* activation = g_agenda;
    g_agenda = activation->next;
    g_rule_name = activation->rule_name;
    ++count;
    if (limit > 0) --limit;

    set_current_partial_match(activation->basis, nullptr);
    // The "progn" itself is not evaluated: each action is, with the halt flag checked first.
    if (activation->actions != nullptr) {
      for (const core::ExprNode* action = activation->actions->args; action != nullptr;
           action = action->next_arg) {
        if (core::halt_requested()) break;
        core::Value result = core::no_value();
        core::evaluate_expression(action, &result);
      }
    }

    set_current_partial_match(nullptr, nullptr);
    return_activation(activation);
    flush_retracted_facts();
    core::remove_ephemeral_symbols();
    clear_bind_list();
  }
  core::set_halt(0);
  return count;
}

// ---------------------------------------------------------------------------------------------
// The variable environment

PartialMatch* current_partial_match() { return g_current; }
PartialMatch* current_right_match() { return g_right; }
void set_current_partial_match(PartialMatch* left, PartialMatch* right) {
  g_current = left;
  g_right = right;
}

// ---------------------------------------------------------------------------------------------
// The bind list

BindEntry* find_binding(const core::HashNode* name) {
  for (BindEntry* entry = g_binds; entry != nullptr; entry = entry->next) {
    if (entry->name == name) return entry;
  }
  return nullptr;
}

void set_binding(core::HashNode* name, const core::Value* value) {
  BindEntry* entry = find_binding(name);
  if (entry == nullptr) {
    entry = core::get_struct<BindEntry>();
    entry->name = name;
    entry->next = nullptr;
    BindEntry** link = &g_binds;
    while (*link != nullptr) link = &(*link)->next;
    *link = entry;
  }
  // The whole value is kept: a fact address carries its fact in the origin, as a multi-field
  // value does its field array.
  entry->type = value->type;
  entry->value = value->value;
  entry->origin = value->origin;
  entry->begin = value->begin;
  entry->end = value->end;
}

void clear_bind_list() {
  while (g_binds != nullptr) {
    BindEntry* entry = g_binds;
    g_binds = entry->next;
    core::return_struct(entry);
  }
}

}  // namespace dorva::inference
