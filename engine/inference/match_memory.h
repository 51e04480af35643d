// Alpha and beta memories: where partial matches wait to be joined.
//
// An alpha memory belongs to an end node of the pattern network and holds the alpha entries
// (one-element partial matches) of the facts that matched the whole pattern; a beta memory
// belongs to a join and holds the partial matches that arrived from its left. Both are lists,
// newest first, and every scan meets the partial matches in that order: the order in which joins
// combine matches decides the order of activations, so an index added here later must keep it.
// The join logic reaches the memories only through these functions.
//
// A memory owns its partial matches: removing or clearing returns them (elements, markers and
// header) to the pool.
#pragma once

#include <cstdint>

#include "engine/inference/join_network.h"
#include "engine/inference/pattern_network.h"

namespace dorva::inference {

// A new partial match with the given elements (now owned by it), negation count 0.
PartialMatch* new_partial_match(BindingElement* elements);

void alpha_insert(PatternNode* end_node, PartialMatch* entry);
// Removes and returns to the pool every entry holding the id; the number removed.
int alpha_remove_containing(PatternNode* end_node, int32_t id);
void alpha_clear(PatternNode* end_node);

void beta_insert(Join* join, PartialMatch* pm);
int beta_remove_containing(Join* join, int32_t id);
void beta_clear(Join* join);

// Visits the partial matches in memory order (newest first). `visit` may change the partial
// match it is given but must not add to or remove from the memory being scanned.
template <typename Visit>
void scan_memory(PartialMatch* head, Visit&& visit) {
  for (PartialMatch* pm = head; pm != nullptr;) {
    PartialMatch* next = pm->next;
    visit(pm);
    pm = next;
  }
}
template <typename Visit>
void scan_alpha(const PatternNode* end_node, Visit&& visit) {
  scan_memory(end_node->alpha, visit);
}
template <typename Visit>
void scan_beta(const Join* join, Visit&& visit) {
  scan_memory(join->beta, visit);
}

}  // namespace dorva::inference
