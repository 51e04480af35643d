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
#include <vector>

#include "engine/core/expression.h"
#include "engine/core/fact.h"
#include "engine/inference/pattern_network.h"

namespace dorva::inference {

struct Activation;
struct JoinIndex;
struct TestPlan;
struct PartialMatch;

// A fact and its markers, or a not-marker: no fact, and its negative id where the markers would
// be (a not-marker has none). Two words, so a partial match's elements pack four to a cache
// line; the fact number is read through the fact. Read `markers` only where `fact` is set. The
// elements of a partial match are one array in pattern order, kept in the partial match's own
// record where it fits (see match_memory.h), so a match costs one pool block, not one per
// pattern.
struct BindingElement {
  core::Fact* fact;
  union {
    Marker* markers;         // when fact is set
    intptr_t not_marker_id;  // when it is not
  };
  int32_t id() const { return fact != nullptr ? fact->id : static_cast<int32_t>(not_marker_id); }
};
static_assert(sizeof(BindingElement) == 16);

// Where a partial match is kept, which decides how it is taken out again.
enum class MatchHome : uint8_t {
  kLoose,        // being built or passed on, or owned by a caller
  kAlphaMemory,  // an end node's alpha memory (and its indexes)
  kBetaMemory,   // a join's beta memory: its list or, for an indexed join, its buckets
  kActivation,   // the basis of an activation on the agenda
  kFiring,       // the basis of the activation being fired: off the agenda, left alone
};

enum JoinSide { kLeft = 0, kRight = 1 };

// Field order: elements, negation count, next; the bookkeeping fills the padding and follows.
//
// The partial matches the engine keeps form a tree by what each was made from: a partial match
// is a child of its left parent (the partial match whose elements it copies first) and of its
// right parent (the alpha entry whose element it copies last), and retraction or blocking
// removes subtrees (match_memory.h) instead of scanning memories and the agenda.
struct PartialMatch {
  BindingElement* elements;  // `count` elements, one per pattern, in pattern order
  int32_t negation_count;    // negated joins: matching right entries (>= 0) or -(not-marker id)
  MatchHome home = MatchHome::kLoose;
  uint8_t layout = 0;  // record layout and marks (match_memory.cpp)
  uint16_t count = 0;
  PartialMatch* next;  // next in the same memory, or in the same bucket
  union {
    PartialMatch** link = nullptr;  // in a memory: the link that points at this one
    Activation* agenda_prev;        // kActivation: the activation before its own on the agenda
  };
  union {
    Join* join;              // kBetaMemory
    Activation* activation;  // kActivation
    PatternNode* end_node;   // kAlphaMemory
  } holder{nullptr};
  PartialMatch* children = nullptr;  // newest first (match_memory.h: the tree)
};

// Field order: beta memory, lhs kind, rhs kind, test, extra test, negation state, successors,
// pattern, then what installation derives (the compiled knowledge base leaves it empty).
struct Join {
  PartialMatch* beta;          // left partial matches (not for entry joins, nor indexed joins)
  char lhs_kind;               // 'e' entry, '+' follows another join
  char rhs_kind;               // '+' positive, '-' negated, 't' terminal
  core::ExprNode* test;        // join test; terminal: rule list (name word, salience index, progn)
  core::ExprNode* extra_test;  // negated joins: test when the negation becomes satisfied
  int32_t negation_state;  // negated entry joins: matching facts, or the not-marker id passed on
  JoinCell* successors;    // null for a terminal join
  PatternNode* pattern;    // end node of the right input; null for a terminal join
  JoinIndex* index = nullptr;  // equality index over both inputs, or null: full scans
  // Negated entry joins: what was passed on with the not-marker (children linked kLeft).
  PartialMatch* passed = nullptr;
  const TestPlan* plan = nullptr;  // `test` decoded, where plan_join_test could
};

void enter_join(PartialMatch* pm, Join* join, int side);
// Installation: a join test made only of ((eq_vars) ...) and ((neq_vars) ...) calls, alone or
// under "&&", is decoded once into the join's plan (a scan runs it on every candidate); any
// other test is evaluated as it stands. release_join_plans frees the plans of every join planned
// before, which must all be planned again or gone.
void plan_join_test(Join* join);
void release_join_plans();
// Withdraws a retracted fact: its alpha entries, every partial match and activation that holds
// it, and the negations it blocked (released once it has left every alpha memory).
void withdraw_fact(core::Fact* fact);
void clear_join_memories(PatternNode* root);
void seed_negated_entry_joins(PatternNode* root);
void reset_not_marker_counter();  // next not-marker is -2
bool not_markers_taken();         // a not-marker was made since the counter was reset
// Priming a rule defined in a running world replays working memory fact by fact; while it does,
// a join entered from the left meets only the alpha entries of earlier facts and those of fact
// `id` in `reached` (the matches its traversal has reached), as it would have when that fact was
// asserted. INT32_MAX and null (the defaults) outside priming.
void set_priming_horizon(int32_t id, const std::vector<PartialMatch*>* reached);
// Seeds one negated entry join as reset does (nothing for any other join).
void seed_negated_entry_join(Join* join);

// Compares ids, not fact pointers (not-markers have no fact). Inline: the full-scan reference
// calls it for every partial match of a memory or the agenda.
inline bool partial_match_contains(const PartialMatch* pm, int32_t id) {
  for (int i = 0; i < pm->count; ++i) {
    if (pm->elements[i].id() == id) return true;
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
