#include "engine/inference/join_network.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/evaluator.h"
#include "engine/core/function_registry.h"
#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/agenda.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/match_memory.h"
#include "engine/text/router.h"

namespace dorva::inference {

namespace {

int32_t g_not_marker_counter = -2;
// While a new rule is primed, the fact being replayed: alpha entries of later facts are not yet
// there in the world being replayed, nor those of this fact that its traversal has not reached.
int32_t g_horizon = INT32_MAX;
const std::vector<PartialMatch*>* g_reached = nullptr;

bool beyond_horizon(const PartialMatch* entry) {
  const int32_t id = entry->elements[0].fact->id;
  if (id < g_horizon) return false;
  if (id > g_horizon) return true;
  return std::find(g_reached->begin(), g_reached->end(), entry) == g_reached->end();
}

int32_t take_not_marker_id() { return g_not_marker_counter--; }

// Left elements then one right element: the entry's, or a new not-marker's when `entry` is null
// (a release: a child of `left` or, for a negated entry join, of its list `passed`).
PartialMatch* combined(PartialMatch* left, PartialMatch* entry, PartialMatch** passed) {
  PartialMatch** list = passed != nullptr ? passed : left != nullptr ? &left->children : nullptr;
  return new_extended(left, list, entry, entry != nullptr ? 0 : take_not_marker_id());
}

bool same_field(const core::FieldElement& a, const core::FieldElement& b) {
  if (a.type != b.type) return false;
  if (a.type == core::kNumber) return a.value.number == b.value.number;
  if (a.type == core::kString || a.type == core::kWord) return a.value.symbol == b.value.symbol;
  return a.value.bits == b.value.bits;
}

bool truth_of(const core::Value& value) {
  if (value.type == core::kNumber) return value.value.number != 0.0f;
  return value.type != core::kNoValue;
}

// Element `index` (1-based) of a partial match, or null.
const BindingElement* nth_element(const PartialMatch* pm, int index) {
  return index >= 1 && index <= pm->count ? &pm->elements[index - 1] : nullptr;
}

// The fields of element e of a binding element's fact, through its own markers.
struct ElementRange {
  const core::Fact* fact;
  FieldSpan span;
};
ElementRange range_of(const BindingElement* element, int e) {
  if (element == nullptr || element->fact == nullptr) return {nullptr, {1, 0, false}};
  return {element->fact, element_to_field(element->markers, e)};
}

bool ranges_equal(const ElementRange& a, const ElementRange& b) {
  if (a.span.length != b.span.length) return false;
  for (int k = 0; k < a.span.length; ++k) {
    const int pa = a.span.position - 1 + k;
    const int pb = b.span.position - 1 + k;
    if (a.fact == nullptr || b.fact == nullptr || pa < 0 || pb < 0 || pa >= a.fact->field_count ||
        pb >= b.fact->field_count) {
      return false;
    }
    if (!same_field(a.fact->fields[pa], b.fact->fields[pb])) return false;
  }
  return true;
}

int index_arg(const core::ExprNode*& arg) {
  if (arg == nullptr) return 0;
  const int value = arg->value.index;
  arg = arg->next_arg;
  return value;
}

// ((eq_vars) #p1 #e1 #p2 #e2): element e1 of pattern p1 against element e2 of pattern p2.
struct VarTest {
  int p1;
  int e1;
  int p2;
  int e2;
  bool equal;  // eq_vars; else neq_vars
};

VarTest var_test(const core::ExprNode* call, bool equal) {
  const core::ExprNode* arg = call->args;
  const int p1 = index_arg(arg);
  const int e1 = index_arg(arg);
  const int p2 = index_arg(arg);
  const int e2 = index_arg(arg);
  return {p1, e1, p2, e2, equal};
}

// Element e1 of `first`'s fact against element e2 of `second`'s.
inline bool elements_equal(const BindingElement* first, int e1, const BindingElement* second,
                           int e2) {
  // Most elements matched no multi-field element: element e is field e, and so one field each.
  const core::Fact* a = first->fact;
  const core::Fact* b = second->fact;
  if (first->markers == nullptr && second->markers == nullptr && a != nullptr && b != nullptr)
      [[likely]] {
    const unsigned ia = static_cast<unsigned>(e1 - 1);  // e < 1 wraps round, out of range
    const unsigned ib = static_cast<unsigned>(e2 - 1);
    if (ia >= static_cast<unsigned>(a->field_count) || ib >= static_cast<unsigned>(b->field_count))
      return false;
    return same_field(a->fields[ia], b->fields[ib]);
  }
  return ranges_equal(range_of(first, e1), range_of(second, e2));
}

bool vars_equal(const VarTest& t, const PartialMatch* left, const PartialMatch* right) {
  const int p1 = t.p1;
  const int e1 = t.e1;
  const int p2 = t.p2;
  const int e2 = t.e2;
  const BindingElement* first = nullptr;
  if (right != nullptr && !(p1 == 1 && left != nullptr)) {
    first = &right->elements[0];
  } else if (left != nullptr) {
    first = nth_element(left, p1);
  }
  const BindingElement* second =
      p2 == p1 ? first : (left != nullptr ? nth_element(left, p2) : nullptr);
  if (first == nullptr || second == nullptr) core::fatal_system_error(902);
  return elements_equal(first, e1, second, e2);
}

// The join test between a left partial match and a right alpha entry (either may be null).
bool join_test(const core::ExprNode* test, PartialMatch* left, PartialMatch* right) {
  if (test == nullptr) return true;
  if (test->type == core::kFunctionCall) {
    const core::FunctionEntry* entry = test->value.function;
    const Primitives& prims = primitives();
    if (entry == prims.eq_vars) return vars_equal(var_test(test, true), left, right);
    if (entry == prims.neq_vars) return !vars_equal(var_test(test, false), left, right);
    if (same_implementation(entry, prims.or_fn)) {
      for (const core::ExprNode* arg = test->args; arg != nullptr; arg = arg->next_arg) {
        if (join_test(arg, left, right)) return true;
      }
      return false;
    }
    if (same_implementation(entry, prims.and_fn)) {
      for (const core::ExprNode* arg = test->args; arg != nullptr; arg = arg->next_arg) {
        if (!join_test(arg, left, right)) return false;
      }
      return true;
    }
  }
  // A general expression reads the variables of both sides through the current partial match;
  // the firing's own environment is restored afterwards (asserts run joins during actions).
  PartialMatch* saved_left = current_partial_match();
  PartialMatch* saved_right = current_right_match();
  set_current_partial_match(left, right);
  core::Value value = core::no_value();
  core::evaluate_expression(test, &value);
  set_current_partial_match(saved_left, saved_right);
  return truth_of(value);
}

}  // namespace

// The conjuncts in evaluation order; "&&" stops at the first false, as the plan's loop does.
//
// A join that is not an entry join always tests a left partial match and a right entry, so each
// operand is known beforehand: operand 1 is the right entry's element unless p1 is 1, operand 2
// element p2 of the left partial match (or operand 1 again when p2 is p1).
struct PlannedTest {
  int first;   // index into the left partial match's elements, or -1: the right entry's
  int second;  // likewise
  int e1;
  int e2;
  bool equal;  // eq_vars; else neq_vars
};

struct TestPlan {
  static constexpr int kMaxTests = 8;
  int count;
  PlannedTest tests[kMaxTests];
  TestPlan* next_owned;
};

namespace {

TestPlan* g_plans = nullptr;

bool decode_test(const core::ExprNode* test, TestPlan& plan) {
  if (test == nullptr || test->type != core::kFunctionCall) return false;
  const core::FunctionEntry* entry = test->value.function;
  const Primitives& prims = primitives();
  if (entry == prims.eq_vars || entry == prims.neq_vars) {
    const VarTest t = var_test(test, entry == prims.eq_vars);
    // A pattern that cannot exist is left to the evaluated test (and its internal error).
    if (plan.count == TestPlan::kMaxTests || t.p1 < 1 || t.p2 < 1) return false;
    const int first = t.p1 == 1 ? 0 : -1;
    plan.tests[plan.count++] = {first, t.p2 == t.p1 ? first : t.p2 - 1, t.e1, t.e2, t.equal};
    return true;
  }
  if (!same_implementation(entry, prims.and_fn)) return false;
  for (const core::ExprNode* arg = test->args; arg != nullptr; arg = arg->next_arg) {
    if (!decode_test(arg, plan)) return false;
  }
  return true;
}

// The join's own test between a left partial match and a right alpha entry.
bool test_join(const Join* join, PartialMatch* left, PartialMatch* right) {
  const TestPlan* plan = join->plan;
  if (plan == nullptr) return join->test == nullptr || join_test(join->test, left, right);
  const BindingElement* left_elements = left->elements;
  const int left_count = left->count;
  auto operand = [&](int i) -> const BindingElement* {
    if (i < 0) return &right->elements[0];
    if (i >= left_count) core::fatal_system_error(902);
    return &left_elements[i];
  };
  const PlannedTest* t = plan->tests;
  for (const PlannedTest* end = t + plan->count; t != end; ++t) {
    if (elements_equal(operand(t->first), t->e1, operand(t->second), t->e2) != t->equal)
      return false;
  }
  return true;
}

void pass_on(PartialMatch* pm, const JoinCell* successors) {
  if (successors == nullptr) {
    return_partial_match(pm);
    return;
  }
  for (const JoinCell* cell = successors; cell != nullptr; cell = cell->next) {
    if (cell->next == nullptr) {
      enter_join(pm, cell->item, kLeft);
      continue;
    }
    enter_join(new_copy(pm), cell->item, kLeft);
  }
}

// The full-scan reference: removes the partial matches holding `id` from the successors' beta
// memories and from all joins below them.
void remove_below(const JoinCell* successors, int32_t id) {
  for (const JoinCell* cell = successors; cell != nullptr; cell = cell->next) {
    Join* join = cell->item;
    if (join->rhs_kind == 't') continue;
    beta_remove_containing(join, id);
    remove_below(join->successors, id);
  }
}

// Withdrawal below a positive pattern: descend only where something was removed, since a join
// whose memory never held the fact cannot have passed it on. (Full-scan reference.)
void withdraw_below(const JoinCell* successors, int32_t id) {
  for (const JoinCell* cell = successors; cell != nullptr; cell = cell->next) {
    Join* join = cell->item;
    if (join->rhs_kind == 't') continue;
    if (beta_remove_containing(join, id) > 0) withdraw_below(join->successors, id);
  }
}

void clear_below(const JoinCell* successors) {
  for (const JoinCell* cell = successors; cell != nullptr; cell = cell->next) {
    Join* join = cell->item;
    if (join->rhs_kind == 't') continue;
    beta_clear(join);
    clear_below(join->successors);
  }
}

// A matching right entry arrived for the left partial match x of a negated join.
void block(PartialMatch* x, const Join* join) {
  if (x->negation_count >= 0) {
    ++x->negation_count;
    return;
  }
  const int32_t marker = x->negation_count;
  x->negation_count = 1;
  if (indexed_matching()) {
    discard_descendants(&x->children);
  } else {
    remove_activations_of_fact(marker);
    remove_below(join->successors, marker);
  }
}

void activate(PartialMatch* pm, const Join* terminal) {
  const core::ExprNode* name = terminal->test;
  const core::ExprNode* salience = name != nullptr ? name->next_arg : nullptr;
  core::ExprNode* actions = salience != nullptr ? salience->next_arg : nullptr;
  add_activation(name != nullptr ? core::symbol_text(name->value.symbol) : "",
                 salience != nullptr ? salience->value.index : 0, actions, pm);
}

void enter_entry_from_right(PartialMatch* entry, Join* join) {
  if (join->rhs_kind != '-') {
    if (!test_join(join, nullptr, entry)) return;
    PartialMatch* pm = new_extended(nullptr, nullptr, entry, 0);
    pass_on(pm, join->successors);
    return;
  }
  if (join->test != nullptr) core::fatal_system_error(602);
  if (join->negation_state < 0) {
    // Everything below holds the not-marker.
    if (indexed_matching()) {
      discard_descendants(&join->passed);
    } else {
      remove_activations_of_fact(join->negation_state);
      clear_below(join->successors);
    }
    join->negation_state = 1;
  } else {
    ++join->negation_state;
  }
}

// The negation of a left partial match became satisfied: a copy tagged with a new not-marker, a
// child of the left partial match.
PartialMatch* released(PartialMatch* r) {
  PartialMatch* pm = combined(r, nullptr, nullptr);
  r->negation_count = static_cast<int32_t>(pm->elements[pm->count - 1].not_marker_id);
  return pm;
}

// A negated entry join became satisfied: a partial match of one new not-marker.
PartialMatch* released_entry(Join* join) {
  PartialMatch* pm = combined(nullptr, nullptr, &join->passed);
  join->negation_state = static_cast<int32_t>(pm->elements[0].not_marker_id);
  return pm;
}

// Releases collected during one withdrawal, most recent first.
struct PendingRelease {
  PartialMatch* pm;
  const JoinCell* successors;
  PendingRelease* next;
};

void add_pending(PendingRelease** pending, PartialMatch* pm, const JoinCell* successors) {
  auto* record = core::get_struct<PendingRelease>();
  record->pm = pm;
  record->successors = successors;
  record->next = *pending;
  *pending = record;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Partial matches

void reset_not_marker_counter() { g_not_marker_counter = -2; }

void plan_join_test(Join* join) {
  join->plan = nullptr;
  if (join->rhs_kind == 't' || join->lhs_kind == 'e' || join->test == nullptr) return;
  TestPlan decoded{};
  if (!decode_test(join->test, decoded)) return;
  auto* plan = core::get_struct<TestPlan>();
  *plan = decoded;
  plan->next_owned = g_plans;
  g_plans = plan;
  join->plan = plan;
}

void release_join_plans() {
  while (g_plans != nullptr) {
    TestPlan* plan = g_plans;
    g_plans = plan->next_owned;
    core::return_struct(plan);
  }
}
bool not_markers_taken() { return g_not_marker_counter != -2; }
void set_priming_horizon(int32_t id, const std::vector<PartialMatch*>* reached) {
  g_horizon = id;
  g_reached = reached;
}

// ---------------------------------------------------------------------------------------------
// Entering a join

void enter_join(PartialMatch* pm, Join* join, int side) {
  if (side != kLeft && side != kRight) core::fatal_system_error(301);
  if (join->rhs_kind == 't') {
    activate(pm, join);
    return;
  }
  const uint64_t left_key = side == kLeft ? beta_insert(join, pm) : 0;
  if (side == kRight && join->lhs_kind == 'e') {
    enter_entry_from_right(pm, join);
    return;
  }

  const bool negated = join->rhs_kind == '-';
  if (side == kRight) {
    scan_candidates(beta_candidates(join, pm), [&](PartialMatch* x) {
      if (!test_join(join, x, pm)) return;
      if (negated) {
        block(x, join);
      } else {
        pass_on(combined(x, pm, nullptr), join->successors);
      }
    });
    return;
  }

  if (join->pattern != nullptr) {
    scan_candidates(alpha_candidates(join, left_key), [&](PartialMatch* x) {
      if (g_horizon != INT32_MAX && beyond_horizon(x)) return;
      if (!test_join(join, pm, x)) return;
      if (negated) {
        ++pm->negation_count;
      } else {
        pass_on(combined(pm, x, nullptr), join->successors);
      }
    });
  }
  if (negated && pm->negation_count == 0) {
    if (join->extra_test != nullptr && !join_test(join->extra_test, pm, nullptr)) return;
    pass_on(released(pm), join->successors);
  }
}

// ---------------------------------------------------------------------------------------------
// Withdrawing a retracted fact

namespace {

// One withdrawal. The full-scan reference finds what holds the fact by scanning memories and
// the agenda. Indexed, the subtrees under the fact's alpha entries are every partial match and
// activation that holds it; they are collected first and taken where the scans would have met
// them: a beta memory's share when the walk below a positive join reaches that join, the
// activations at the end. Negations are released in the same order either way.
class Withdrawal {
 public:
  explicit Withdrawal(core::Fact* fact) : fact_(fact), id_(fact->id) {
    if (!indexed_matching()) return;
    core::PoolArray<PartialMatch*> doomed;
    for (const MatchCell* c = fact->match_list; c != nullptr; c = c->next) {
      visit_descendants(c->entry->children, kRight, [&](PartialMatch* pm) {
        if (pm->home != MatchHome::kBetaMemory && pm->home != MatchHome::kActivation) return;
        if (mark_doomed(pm)) doomed.push_back(pm);
      });
    }
    for (PartialMatch* pm : doomed) {
      if (pm->home == MatchHome::kBetaMemory) {
        beta_.push_back({pm->holder.join, pm});
      } else {
        activations_.push_back(pm);
      }
    }
    std::sort(beta_.begin(), beta_.end(), [](const Held& a, const Held& b) {
      return std::less<const Join*>()(a.join, b.join);
    });
  }
  Withdrawal(const Withdrawal&) = delete;
  Withdrawal& operator=(const Withdrawal&) = delete;

  void run() {
    // The match list is taken first: its cells live in the alpha entries, which go as the walk
    // goes. Cells and entries are both newest first, so one node's cells give its entries in
    // memory order.
    struct Match {
      PatternNode* node;
      PartialMatch* entry;  // null once taken
    };
    core::PoolArray<Match> matches;
    for (const MatchCell* c = fact_->match_list; c != nullptr; c = c->next) {
      matches.push_back({c->node, c->entry});
    }
    fact_->match_list = nullptr;
    for (int i = 0; i < matches.size(); ++i) {
      PatternNode* node = matches[i].node;
      if (!indexed_matching()) {
        withdraw_at(node, [&](auto&& visit) {
          scan_alpha(node, [&](PartialMatch* entry) {
            if (partial_match_contains(entry, id_)) visit(entry);
          });
        });
        alpha_remove_containing(node, id_);
        continue;
      }
      // A fact that matched one pattern in several ways has several cells of that node; the
      // first of them takes all its entries.
      if (matches[i].entry == nullptr) continue;
      core::PoolArray<PartialMatch*> entries;
      for (int j = i; j < matches.size(); ++j) {
        if (matches[j].node != node || matches[j].entry == nullptr) continue;
        entries.push_back(matches[j].entry);
        matches[j].entry = nullptr;
      }
      withdraw_at(node, [&](auto&& visit) {
        for (PartialMatch* entry : entries) visit(entry);
      });
      for (PartialMatch* entry : entries) discard_partial_match(entry);
    }
    release_pending();
    if (indexed_matching()) {
      // Activations, and (defensively) anything no walk reached.
      for (Held& held : beta_) {
        if (held.pm != nullptr) discard_partial_match(held.pm);
      }
      for (PartialMatch* pm : activations_) discard_partial_match(pm);
    } else {
      remove_activations_of_fact(id_);
    }
  }

 private:
  struct Held {
    const Join* join;
    PartialMatch* pm;  // null once discarded
  };

  // The joins that the end node enters, in list order; `for_entries` visits the fact's entries.
  template <typename ForEntries>
  void withdraw_at(PatternNode* end_node, ForEntries for_entries) {
    for (const JoinCell* jc = end_node->join_list; jc != nullptr; jc = jc->next) {
      Join* join = jc->item;
      if (join->lhs_kind == '-') core::fatal_system_error(601);
      if (join->rhs_kind != '-') {
        if (indexed_matching()) {
          withdraw_held_below(join->successors);
        } else {
          withdraw_below(join->successors, id_);
        }
      } else if (join->lhs_kind == 'e') {
        if (join->test != nullptr) core::fatal_system_error(602);
        for_entries([&](PartialMatch*) {
          if (--join->negation_state != 0) return;
          if (!join_test(join->extra_test, nullptr, nullptr)) return;
          add_pending(&pending_, released_entry(join), join->successors);
        });
      } else {
        for_entries([&](PartialMatch* entry) {
          scan_candidates(beta_candidates(join, entry), [&](PartialMatch* r) {
            if (!test_join(join, r, entry)) return;
            if (r->negation_count <= 0) core::fatal_system_error(603);
            if (--r->negation_count != 0) return;
            if (!join_test(join->extra_test, r, nullptr)) return;
            add_pending(&pending_, released(r), join->successors);
          });
        });
      }
    }
  }

  // As withdraw_below: a join's share of the collected partial matches goes when the walk
  // reaches it, and the walk goes on below only where something went.
  void withdraw_held_below(const JoinCell* successors) {
    for (const JoinCell* cell = successors; cell != nullptr; cell = cell->next) {
      const Join* join = cell->item;
      if (join->rhs_kind == 't') continue;
      auto [first, last] = std::equal_range(
          beta_.begin(), beta_.end(), Held{join, nullptr},
          [](const Held& a, const Held& b) { return std::less<const Join*>()(a.join, b.join); });
      bool removed = false;
      for (Held* held = first; held != last; ++held) {
        if (held->pm == nullptr) continue;
        discard_partial_match(held->pm);
        held->pm = nullptr;
        removed = true;
      }
      if (removed) withdraw_held_below(join->successors);
    }
  }

  // Only now has the fact left every alpha memory, so a release cannot join with it. A release
  // that itself holds the fact (it matched an earlier pattern of the same rule) is dropped: it
  // would outlive the fact.
  void release_pending() {
    while (pending_ != nullptr) {
      PendingRelease* record = pending_;
      pending_ = record->next;
      if (partial_match_contains(record->pm, id_)) {
        return_partial_match(record->pm);
      } else {
        pass_on(record->pm, record->successors);
      }
      core::return_struct(record);
    }
  }

  core::Fact* fact_;
  int32_t id_;
  PendingRelease* pending_ = nullptr;
  core::PoolArray<Held> beta_;
  core::PoolArray<PartialMatch*> activations_;
};

// Whether a negated join reads one of the fact's patterns: only then is anything evaluated
// while the fact is withdrawn (601 is raised here as the walk would raise it).
bool feeds_negation(const core::Fact* fact) {
  for (const MatchCell* c = fact->match_list; c != nullptr; c = c->next) {
    for (const JoinCell* jc = c->node->join_list; jc != nullptr; jc = jc->next) {
      if (jc->item->lhs_kind == '-') core::fatal_system_error(601);
      if (jc->item->rhs_kind == '-') return true;
    }
  }
  return false;
}

}  // namespace

void withdraw_fact(core::Fact* fact) {
  if (!indexed_matching() || feeds_negation(fact)) {
    Withdrawal(fact).run();
    return;
  }
  // Nothing to release and nothing evaluated: what holds the fact goes in tree order.
  while (fact->match_list != nullptr) {
    PartialMatch* entry = fact->match_list->entry;
    fact->match_list = fact->match_list->next;
    discard_descendants(&entry->children);
    discard_partial_match(entry);  // and its match-list cell
  }
}

// ---------------------------------------------------------------------------------------------
// Reset

namespace {

void clear_join_tree(Join* join) {
  if (join->rhs_kind == 't') return;
  join->negation_state = 0;
  beta_clear(join);
  // Activations that still hold the not-marker go later, in a list without a head.
  if (join->passed != nullptr) drop_list_head(join->passed, kLeft);
  join->passed = nullptr;
  for (const JoinCell* s = join->successors; s != nullptr; s = s->next) clear_join_tree(s->item);
}

}  // namespace

void clear_join_memories(PatternNode* root) {
  for_each_end_node(
      root,
      [](PatternNode* end_node, void*) {
        alpha_clear(end_node);
        for (const JoinCell* jc = end_node->join_list; jc != nullptr; jc = jc->next) {
          clear_join_tree(jc->item);
        }
      },
      nullptr);
}

void seed_negated_entry_join(Join* join) {
  if (join->lhs_kind != 'e' || join->rhs_kind != '-') return;
  if (!join_test(join->extra_test, nullptr, nullptr)) return;
  pass_on(released_entry(join), join->successors);
}

void seed_negated_entry_joins(PatternNode* root) {
  for_each_end_node(
      root,
      [](PatternNode* end_node, void*) {
        for (const JoinCell* jc = end_node->join_list; jc != nullptr; jc = jc->next) {
          seed_negated_entry_join(jc->item);
        }
      },
      nullptr);
}

// ---------------------------------------------------------------------------------------------
// Variable access

BindingElement* find_pattern_element(int pattern, long error_id) {
  int index = 1;
  for (const PartialMatch* pm : {current_partial_match(), current_right_match()}) {
    if (pm == nullptr) continue;
    if (pattern >= index && pattern < index + pm->count) return &pm->elements[pattern - index];
    index += pm->count;
  }
  core::fatal_system_error(error_id);
}

namespace {

struct PatternRef {
  int pattern;
  int element;
};
PatternRef pattern_ref(const core::ExprNode* first) {
  const core::ExprNode* arg = first;
  const int p = index_arg(arg);
  const int e = index_arg(arg);
  return {p, e};
}

void read_element(const core::ExprNode* first_ref_arg, core::Value* result, long error_id) {
  const PatternRef ref = pattern_ref(first_ref_arg);
  const BindingElement* element = find_pattern_element(ref.pattern, error_id);
  element_value(element->fact, element->markers, ref.element, result);
}

}  // namespace

void read_variable(const core::ExprNode* call, core::Value* result) {
  read_element(call->args, result, 902);
}

void my_get_var(core::Value* result) { read_variable(core::current_call(), result); }

void get_pointer(core::Value* result) {
  const core::ExprNode* p = core::get_argument(1);
  const BindingElement* element = find_pattern_element(p != nullptr ? p->value.index : 0, 901);
  *result = core::no_value();
  result->type = core::kFactAddress;
  result->origin = element->fact;
}

void my_get_end(core::Value* result) {
  const PatternRef ref = pattern_ref(core::current_call()->args);
  const BindingElement* element = find_pattern_element(ref.pattern, 972);
  *result = core::no_value();
  if (element->fact == nullptr) return;
  result->type = core::kMultiField;
  result->origin = element->fact;
  // A start beyond the last field gives an empty range rather than a negative length.
  const int count = element->fact->field_count;
  result->begin = static_cast<int32_t>(std::clamp(ref.element - 1, 0, count));
  result->end = static_cast<int32_t>(count - 1);
}

void my_get_bind(core::Value* result) {
  const core::ExprNode* name_node = core::current_call()->args;
  core::HashNode* name = name_node != nullptr ? name_node->value.symbol : nullptr;
  if (const BindEntry* binding = name != nullptr ? find_binding(name) : nullptr) {
    *result =
        core::Value{binding->type, binding->value, binding->origin, binding->begin, binding->end};
    return;
  }
  const core::ExprNode* p = name_node != nullptr ? name_node->next_arg : nullptr;
  if (p != nullptr && p->value.index > 0) {
    read_element(p, result, 903);
    return;
  }
  core::set_halt(1);
  io::print_router("werror", "Variable ");
  io::print_router("werror", name != nullptr ? core::symbol_text(name) : "");
  io::print_router("werror", " unbound in rule ");
  io::print_router("werror", current_rule_name());
  *result = core::symbol_value(core::kWord, core::add_symbol(""));
}

double my_nop() { return 1.0; }
double my_constant() { return 1.0; }
double my_notconstant() { return 1.0; }
double my_eq_vars() { return 1.0; }
double my_neq_vars() { return 1.0; }
double my_eq_field() { return 1.0; }
double my_neq_field() { return 1.0; }

}  // namespace dorva::inference
