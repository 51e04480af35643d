// The join network: alpha entries combined, pattern by pattern, into partial matches of rules.
//
// Each rule is a chain of joins, one per pattern, then a terminal join. Join k keeps the
// partial matches of patterns 1..k-1 that arrived from the left (its beta memory) and reads its
// right input from the pattern's alpha memory, shared by every join of that pattern. Rules with
// a common prefix share its joins. A negated join passes a left partial match on only while no
// alpha entry matches it, tagging it with a not-marker (a binding element with no fact and a
// negative id: -2, -3, ... from reset). Retraction removes every partial match holding the
// fact's id and releases negations the fact blocked; releases wait until the fact has left
// every alpha memory.
//
// Order is behaviour: memories are scanned in list order (newest first) and successors are
// entered in list order; the agenda's stack order makes these orders visible.
#pragma once

#include <cstdint>

#include "engine/core/expression.h"
#include "engine/core/fact.h"
#include "engine/inference/pattern_network.h"

namespace dorva::inference {

// Field order: next, fact id, fact, markers. A not-marker has no fact and a negative id.
struct BindingElement {
  BindingElement* next;
  int32_t id;
  core::Fact* fact;
  Marker* markers;
};

// Field order: elements, negation count, next.
struct PartialMatch {
  BindingElement* elements;  // one per pattern, in pattern order
  int32_t negation_count;    // negated joins: matching right entries (>= 0) or -(not-marker id)
  PartialMatch* next;        // next in the same memory
};

enum JoinSide { kLeft = 0, kRight = 1 };

// Field order: beta memory, lhs kind, rhs kind, test, extra test, negation state, successors,
// pattern.
struct Join {
  PartialMatch* beta;          // left partial matches (not for entry joins)
  char lhs_kind;               // 'e' entry, '+' follows another join
  char rhs_kind;               // '+' positive, '-' negated, 't' terminal
  core::ExprNode* test;        // join test; terminal: rule list (name word, salience index, progn)
  core::ExprNode* extra_test;  // negated joins: test when the negation becomes satisfied
  int32_t negation_state;  // negated entry joins: matching facts, or the not-marker id passed on
  JoinCell* successors;    // null for a terminal join
  PatternNode* pattern;    // end node of the right input; null for a terminal join
};

void enter_join(PartialMatch* pm, Join* join, int side);
void withdraw_fact(core::Fact* fact);
void clear_join_memories(PatternNode* root);
void seed_negated_entry_joins(PatternNode* root);
void reset_not_marker_counter();  // next not-marker is -2

BindingElement* copy_elements(const BindingElement* list);
void return_elements(BindingElement* list);
// Returns a partial match with its elements and markers.
void return_partial_match(PartialMatch* pm);
// Compares ids, not fact pointers (not-markers have no fact). Inline: withdrawal and activation
// removal call it for every partial match of a memory or the agenda.
inline bool partial_match_contains(const PartialMatch* pm, int32_t id) {
  for (const BindingElement* e = pm->elements; e != nullptr; e = e->next) {
    if (e->id == id) return true;
  }
  return false;
}

// The fact bound to pattern p (1-based) of the current partial match (and, during a join test,
// the right alpha entry after it), or null. `error_id` names the internal error raised when the
// pattern does not exist (901, 902, 903, 972).
BindingElement* find_pattern_element(int pattern, long error_id);

// Reads ((get_var) #p #e) from the current partial match without evaluating the call (also the
// hook through which numeric arguments read variables).
void read_variable(const core::ExprNode* call, core::Value* result);

// Variable access primitives (letter u) and the recognised-by-identity tests (letter f).
void my_get_var(core::Value* result);
void get_pointer(core::Value* result);
void my_get_end(core::Value* result);
void my_get_bind(core::Value* result);
double my_nop();
double my_constant();
double my_notconstant();
double my_eq_vars();
double my_neq_vars();
double my_eq_field();
double my_neq_field();

}  // namespace dorva::inference
