/*
 * Walks a fact depth first through the tree of pattern nodes. A path that uses up the fact becomes
 * an alpha entry and goes at once into the joins of its end node, or is handed to a visitor when
 * one is set. The fact and the marker list of the current path live in file-level state, because
 * the field tests read them from there; each entry point saves the state it replaces and puts it
 * back. Markers are linked and released as the recursion goes down and up, so whatever outlives a
 * path needs its own copy.
 */
#include "engine/inference/pattern_network.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/function_registry.h"
#include "engine/core/memory_pool.h"
#include "engine/inference/agenda.h"
#include "engine/inference/join_network.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/match_memory.h"

namespace dorva::inference {

namespace {

PatternNode* g_root = nullptr;

// Traversal state, read by the field tests and "(get_field)". The marker list holds one
// marker per multi-field element passed on the current path, in element order.
const core::Fact* g_fact = nullptr;
Marker* g_markers = nullptr;

bool field_equals_node(const core::FieldElement& field, const core::ExprNode* node) {
  // No conversion between types: a word never equals a string of the same text. A missing node
  // equals nothing, so a "notconstant" test without an argument holds.
  if (node == nullptr || field.type != node->type) return false;
  // Compared as numbers, not bits, so 0.0 equals -0.0.
  if (field.type == core::kNumber) return field.value.number == node->value.number;
  if (field.type == core::kString || field.type == core::kWord) {
    return field.value.symbol == node->value.symbol;
  }
  return field.value.bits == node->value.bits;
}

bool same_field(const core::FieldElement& a, const core::FieldElement& b) {
  if (a.type != b.type) return false;
  if (a.type == core::kNumber) return a.value.number == b.value.number;
  if (a.type == core::kString || a.type == core::kWord) return a.value.symbol == b.value.symbol;
  return a.value.bits == b.value.bits;
}

// Elements e1 and e2 of the fact under test hold the same fields.
bool elements_equal(int e1, int e2) {
  const FieldSpan a = element_to_field(g_markers, e1);
  const FieldSpan b = element_to_field(g_markers, e2);
  // Two empty segments have equal length 0, skip the loop and count as equal.
  if (a.length != b.length) return false;
  for (int k = 0; k < a.length; ++k) {
    // Positions are 1-based and the field array 0-based: a segment at position 3 of length 2 reads
    // indexes 2 and 3.
    const int pa = a.position - 1 + k;
    const int pb = b.position - 1 + k;
    if (pa < 0 || pb < 0 || pa >= g_fact->field_count || pb >= g_fact->field_count) return false;
    if (!same_field(g_fact->fields[pa], g_fact->fields[pb])) return false;
  }
  return true;
}

// Only the number zero and the absence of a value are false; a word or string is true whatever its
// text.
bool truth_of(const core::Value& value) {
  if (value.type == core::kNumber) return value.value.number != 0.0f;
  return value.type != core::kNoValue;
}

// The common primitives are decided here directly, and "or" and "and" recurse so that their
// arguments get the same treatment; anything else goes to the general evaluator.
bool node_test_holds(const core::ExprNode* test, const core::FieldElement& field) {
  if (test->type == core::kFunctionCall) {
    const core::FunctionEntry* entry = test->value.function;
    const Primitives& prims = primitives();
    if (entry == prims.constant) return field_equals_node(field, test->args);
    if (entry == prims.notconstant) return !field_equals_node(field, test->args);
    if (entry == prims.eq_field || entry == prims.neq_field) {
      const core::ExprNode* e1 = test->args;
      const core::ExprNode* e2 = e1 != nullptr ? e1->next_arg : nullptr;
      const bool equal =
          e1 != nullptr && e2 != nullptr && elements_equal(e1->value.index, e2->value.index);
      // A missing argument counts as unequal, so eq_field fails and neq_field holds.
      return entry == prims.eq_field ? equal : !equal;
    }
    if (same_implementation(entry, prims.or_fn)) {
      for (const core::ExprNode* arg = test->args; arg != nullptr; arg = arg->next_arg) {
        if (node_test_holds(arg, field)) return true;
      }
      return false;
    }
    if (same_implementation(entry, prims.and_fn)) {
      for (const core::ExprNode* arg = test->args; arg != nullptr; arg = arg->next_arg) {
        if (!node_test_holds(arg, field)) return false;
      }
      return true;
    }
  }
  // Starts as no value, so an evaluation that leaves the result untouched fails the test.
  core::Value value = core::no_value();
  core::evaluate_expression(test, &value);
  return truth_of(value);
}

// Only a bare "constant" call qualifies. One nested in "or" or "and" does not, because two such
// alternatives may both accept a field and the level must then go on.
bool is_constant_test(const core::ExprNode* test) {
  return test != nullptr && test->type == core::kFunctionCall &&
         test->value.function == primitives().constant;
}

// Set while a fact already in working memory is driven again to prime a new rule.
MatchVisitor g_visitor = nullptr;
void* g_visitor_context = nullptr;
const std::vector<const PatternNode*>* g_visited_nodes = nullptr;  // sorted; null: all

// Must search with the same ordering paths_to sorts by. A null list skips nothing, while an empty
// one skips every node.
bool skipped(const PatternNode* node) {
  return g_visited_nodes != nullptr &&
         !std::binary_search(g_visited_nodes->begin(), g_visited_nodes->end(), node,
                             std::less<const PatternNode*>());
}

void record_match(core::Fact* fact, PatternNode* end_node) {
  if (g_visitor != nullptr) {
    // The visitor sees the live marker list, which is taken apart as the walk backs out; it must
    // copy what it keeps.
    g_visitor(fact, end_node, g_markers, g_visitor_context);
    return;
  }
  PartialMatch* entry = new_alpha_entry(end_node, fact, copy_markers(g_markers));
  // Inserted before any join is entered, so a left match produced in the loop below can already
  // find this entry when a later join reads the same end node's memory.
  alpha_insert(end_node, entry);
  for (const JoinCell* join = end_node->join_list; join != nullptr; join = join->next) {
    set_activation_source(entry, join->item);
    enter_join(entry, join->item, kRight);
  }
  set_activation_source(nullptr, nullptr);
}

// Drives the fact through the alternatives starting at `node`, which test element `element`;
// `consumed` fields are already matched, and `tail` is the end link of the marker list.
void drive_level(core::Fact* fact, PatternNode* node, int element, int consumed, Marker** tail) {
  const int count = fact->field_count;
  for (PatternNode* n = node; n != nullptr; n = n->same_level) {
    if (skipped(n)) continue;
    switch (n->type) {
      case kEndNode:
        // Fields left over mean the pattern is too short for the fact, so this path records
        // nothing.
        if (consumed == count) record_match(fact, n);
        break;
      case kSingleFieldNode: {
        if (consumed == count) break;
        if (n->test != nullptr && !node_test_holds(n->test, fact->fields[consumed])) break;
        // Other alternatives of the level may accept the same field too, so the loop continues
        // after the subtree.
        if (!is_constant_test(n->test)) {
          drive_level(fact, n->next_level, element + 1, consumed + 1, tail);
          break;
        }
        // A constant that matched: the remaining alternatives are other constants, which
        // cannot match this field, so the level is done.
        n->type = kMarkedNode;
        drive_level(fact, n->next_level, element + 1, consumed + 1, tail);
        // A node left marked would fall to the default case and match no later fact.
        n->type = kSingleFieldNode;
        return;
      }
      case kMultiFieldNode: {
        PatternNode* next = n->next_level;
        auto* marker = core::get_struct<Marker>();
        marker->element = static_cast<int16_t>(element);
        marker->begin = static_cast<int32_t>(consumed + 1);
        marker->next = nullptr;
        *tail = marker;
        // When only an end node follows, just the segment reaching the last field can succeed, so
        // the shorter splits are not tried. With 4 fields and 1 consumed, the marker spans 2 to 4.
        if (next != nullptr && next->type == kEndNode && next->same_level == nullptr) {
          marker->end = static_cast<int32_t>(count);
          drive_level(fact, next, element + 1, count, &marker->next);
        } else {
          // Starts with the empty segment and lengthens it: with 4 fields and 1 consumed, begin
          // stays 2 and end takes 1, 2, 3 and 4. walk_order depends on this shortest-first order.
          for (int last = consumed; last <= count; ++last) {
            marker->end = static_cast<int32_t>(last);
            drive_level(fact, next, element + 1, last, &marker->next);
          }
        }
        *tail = nullptr;
        // Deeper levels have already unlinked their own markers, so this one is the last of the
        // list and goes back alone.
        core::return_struct(marker);
        break;
      }
      default:
        break;
    }
  }
}

// The loop reads same_level after the call, so fn must not unlink the node it is given.
void visit_end_nodes(PatternNode* node, void (*fn)(PatternNode*, void*), void* context) {
  for (PatternNode* n = node; n != nullptr; n = n->same_level) {
    if (n->type == kEndNode) {
      fn(n, context);
    } else if (n->next_level != nullptr) {
      visit_end_nodes(n->next_level, fn, context);
    }
  }
}

}  // namespace

namespace {

int32_t segment_end(const Marker* markers, int element) {
  for (const Marker* m = markers; m != nullptr; m = m->next) {
    if (m->element == element) return m->end;
  }
  return 0;
}

}  // namespace

// Rebuilds both paths by climbing last_level from the end nodes, then compares them from the root
// down without driving the fact again.
bool walk_order(const PartialMatch* a, const PartialMatch* b) {
  std::vector<const PatternNode*> path_a;
  std::vector<const PatternNode*> path_b;
  for (const PatternNode* n = a->holder.end_node; n != nullptr; n = n->last_level) {
    path_a.push_back(n);
  }
  for (const PatternNode* n = b->holder.end_node; n != nullptr; n = n->last_level) {
    path_b.push_back(n);
  }
  const Marker* markers_a = a->elements[0].markers;
  const Marker* markers_b = b->elements[0].markers;
  // From the root down: the first level where the paths part, or a segment differs, decides.
  for (std::size_t d = 0; d < path_a.size() && d < path_b.size(); ++d) {
    // The paths were collected leaf first, so depth d is read from the back.
    const PatternNode* na = path_a[path_a.size() - 1 - d];
    const PatternNode* nb = path_b[path_b.size() - 1 - d];
    if (na != nb) {
      // If nb lies further along the level from na, the walk tries na first.
      for (const PatternNode* n = na->same_level; n != nullptr; n = n->same_level) {
        if (n == nb) return true;
      }
      return false;
    }
    if (na->type == kMultiFieldNode) {
      // The root level tests element 1, so depth d tests element d + 1.
      const int element = static_cast<int>(d) + 1;
      const int32_t ea = segment_end(markers_a, element);
      const int32_t eb = segment_end(markers_b, element);
      // Earlier segments were equal, so both begin at the same field and the smaller end is the
      // shorter segment, which is tried first.
      if (ea != eb) return ea < eb;
    }
  }
  // Same path and same splits: neither comes first, which keeps the order strict enough for
  // sorting.
  return false;
}

void install_pattern_network(PatternNode* root) { g_root = root; }
PatternNode* pattern_network_root() { return g_root; }

void drive_fact(core::Fact* fact, PatternNode* root) {
  // Saved so that a traversal started from inside a test cannot corrupt the outer one.
  const core::Fact* saved_fact = g_fact;
  Marker* saved_markers = g_markers;
  g_fact = fact;
  g_markers = nullptr;
  // The tail is g_markers itself, so the first marker linked is visible to the field tests
  // immediately.
  drive_level(fact, root, 1, 0, &g_markers);
  g_fact = saved_fact;
  g_markers = saved_markers;
}

void visit_matches(core::Fact* fact, PatternNode* root,
                   const std::vector<const PatternNode*>& nodes, MatchVisitor visit,
                   void* context) {
  MatchVisitor saved_visitor = g_visitor;
  void* saved_context = g_visitor_context;
  const std::vector<const PatternNode*>* saved_nodes = g_visited_nodes;
  g_visitor = visit;
  g_visitor_context = context;
  // Only the address is kept, so the vector must stay alive and sorted until the walk returns.
  g_visited_nodes = &nodes;
  drive_fact(fact, root);
  g_visitor = saved_visitor;
  g_visitor_context = saved_context;
  g_visited_nodes = saved_nodes;
}

std::vector<const PatternNode*> paths_to(const std::vector<const PatternNode*>& end_nodes) {
  std::vector<const PatternNode*> nodes;
  for (const PatternNode* n : end_nodes) {
    for (; n != nullptr; n = n->last_level) nodes.push_back(n);
  }
  // Patterns with a common prefix add the same ancestors repeatedly; sorting brings the duplicates
  // together for unique to drop.
  std::sort(nodes.begin(), nodes.end(), std::less<const PatternNode*>());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

const core::Fact* fact_under_test() { return g_fact; }
const Marker* current_markers() { return g_markers; }

void element_value(const core::Fact* fact, const Marker* markers, int element,
                   core::Value* result) {
  *result = core::no_value();
  if (fact == nullptr) return;
  const FieldSpan span = element_to_field(markers, element);
  if (span.multi_field) {
    result->type = core::kMultiField;
    result->origin = const_cast<core::Fact*>(fact);
    // Turns 1-based positions into 0-based inclusive bounds: position 3 with length 2 gives 2 to
    // 3, and an empty segment there gives 2 to 1.
    result->begin = static_cast<int32_t>(span.position - 1);
    result->end = static_cast<int32_t>(span.position - 1 + span.length - 1);
    return;
  }
  // An element beyond the fact leaves the result as no value.
  if (span.position < 1 || span.position > fact->field_count) return;
  result->type = fact->fields[span.position - 1].type;
  result->value = fact->fields[span.position - 1].value;
}

Marker* copy_markers(const Marker* markers) {
  Marker* head = nullptr;
  Marker** tail = &head;
  for (const Marker* m = markers; m != nullptr; m = m->next) {
    auto* copy = core::get_struct<Marker>();
    copy->element = m->element;
    copy->begin = m->begin;
    copy->end = m->end;
    copy->next = nullptr;
    *tail = copy;
    // Appending at the tail keeps the element order, on which element_to_field relies to stop
    // early.
    tail = &copy->next;
  }
  return head;
}

void return_markers(Marker* markers) {
  while (markers != nullptr) {
    // Read before the marker goes back to the pool, after which its fields can no longer be relied
    // on.
    Marker* next = markers->next;
    core::return_struct(markers);
    markers = next;
  }
}

void clear_alpha_memories(PatternNode* root) {
  visit_end_nodes(
      root, [](PatternNode* n, void*) { alpha_clear(n); }, nullptr);
}

void for_each_end_node(PatternNode* root, void (*fn)(PatternNode*, void*), void* context) {
  visit_end_nodes(root, fn, context);
}

void my_get_field(core::Value* result) {
  const core::ExprNode* k = core::get_argument(1);
  // A missing argument becomes element 0, which maps to position 0 and so yields no value.
  element_value(g_fact, g_markers, k != nullptr ? k->value.index : 0, result);
}

}  // namespace dorva::inference
