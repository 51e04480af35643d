#include "engine/inference/fact_list.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/evaluator.h"
#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/agenda.h"
#include "engine/inference/join_network.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/pattern_network.h"
#include "io/text/router.h"
#include "io/text/scanner.h"

namespace dorva::inference {

namespace {

constexpr int kFactBuckets = 541;
constexpr int kAddressBuckets = 1021;

struct FactCell {
  Fact* fact;
  FactCell* next;
};

// The fact list (in order of assertion), the duplicate index, the live-address index and the
// facts retracted during the current firing. A fact is in the fact list exactly when it has a
// cell in each index. The address index answers "is this still a fact of the list?" without
// reading the record, so a pointer kept past the firing that reclaimed its fact is refused
// instead of hashing a record that went back to the pool.
struct FactListState {
  Fact* first = nullptr;
  Fact* last = nullptr;
  int32_t counter = -1;
  int count = 0;
  std::array<FactCell*, kFactBuckets> buckets{};
  std::array<FactCell*, kAddressBuckets> by_address{};
  Fact* retracted = nullptr;
};

FactListState& state() {
  static FactListState s;
  return s;
}

bool is_symbol_type(int type) { return type == core::kString || type == core::kWord; }

uint16_t field_hash(const FieldElement& field) {
  if (field.type == core::kNumber) {
    uint32_t bits;
    std::memcpy(&bits, &field.value.number, sizeof bits);
    return static_cast<uint16_t>(bits);
  }
  if (is_symbol_type(field.type)) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(field.value.symbol) >> 2);
  }
  return static_cast<uint16_t>(static_cast<uint32_t>(field.value.bits) >> 2);
}

int fact_bucket(const Fact* fact) {
  uint16_t sum = 0;
  for (int i = 0; i < fact->field_count; ++i) {
    sum = static_cast<uint16_t>(sum + field_hash(fact->fields[i]));
  }
  return sum % kFactBuckets;
}

bool same_field(const FieldElement& a, const FieldElement& b) {
  if (a.type != b.type) return false;
  if (a.type == core::kNumber) return a.value.number == b.value.number;
  if (is_symbol_type(a.type)) return a.value.symbol == b.value.symbol;
  return a.value.bits == b.value.bits;
}

bool same_fact(const Fact* a, const Fact* b) {
  if (a->field_count != b->field_count) return false;
  for (int i = 0; i < a->field_count; ++i) {
    if (!same_field(a->fields[i], b->fields[i])) return false;
  }
  return true;
}

// Unlinks the fact's cell from the index; false when the fact is not in the fact list.
bool remove_from_index(Fact* fact) {
  for (FactCell** link = &state().buckets[fact_bucket(fact)]; *link != nullptr;
       link = &(*link)->next) {
    if ((*link)->fact == fact) {
      FactCell* cell = *link;
      *link = cell->next;
      core::return_struct(cell);
      return true;
    }
  }
  return false;
}

FactCell*& address_bucket(const Fact* fact) {
  return state().by_address[(reinterpret_cast<uintptr_t>(fact) >> 4) % kAddressBuckets];
}

void add_live(Fact* fact) {
  auto* cell = core::get_struct<FactCell>();
  cell->fact = fact;
  FactCell*& head = address_bucket(fact);
  cell->next = head;
  head = cell;
}

// Compares addresses only.
bool is_live(const Fact* fact) {
  for (const FactCell* cell = address_bucket(fact); cell != nullptr; cell = cell->next) {
    if (cell->fact == fact) return true;
  }
  return false;
}

// Compares addresses only; false when the fact is not in the fact list.
bool remove_live(const Fact* fact) {
  for (FactCell** link = &address_bucket(fact); *link != nullptr; link = &(*link)->next) {
    if ((*link)->fact == fact) {
      FactCell* cell = *link;
      *link = cell->next;
      core::return_struct(cell);
      return true;
    }
  }
  return false;
}

void change_symbol_counts(const Fact* fact, bool increment) {
  for (int i = 0; i < fact->field_count; ++i) {
    if (!is_symbol_type(fact->fields[i].type)) continue;
    if (increment) {
      core::inc_symbol_count(fact->fields[i].value.symbol);
    } else {
      core::dec_symbol_count(fact->fields[i].value.symbol);
    }
  }
}

void return_match_list(Fact* fact) {
  while (fact->match_list != nullptr) {
    MatchCell* cell = fact->match_list;
    fact->match_list = cell->next;
    core::return_struct(cell);
  }
}

// A temporary list of fields, for the actions that do not know the field count in advance.
struct FieldCell {
  FieldElement field;
  FieldCell* next;
};

class FieldCollector {
 public:
  FieldCollector() = default;
  FieldCollector(const FieldCollector&) = delete;
  FieldCollector& operator=(const FieldCollector&) = delete;
  ~FieldCollector() {
    while (head_ != nullptr) {
      FieldCell* cell = head_;
      head_ = cell->next;
      core::return_struct(cell);
    }
  }

  void add(int16_t type, core::Datum value) {
    auto* cell = core::get_struct<FieldCell>();
    cell->field.type = type;
    cell->field.value = value;
    cell->next = nullptr;
    *tail_ = cell;
    tail_ = &cell->next;
    ++count_;
  }

  int count() const { return count_; }

  Fact* make_fact() const {
    Fact* fact = create_fact(count_);
    int i = 0;
    for (const FieldCell* cell = head_; cell != nullptr; cell = cell->next) {
      fact->fields[i++] = cell->field;
    }
    return fact;
  }

 private:
  FieldCell* head_ = nullptr;
  FieldCell** tail_ = &head_;
  int count_ = 0;
};

bool is_call_of(const core::ExprNode* node, const core::FunctionEntry* entry) {
  return node->type == core::kFunctionCall && entry != nullptr && node->value.function == entry;
}

// The (p, e) arguments of a variable-access call.
struct PatternRef {
  int pattern;
  int element;
};
PatternRef pattern_ref(const core::ExprNode* call) {
  const core::ExprNode* p = call->args;
  const core::ExprNode* e = p != nullptr ? p->next_arg : nullptr;
  return {p != nullptr ? p->value.index : 0, e != nullptr ? e->value.index : 0};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Records

Fact* create_fact(int field_count) {
  auto* fact = core::get_struct<Fact>();
  fact->fields = field_count > 0
                     ? static_cast<FieldElement*>(core::get_mem(sizeof(FieldElement) * field_count))
                     : nullptr;
  for (int i = 0; i < field_count; ++i) {
    fact->fields[i].type = core::kNumber;
    fact->fields[i].value.symbol = nullptr;
  }
  fact->match_list = nullptr;
  fact->id = 0;
  fact->field_count = static_cast<int16_t>(field_count);
  fact->next = nullptr;
  fact->previous = nullptr;
  return fact;
}

void return_fact(Fact* fact) {
  if (fact->field_count > 0) {
    core::return_mem(fact->fields, sizeof(FieldElement) * fact->field_count);
  }
  core::return_struct(fact);
}

// ---------------------------------------------------------------------------------------------
// Assert and retract

Fact* assert_fact(Fact* fact) {
  FactListState& s = state();
  const int bucket = fact_bucket(fact);
  for (const FactCell* cell = s.buckets[bucket]; cell != nullptr; cell = cell->next) {
    if (same_fact(cell->fact, fact)) {
      return_fact(fact);
      return nullptr;
    }
  }
  auto* cell = core::get_struct<FactCell>();
  cell->fact = fact;
  cell->next = s.buckets[bucket];
  s.buckets[bucket] = cell;
  add_live(fact);

  fact->match_list = nullptr;
  fact->next = nullptr;
  fact->previous = s.last;
  if (s.last != nullptr) {
    s.last->next = fact;
  } else {
    s.first = fact;
  }
  s.last = fact;
  ++s.count;

  fact->id = ++s.counter;
  change_symbol_counts(fact, true);
  drive_fact(fact, pattern_network_root());
  return fact;
}

bool retract_fact(Fact* fact) {
  FactListState& s = state();
  // Only facts still in the fact list are in the address index, so this catches a second
  // retract within one firing and a pointer to a fact reclaimed after an earlier one, and it
  // reads nothing of the record.
  if (!remove_live(fact)) return false;
  remove_from_index(fact);

  if (fact->previous != nullptr) {
    fact->previous->next = fact->next;
  } else {
    s.first = fact->next;
  }
  if (fact->next != nullptr) {
    fact->next->previous = fact->previous;
  } else {
    s.last = fact->previous;
  }
  --s.count;
  fact->previous = nullptr;
  fact->next = s.retracted;
  s.retracted = fact;

  withdraw_fact(fact);
  remove_activations_of_fact(fact->id);
  return true;
}

bool retract_fact_if_current(Fact* fact, int32_t id) {
  // The address check comes first: only a fact of the list may be read.
  if (!is_live(fact) || fact->id != id) return false;
  return retract_fact(fact);
}

void flush_retracted_facts() {
  FactListState& s = state();
  while (s.retracted != nullptr) {
    Fact* fact = s.retracted;
    s.retracted = fact->next;
    change_symbol_counts(fact, false);
    return_fact(fact);
  }
}

void remove_all_facts() {
  FactListState& s = state();
  while (s.first != nullptr) {
    Fact* fact = s.first;
    s.first = fact->next;
    return_match_list(fact);
    remove_from_index(fact);
    remove_live(fact);
    change_symbol_counts(fact, false);
    return_fact(fact);
  }
  s.last = nullptr;
  s.count = 0;
  // Facts retracted outside a firing (a reset between runs) would otherwise stay pending.
  flush_retracted_facts();
}

Fact* next_fact(Fact* fact) { return fact == nullptr ? state().first : fact->next; }

void reset_fact_counter() { state().counter = -1; }

Fact* find_fact_by_id(long id) {
  for (Fact* fact = state().first; fact != nullptr; fact = fact->next) {
    if (fact->id == id) return fact;
  }
  return nullptr;
}

int fact_count() { return state().count; }

// ---------------------------------------------------------------------------------------------
// String to fact

Fact* string_to_fact(const char* text) {
  if (text == nullptr) return nullptr;
  constexpr const char* kRouter = "assert_str";
  io::open_string_router(kRouter, text, 0);
  FieldCollector fields;
  io::Token token{};
  for (io::scan_token(kRouter, &token); token.kind != io::kTokStop;
       io::scan_token(kRouter, &token)) {
    switch (token.kind) {
      case io::kTokNumber:
        fields.add(core::kNumber, core::Datum{.number = token.number});
        break;
      case io::kTokString:
      case io::kTokWord:
        fields.add(token.kind, core::Datum{.symbol = token.symbol});
        break;
      default:
        fields.add(core::kString,
                   core::Datum{.symbol = core::add_symbol(
                                   token.printed_form != nullptr ? token.printed_form : "")});
        break;
    }
  }
  io::close_string_router(kRouter);
  return fields.count() > 0 ? fields.make_fact() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Rule-language actions

namespace {

// The field(s) of element e of pattern p of the current partial match.
struct ElementFields {
  const Fact* fact;
  FieldSpan span;
};
ElementFields element_fields(const core::ExprNode* get_var_call) {
  const PatternRef ref = pattern_ref(get_var_call);
  const BindingElement* element = find_pattern_element(ref.pattern, 903);
  if (element->fact == nullptr) return {nullptr, {1, 0, false}};
  return {element->fact, element_to_field(element->markers, ref.element)};
}

bool span_in_fact(const ElementFields& ef) {
  return ef.fact != nullptr && ef.span.length > 0 && ef.span.position >= 1 &&
         ef.span.position + ef.span.length - 1 <= ef.fact->field_count;
}

}  // namespace

void fast_assert() {
  const core::ExprNode* call = core::current_call();
  const int n = core::num_args();
  Fact* fact = create_fact(n);
  int i = 0;
  for (const core::ExprNode* arg = call->args; arg != nullptr; arg = arg->next_arg, ++i) {
    FieldElement& field = fact->fields[i];
    if (arg->type == core::kNumber || arg->type == core::kString || arg->type == core::kWord) {
      field.type = arg->type;
      field.value = arg->value;
    } else if (is_call_of(arg, primitives().get_var)) {
      const ElementFields ef = element_fields(arg);
      if (span_in_fact(ef)) {
        field = ef.fact->fields[ef.span.position - 1];
      } else {
        // An empty multi-field segment has no field to copy.
        field.type = core::kNoValue;
        field.value.bits = 0;
      }
    } else {
      core::Value value = core::no_value();
      core::evaluate_expression(arg, &value);
      field.type = value.type;
      field.value = value.value;
    }
  }
  assert_fact(fact);
}

void slow_assert() {
  const core::ExprNode* call = core::current_call();
  FieldCollector fields;
  for (const core::ExprNode* arg = call->args; arg != nullptr; arg = arg->next_arg) {
    if (arg->type == core::kNumber || arg->type == core::kString || arg->type == core::kWord) {
      fields.add(arg->type, arg->value);
    } else if (is_call_of(arg, primitives().get_var)) {
      const ElementFields ef = element_fields(arg);
      if (!span_in_fact(ef)) continue;
      for (int k = 0; k < ef.span.length; ++k) {
        const FieldElement& f = ef.fact->fields[ef.span.position - 1 + k];
        fields.add(f.type, f.value);
      }
    } else {
      core::Value value = core::no_value();
      core::evaluate_expression(arg, &value);
      if (value.type == core::kMultiField) {
        for (int k = value.begin; value.origin != nullptr && k <= value.end; ++k) {
          const FieldElement& f = value.origin->fields[k];
          fields.add(f.type, f.value);
        }
      } else {
        fields.add(value.type, value.value);
      }
    }
  }
  if (fields.count() == 0) return;
  assert_fact(fields.make_fact());
}

namespace {

void report_missing_fact(double id) {
  io::print_router("werror", "Fact ");
  io::print_router("werror", core::format_number(id));
  io::print_router("werror", " does not exist\n");
}

void retract_by_id(long id) {
  Fact* fact = find_fact_by_id(id);
  if (fact != nullptr) {
    retract_fact(fact);
    return;
  }
  report_missing_fact(static_cast<double>(id));
}

// Truncated to an integer; a value beyond the range of fact ids names no fact (and converting
// it to an integer would be undefined).
void retract_by_number(float number) {
  const double id = std::trunc(static_cast<double>(number));
  if (id >= static_cast<double>(INT32_MIN) && id <= static_cast<double>(INT32_MAX)) {
    retract_by_id(static_cast<long>(id));
  } else {
    report_missing_fact(id);
  }
}

}  // namespace

void retract() {
  const core::ExprNode* call = core::current_call();
  int position = 1;
  for (const core::ExprNode* arg = call->args; arg != nullptr; arg = arg->next_arg, ++position) {
    if (arg->type == core::kNumber) {
      retract_by_number(arg->value.number);
    } else if (arg->type == core::kIndex) {
      retract_by_id(arg->value.index);
    } else if (arg->type == core::kFunctionCall &&
               arg->value.function->function.u == &get_pointer) {
      const core::ExprNode* p = arg->args;
      BindingElement* element = find_pattern_element(p != nullptr ? p->value.index : 0, 901);
      if (element->fact != nullptr) retract_fact(element->fact);
    } else {
      // Not a fact reference: refuse rather than guess a pattern number from it.
      io::print_router("werror", "Function retract expected argument #");
      core::print_long("werror", position);
      io::print_router("werror", " to be of type number\n");
      core::set_halt(1);
    }
  }
}

}  // namespace dorva::inference
