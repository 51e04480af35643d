// The pattern network: which rule patterns a newly asserted fact satisfies.
//
// All patterns are merged into one tree of field tests. Depth k tests pattern element k;
// patterns with a common prefix share nodes; each complete pattern ends in an end node that
// holds the alpha memory and the joins the pattern enters from the right. Driving a fact visits
// every path whose tests it passes, including every way of splitting its fields among
// multi-field elements, and each path that consumes the fact exactly becomes an alpha entry.
//
// Network invariant (the compiler guarantees it): among the alternatives of one level, nodes
// whose test is a single "(constant)" call come after all others. A marked node (type 26)
// therefore has only other constants after it, which cannot match the same field.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/expression.h"
#include "engine/core/fact.h"

namespace dorva::inference {

struct AlphaIndex;
struct Join;
struct PartialMatch;

enum PatternNodeType : int16_t {
  kSingleFieldNode = 12,
  kMultiFieldNode = 9,
  kEndNode = 13,
  kMarkedNode = 26,  // transient, during a traversal only
};

// List cell used by the pattern and join networks (join lists, successors).
struct JoinCell {
  Join* item;
  JoinCell* next;
};

// Field order: same level, previous, next level, last level, type, test, join list, alpha memory,
// then what installation derives (the compiled knowledge base leaves it empty).
struct PatternNode {
  PatternNode* same_level;
  PatternNode* previous;
  PatternNode* next_level;
  PatternNode* last_level;
  int16_t type;
  core::ExprNode* test;  // null: no test (wildcard, first occurrence of a variable)
  JoinCell* join_list;   // end nodes only
  PartialMatch* alpha;   // end nodes only: the alpha memory
  // End nodes only: the equality indexes over the alpha memory that joins key on, one bucket
  // link pair per index in every alpha entry.
  AlphaIndex* alpha_indexes = nullptr;
  uint16_t alpha_slots = 0;
};

// A fact's match-list cell: the end nodes it reached, and the alpha entry each match made (the
// cell is part of that entry's record).
struct MatchCell {
  MatchCell* next;
  PatternNode* node;
  PartialMatch* entry = nullptr;
};

// Where multi-field element `element` matched: fields begin..end (1-based; end = begin - 1 for
// an empty segment). Marker lists are sorted by element number.
struct Marker {
  int16_t element;
  int32_t begin;  // fields, as wide as a fact's field count
  int32_t end;
  Marker* next;
};

void install_pattern_network(PatternNode* root);
PatternNode* pattern_network_root();

void drive_fact(core::Fact* fact, PatternNode* root);

// Drives a fact the way drive_fact does, but only through `nodes` (sorted by address; see
// paths_to), and hands every path that matches a whole pattern to `visit` (in traversal order,
// with the markers of that path) instead of recording it: how a rule defined in a running world
// finds the matches working memory already holds without running any other pattern's tests.
// Visiting a fact changes no memory by itself.
using MatchVisitor = void (*)(core::Fact* fact, PatternNode* end_node, const Marker* markers,
                              void* context);
void visit_matches(core::Fact* fact, PatternNode* root,
                   const std::vector<const PatternNode*>& nodes, MatchVisitor visit,
                   void* context);
// The end nodes and every node above them, sorted for visit_matches.
std::vector<const PatternNode*> paths_to(const std::vector<const PatternNode*>& end_nodes);
// Two alpha entries of one fact: true when driving the fact reaches `a` before `b` (depth
// first: alternatives in order, a multi-field node's shorter segments first).
bool walk_order(const PartialMatch* a, const PartialMatch* b);

// Element-to-field mapping: the 1-based field where element k starts and, for a multi-field
// element, its segment length (1 for a single field). Inline: every variable test of a join scan
// maps two elements, mostly without markers.
struct FieldSpan {
  int position;
  int length;
  bool multi_field = false;  // a marker named the element
};
inline FieldSpan element_to_field(const Marker* markers, int element) {
  int position = element;
  for (const Marker* m = markers; m != nullptr; m = m->next) {
    if (m->element == element) return {position, m->end - m->begin + 1, true};
    if (m->element > element) break;
    position += m->end - m->begin;
  }
  return {position, 1, false};
}

Marker* copy_markers(const Marker* markers);
void return_markers(Marker* markers);

// Empties every end node's alpha memory (reset).
void clear_alpha_memories(PatternNode* root);
// Calls fn for every end node of the tree, depth first in alternative order.
void for_each_end_node(PatternNode* root, void (*fn)(PatternNode*, void*), void* context);

// "(get_field)" (letter u): element k of the fact under test.
void my_get_field(core::Value* result);

// The fact under test and its current marker list (null outside a traversal).
const core::Fact* fact_under_test();
const Marker* current_markers();

// Element k of a fact as a value: a single field, or a multi-field value spanning the segment.
void element_value(const core::Fact* fact, const Marker* markers, int element, core::Value* result);

}  // namespace dorva::inference
