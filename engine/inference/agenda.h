// The agenda and the run loop: the program's main loop.
//
// Activations are kept by non-increasing salience; among equal saliences the newest comes
// first (a stack within one salience; the tutor's rule base depends on it). The run loop fires
// the first activation, evaluating its actions one by one while the halt flag is clear, then
// cleans up in this order: the basis and activation back to the pool, the retracted facts, the
// ephemeral symbols, the bind list.
#pragma once

#include <cstdint>

#include "engine/core/expression.h"
#include "engine/inference/join_network.h"

namespace dorva::inference {

// Field order: basis, actions, rule name, salience, next.
struct Activation {
  PartialMatch* basis;      // owned by the activation
  core::ExprNode* actions;  // the "progn" call of the rule's actions
  const char* rule_name;
  int16_t salience;
  Activation* next;
};

void add_activation(const char* rule_name, int salience, core::ExprNode* actions,
                    PartialMatch* basis);
void remove_activations_of_fact(int32_t id);
void clear_agenda();
long run_rules(long limit);
const char* current_rule_name();
Activation* agenda_head();

// The variable environment during actions and join tests: the current partial match and, during
// a join test only, the right alpha entry read after it.
PartialMatch* current_partial_match();
void set_current_partial_match(PartialMatch* left, PartialMatch* right);
PartialMatch* current_right_match();

// The bind list (see "bind"): one entry per variable bound in the current firing.
struct BindEntry {
  int16_t type;
  core::HashNode* name;
  core::Datum value;
  core::Fact* origin;
  int16_t begin;
  int16_t end;
  BindEntry* next;
};
BindEntry* find_binding(const core::HashNode* name);
void set_binding(core::HashNode* name, const core::Value* value);
void clear_bind_list();

}  // namespace dorva::inference
