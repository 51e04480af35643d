// The agenda and the run loop: the program's main loop.
//
// Activations are kept by non-increasing salience; among equal saliences the newest comes
// first (a stack within one salience; the tutor's rule base depends on it). A table of the
// saliences on the agenda, with the first and last activation of each, lets an insertion find
// its place without walking the agenda, and a removal take out one activation where it stands
// (the full-scan reference walks the agenda instead). The run loop fires
// the first activation, evaluating its actions one by one while the halt flag is clear, then
// cleans up in this order: the basis and activation back to the pool, the retracted facts, the
// ephemeral symbols, the bind list.
#pragma once

#include <cstdint>

#include "engine/core/expression.h"
#include "engine/inference/join_network.h"

namespace dorva::inference {

// Field order: basis, actions, rule name, salience, next. The activation before this one is
// kept in the basis (PartialMatch::agenda_prev), which no memory links while it is a basis.
struct Activation {
  PartialMatch* basis;      // owned by the activation
  core::ExprNode* actions;  // the "progn" call of the rule's actions
  const char* rule_name;
  int16_t salience;
  uint32_t priming = 0;  // the priming that placed it (see begin_priming), 0: none
  Activation* next;
  // What made it: the fact whose assertion did (-1: the reset, or not an assertion), and the
  // alpha entry of that fact and the join it entered from the right (null when not an
  // assertion). Priming places by them.
  int32_t event = -1;
  const PartialMatch* source = nullptr;
  const Join* source_join = nullptr;
};

void add_activation(const char* rule_name, int salience, core::ExprNode* actions,
                    PartialMatch* basis);
// Scans the whole agenda; retraction and blocking reach their activations through the tree of
// partial matches instead (see match_memory.h), except in the full-scan reference.
void remove_activations_of_fact(int32_t id);
// Takes one activation off the agenda; the caller owns it (and its basis) afterwards.
void unlink_activation(Activation* activation);
void clear_agenda();
// Set by the assertion walk while `alpha_entry` enters `join` from the right (nulls after):
// the activations made meanwhile remember it.
void set_activation_source(const PartialMatch* alpha_entry, const Join* join);

// Priming a rule in a running world (rule_changes.h): between begin_priming and end_priming,
// each activation added goes where it would be had the rule been there when fact `time` (set
// before each replayed fact; -1 for the reset's seeding) was asserted: among the activations of
// its salience: older than every one that holds a fact newer than `time`, newer than every one
// made before `time` was asserted and than those made by this priming before it, and among
// those made when `time` was asserted, where the assertion's walk would have reached its join
// (pattern_network.h, walk_order; then the end node's join list). Walks are
// resumed where the last one stopped, so priming stays linear in the activations it makes.
void begin_priming();
void set_priming_time(int32_t time);
void end_priming();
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
  int32_t begin;
  int32_t end;
  BindEntry* next;
};
BindEntry* find_binding(const core::HashNode* name);
void set_binding(core::HashNode* name, const core::Value* value);
void clear_bind_list();

}  // namespace dorva::inference
