#include "engine/inference/rule_changes.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/memory_pool.h"
#include "engine/inference/agenda.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/match_memory.h"

namespace dorva::inference {

namespace {

bool contains(const std::vector<Join*>& joins, std::size_t from, const Join* join) {
  return std::find(joins.begin() + static_cast<std::ptrdiff_t>(from), joins.end(), join) !=
         joins.end();
}

bool same_markers(const Marker* a, const Marker* b) {
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
    if (a->element != b->element || a->begin != b->begin || a->end != b->end) return false;
  }
  return a == nullptr && b == nullptr;
}

// One fact replayed into the new part of a rule.
struct Replay {
  const RulePart* part;
  MatchCell* previous_cell = nullptr;  // the cell of the match visited before, in this fact
  std::vector<PartialMatch*> reached;  // this fact's alpha entries visited so far
};

// The cell of a match made now belongs where the traversal would have put it when the fact was
// asserted: the list is newest first, so just before the cell of the match visited before it
// (at the end when it is the first).
void place_cell(core::Fact* fact, MatchCell* cell, MatchCell* before) {
  fact->match_list = cell->next;  // new_alpha_entry pushed it at the head
  MatchCell** link = &fact->match_list;
  while (*link != before) link = &(*link)->next;
  cell->next = *link;
  *link = cell;
}

void replay_match(core::Fact* fact, PatternNode* end_node, const Marker* markers, void* context) {
  auto* replay = static_cast<Replay*>(context);
  const RulePart& part = *replay->part;
  PartialMatch* entry = nullptr;
  MatchCell* cell = nullptr;
  const auto& fresh = part.new_end_nodes;
  if (std::find(fresh.begin(), fresh.end(), end_node) != fresh.end()) {
    entry = new_alpha_entry(end_node, fact, copy_markers(markers));
    cell = fact->match_list;
    place_cell(fact, cell, replay->previous_cell);
    alpha_insert(end_node, entry);
  } else {
    for (MatchCell* c = fact->match_list; c != nullptr; c = c->next) {
      if (c->node == end_node && same_markers(c->entry->elements[0].markers, markers)) {
        cell = c;
        entry = c->entry;
        break;
      }
    }
    if (entry == nullptr) return;  // a node made for the rule that no other pattern reached
  }
  replay->previous_cell = cell;
  replay->reached.push_back(entry);
  for (const JoinCell* jc = end_node->join_list; jc != nullptr; jc = jc->next) {
    if (!contains(part.joins, part.first_new, jc->item)) continue;
    set_activation_source(entry, jc->item);
    enter_join(entry, jc->item, kRight);
  }
  set_activation_source(nullptr, nullptr);
}

void take_out_of_match_list(PartialMatch* entry) {
  core::Fact* fact = entry->elements[0].fact;
  for (MatchCell** link = &fact->match_list; *link != nullptr; link = &(*link)->next) {
    if ((*link)->entry == entry) {
      *link = (*link)->next;
      return;
    }
  }
}

void unlink_join(JoinCell** list, const Join* join) {
  for (JoinCell** link = list; *link != nullptr; link = &(*link)->next) {
    if ((*link)->item == join) {
      *link = (*link)->next;
      return;
    }
  }
}

// Takes an end node left without joins out of the tree, and every ancestor left without children.
void remove_pattern_path(PatternNode* node, PatternNode** root) {
  while (node != nullptr && node->next_level == nullptr) {
    PatternNode* parent = node->last_level;
    if (node->previous != nullptr) {
      node->previous->same_level = node->same_level;
    } else if (parent != nullptr) {
      parent->next_level = node->same_level;
    } else {
      *root = node->same_level;
    }
    if (node->same_level != nullptr) node->same_level->previous = node->previous;
    node->same_level = node->previous = nullptr;
    node = parent;
  }
}

}  // namespace

bool network_is_idle() {
  return fact_count() == 0 && agenda_head() == nullptr && !not_markers_taken();
}

void prime_rule(const RulePart& part) {
  for (std::size_t k = part.first_new; k < part.joins.size(); ++k) {
    index_new_join(part.joins[k], static_cast<int>(k) + 1);
  }
  if (part.first_new == part.joins.size()) return;
  Join* first = part.joins[part.first_new];
  begin_priming();
  if (part.first_new == 0 && first->rhs_kind == '-' && reset_done()) {
    // As at the reset, before any fact of today's working memory was there.
    const std::vector<PartialMatch*> none;
    set_priming_horizon(-1, &none);
    seed_negated_entry_join(first);
  }
  // Only the paths to the rule's own patterns: no other pattern's tests run again.
  std::vector<const PatternNode*> ends;
  for (std::size_t k = part.first_new; k < part.joins.size(); ++k) {
    ends.push_back(part.joins[k]->pattern);
  }
  const std::vector<const PatternNode*> nodes = paths_to(ends);
  for (core::Fact* fact = next_fact(nullptr); fact != nullptr; fact = next_fact(fact)) {
    Replay replay{&part, nullptr, {}};
    set_priming_horizon(fact->id, &replay.reached);
    set_priming_time(fact->id);
    visit_matches(fact, pattern_network_root(), nodes, &replay_match, &replay);
  }
  set_priming_horizon(INT32_MAX, nullptr);
  end_priming();
}

void remove_rule(const RulePart& part, PatternNode** root) {
  // Its activations: the terminal join is the rule's own, and so is its actions call.
  const core::ExprNode* name = part.terminal->test;
  const core::ExprNode* actions =
      name != nullptr && name->next_arg != nullptr ? name->next_arg->next_arg : nullptr;
  for (Activation* a = agenda_head(); a != nullptr;) {
    Activation* next = a->next;
    if (a->actions == actions) discard_partial_match(a->basis);
    a = next;
  }
  Join* below = part.terminal;
  for (std::size_t k = part.joins.size(); k-- > 0;) {
    Join* join = part.joins[k];
    unlink_join(&join->successors, below);
    if (join->successors != nullptr) return;  // another rule goes on from here
    beta_clear(join);
    PatternNode* end_node = join->pattern;
    unlink_join(&end_node->join_list, join);
    if (end_node->join_list == nullptr) {
      while (end_node->alpha != nullptr) {
        PartialMatch* entry = end_node->alpha;
        take_out_of_match_list(entry);
        discard_partial_match(entry);
      }
      alpha_clear(end_node);
      remove_pattern_path(end_node, root);
    }
    below = join;
  }
}

}  // namespace dorva::inference
