#include "engine/inference/match_memory.h"

#include "engine/core/memory_pool.h"

namespace dorva::inference {

namespace {

int remove_containing(PartialMatch** head, int32_t id) {
  int removed = 0;
  for (PartialMatch** link = head; *link != nullptr;) {
    PartialMatch* pm = *link;
    if (partial_match_contains(pm, id)) {
      *link = pm->next;
      return_partial_match(pm);
      ++removed;
    } else {
      link = &pm->next;
    }
  }
  return removed;
}

void clear(PartialMatch** head) {
  while (*head != nullptr) {
    PartialMatch* pm = *head;
    *head = pm->next;
    return_partial_match(pm);
  }
}

}  // namespace

PartialMatch* new_partial_match(BindingElement* elements) {
  auto* pm = core::get_struct<PartialMatch>();
  pm->elements = elements;
  pm->negation_count = 0;
  pm->next = nullptr;
  return pm;
}

void alpha_insert(PatternNode* end_node, PartialMatch* entry) {
  entry->next = end_node->alpha;
  end_node->alpha = entry;
}

int alpha_remove_containing(PatternNode* end_node, int32_t id) {
  return remove_containing(&end_node->alpha, id);
}

void alpha_clear(PatternNode* end_node) { clear(&end_node->alpha); }

void beta_insert(Join* join, PartialMatch* pm) {
  pm->next = join->beta;
  join->beta = pm;
}

int beta_remove_containing(Join* join, int32_t id) { return remove_containing(&join->beta, id); }

void beta_clear(Join* join) { clear(&join->beta); }

}  // namespace dorva::inference
