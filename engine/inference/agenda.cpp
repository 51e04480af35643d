#include "engine/inference/agenda.h"

#include <algorithm>

#include "engine/core/evaluator.h"
#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/match_memory.h"
#include "engine/inference/trace.h"

namespace dorva::inference {

namespace {

Activation* g_agenda = nullptr;
const char* g_rule_name = "";
PartialMatch* g_current = nullptr;
PartialMatch* g_right = nullptr;
BindEntry* g_binds = nullptr;

void return_activation(Activation* activation) {
  return_partial_match(activation->basis);
  core::return_struct(activation);
}

// The saliences on the agenda, highest first, each with its first (newest) and last activation.
// Kept while matching is indexed; the full-scan reference walks the agenda instead.
struct SalienceGroup {
  int16_t salience;
  Activation* first;
  Activation* last;
};

class SalienceTable {
 public:
  // The index of the first group whose salience is not above `salience`.
  int position(int16_t salience) const {
    const SalienceGroup* at =
        std::lower_bound(groups_.begin(), groups_.end(), salience,
                         [](const SalienceGroup& g, int16_t s) { return g.salience > s; });
    return static_cast<int>(at - groups_.begin());
  }
  bool holds(int i, int16_t salience) const {
    return i < groups_.size() && groups_[i].salience == salience;
  }
  SalienceGroup& operator[](int i) { return groups_[i]; }
  int count() const { return groups_.size(); }
  void insert(int i, SalienceGroup group) { groups_.insert(i, group); }
  void erase(int i) { groups_.erase(i); }

 private:
  core::PoolArray<SalienceGroup> groups_;
};

SalienceTable& saliences() {
  static SalienceTable table;
  return table;
}

Activation*& prev_of(Activation* activation) { return activation->basis->agenda_prev; }

void link_before(Activation* activation, Activation* at) {
  activation->next = at;
  prev_of(activation) = prev_of(at);
  if (prev_of(at) != nullptr) {
    prev_of(at)->next = activation;
  } else {
    g_agenda = activation;
  }
  prev_of(at) = activation;
}

void link_after(Activation* activation, Activation* at) {
  prev_of(activation) = at;
  activation->next = at != nullptr ? at->next : g_agenda;
  if (at != nullptr) {
    at->next = activation;
  } else {
    g_agenda = activation;
  }
  if (activation->next != nullptr) prev_of(activation->next) = activation;
}

// Ahead of the newest activation of its salience, or where the walk from the head would stop:
// before the first activation of a lower salience, or at the end.
void insert_by_table(Activation* activation) {
  SalienceTable& table = saliences();
  const int16_t salience = activation->salience;
  const int i = table.position(salience);
  if (table.holds(i, salience)) {
    link_before(activation, table[i].first);
    table[i].first = activation;
    return;
  }
  if (i < table.count()) {
    link_before(activation, table[i].first);
  } else {
    link_after(activation, table.count() > 0 ? table[table.count() - 1].last : nullptr);
  }
  table.insert(i, {salience, activation, activation});
}

void insert_by_walk(Activation* activation);

// ---- Priming

struct Priming {
  uint32_t number = 0;  // of the priming under way; 0 while none is
  uint32_t last = 0;
  int32_t time = -1;
  Activation* cursor = nullptr;  // the activation this priming placed last
} g_priming;

// The newest fact an activation holds (not-markers aside), -1 for none.
int32_t newest_fact(const Activation* activation) {
  int32_t newest = -1;
  const PartialMatch* basis = activation->basis;
  for (int i = 0; i < basis->count; ++i) {
    if (const core::Fact* fact = basis->elements[i].fact; fact != nullptr)
      newest = std::max(newest, fact->id);
  }
  return newest;
}

struct Source {
  const PartialMatch* entry = nullptr;
  const Join* join = nullptr;
} g_source;

// Of one fact's assertion: whether the walk reached `a` (its entry into its join) before `b`.
bool reached_before(const Activation* a, const Activation* b) {
  if (a->source != b->source) return walk_order(a->source, b->source);
  for (const JoinCell* c = a->source->holder.end_node->join_list; c != nullptr; c = c->next) {
    if (c->item == b->source_join) return false;
    if (c->item == a->source_join) return true;
  }
  return false;
}

// Older than `primed`, an activation being primed at the current time.
bool older_than_primed(const Activation* at, const Activation* primed) {
  const int32_t newest = newest_fact(at);
  if (at->priming == g_priming.number) return newest <= g_priming.time;
  if (newest != g_priming.time || at->event != newest || at->source == nullptr ||
      primed->source == nullptr) {
    return newest < g_priming.time;
  }
  return reached_before(at, primed);
}

// Places `activation` among those of its salience, walking from the oldest (or from the cursor)
// towards the newest while they are older than it.
void insert_primed(Activation* activation) {
  const int16_t salience = activation->salience;
  Activation* first = nullptr;  // the group's newest and oldest
  Activation* last = nullptr;
  SalienceTable& table = saliences();
  const int i = indexed_matching() ? table.position(salience) : 0;
  if (indexed_matching()) {
    if (table.holds(i, salience)) {
      first = table[i].first;
      last = table[i].last;
    }
  } else {
    for (Activation* at = g_agenda; at != nullptr && at->salience >= salience; at = at->next) {
      if (at->salience != salience) continue;
      if (first == nullptr) first = at;
      last = at;
    }
  }
  if (first == nullptr) {
    if (indexed_matching()) {
      insert_by_table(activation);
    } else {
      insert_by_walk(activation);
    }
    g_priming.cursor = activation;
    return;
  }
  Activation* at = g_priming.cursor != nullptr && g_priming.cursor->salience == salience
                       ? g_priming.cursor
                       : last;
  while (at != nullptr && at->salience == salience && older_than_primed(at, activation)) {
    at = prev_of(at);
  }
  if (at == nullptr || at->salience != salience) {
    link_before(activation, first);  // older than none of its salience
    if (indexed_matching()) table[i].first = activation;
  } else {
    link_after(activation, at);
    if (indexed_matching() && at == last) table[i].last = activation;
  }
  g_priming.cursor = activation;
}

// Stop at the first activation of lower or equal salience: the newest wins a tie.
void insert_by_walk(Activation* activation) {
  Activation* before = nullptr;
  for (Activation* at = g_agenda; at != nullptr && at->salience > activation->salience;
       at = at->next) {
    before = at;
  }
  link_after(activation, before);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The agenda

void add_activation(const char* rule_name, int salience, core::ExprNode* actions,
                    PartialMatch* basis) {
  auto* activation = core::get_struct<Activation>();
  activation->basis = basis;
  activation->actions = actions;
  activation->rule_name = rule_name;
  activation->salience = static_cast<int16_t>(salience);
  activation->priming = g_priming.number;
  activation->source = g_source.entry;
  activation->source_join = g_source.join;
  activation->event = g_source.entry != nullptr ? g_source.entry->elements[0].fact->id : -1;
  basis->home = MatchHome::kActivation;
  basis->holder.activation = activation;
  if (g_priming.number != 0) {
    insert_primed(activation);
  } else if (indexed_matching()) {
    insert_by_table(activation);
  } else {
    insert_by_walk(activation);
  }
  if (TraceSink* sink = trace_sink()) sink->activation_added(*activation);
}

void unlink_activation(Activation* activation) {
  if (activation == g_priming.cursor) g_priming.cursor = nullptr;
  if (indexed_matching()) {
    SalienceTable& table = saliences();
    const int i = table.position(activation->salience);
    if (table.holds(i, activation->salience)) {
      SalienceGroup& group = table[i];
      if (group.first == activation && group.last == activation) {
        table.erase(i);
      } else if (group.first == activation) {
        group.first = activation->next;
      } else if (group.last == activation) {
        group.last = prev_of(activation);
      }
    }
  }
  if (prev_of(activation) != nullptr) {
    prev_of(activation)->next = activation->next;
  } else {
    g_agenda = activation->next;
  }
  if (activation->next != nullptr) prev_of(activation->next) = prev_of(activation);
  activation->next = nullptr;
  prev_of(activation) = nullptr;
  activation->basis->home = MatchHome::kLoose;
}

void remove_activations_of_fact(int32_t id) {
  for (Activation* activation = g_agenda; activation != nullptr;) {
    Activation* next = activation->next;
    if (partial_match_contains(activation->basis, id)) {
      if (TraceSink* sink = trace_sink()) sink->activation_removed(*activation);
      unlink_activation(activation);
      return_activation(activation);
    }
    activation = next;
  }
}

void clear_agenda() {
  while (g_agenda != nullptr) {
    Activation* activation = g_agenda;
    if (TraceSink* sink = trace_sink()) sink->activation_removed(*activation);
    unlink_activation(activation);
    return_activation(activation);
  }
}

Activation* agenda_head() { return g_agenda; }

void set_activation_source(const PartialMatch* alpha_entry, const Join* join) {
  g_source = {alpha_entry, join};
}

void begin_priming() {
  // 0 means none; after a wrap an activation older than 2^32 primings could be mistaken for
  // this priming's, at worst placing a primed activation beside it.
  if (++g_priming.last == 0) g_priming.last = 1;
  g_priming.number = g_priming.last;
  g_priming.time = -1;
  g_priming.cursor = nullptr;
}
void set_priming_time(int32_t time) { g_priming.time = time; }
void end_priming() {
  g_priming.number = 0;
  g_priming.cursor = nullptr;
}
const char* current_rule_name() { return g_rule_name; }

// ---------------------------------------------------------------------------------------------
// The run loop

long run_rules(long limit) {
  long count = 0;
  core::set_halt(0);
  while (g_agenda != nullptr && limit != 0 && !core::halt_requested()) {
    Activation* activation = g_agenda;
    unlink_activation(activation);
    // Off the agenda but still the environment of the actions: retraction leaves it alone.
    activation->basis->home = MatchHome::kFiring;
    g_rule_name = activation->rule_name;
    ++count;
    if (limit > 0) --limit;
    if (TraceSink* sink = trace_sink()) sink->rule_fired(*activation, count);

    set_current_partial_match(activation->basis, nullptr);
    // The "progn" itself is not evaluated: each action is, with the halt flag checked first.
    if (activation->actions != nullptr) {
      for (const core::ExprNode* action = activation->actions->args; action != nullptr;
           action = action->next_arg) {
        if (core::halt_requested()) break;
        core::Value result = core::no_value();
        core::evaluate_expression(action, &result);
      }
    }

    set_current_partial_match(nullptr, nullptr);
    return_activation(activation);
    flush_retracted_facts();
    core::remove_ephemeral_symbols();
    clear_bind_list();
  }
  core::set_halt(0);
  return count;
}

// ---------------------------------------------------------------------------------------------
// The variable environment

PartialMatch* current_partial_match() { return g_current; }
PartialMatch* current_right_match() { return g_right; }
void set_current_partial_match(PartialMatch* left, PartialMatch* right) {
  g_current = left;
  g_right = right;
}

// ---------------------------------------------------------------------------------------------
// The bind list

BindEntry* find_binding(const core::HashNode* name) {
  for (BindEntry* entry = g_binds; entry != nullptr; entry = entry->next) {
    if (entry->name == name) return entry;
  }
  return nullptr;
}

void set_binding(core::HashNode* name, const core::Value* value) {
  BindEntry* entry = find_binding(name);
  if (entry == nullptr) {
    entry = core::get_struct<BindEntry>();
    entry->name = name;
    entry->next = nullptr;
    BindEntry** link = &g_binds;
    while (*link != nullptr) link = &(*link)->next;
    *link = entry;
  }
  // The whole value is kept: a fact address carries its fact in the origin, as a multi-field
  // value does its field array.
  entry->type = value->type;
  entry->value = value->value;
  entry->origin = value->origin;
  entry->begin = value->begin;
  entry->end = value->end;
}

void clear_bind_list() {
  while (g_binds != nullptr) {
    BindEntry* entry = g_binds;
    g_binds = entry->next;
    core::return_struct(entry);
  }
}

}  // namespace dorva::inference
