#include "engine/inference/fact_list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/core/evaluator.h"
#include "engine/core/memory_pool.h"
#include "engine/core/run_state.h"
#include "engine/core/symbol_table.h"
#include "engine/core/utilities.h"
#include "engine/inference/agenda.h"
#include "engine/inference/field_hash.h"
#include "engine/inference/join_network.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/pattern_network.h"
#include "engine/inference/trace.h"
#include "engine/text/router.h"
#include "engine/text/scanner.h"

namespace dorva::inference {

namespace {

bool is_symbol_type(int type) { return type == core::kString || type == core::kWord; }

// One slot of a fact set: the fact, or null when empty. A tagged slot also keeps the top 32 bits
// of its fact's mixed hash, in the same 12 bytes, so that a probe reads one cache line (rarely two)
// and no second array.
template <bool kTagged>
struct FactSlot {
  Fact* fact = nullptr;
  Fact* get() const { return fact; }
  uint32_t tag() const { return 0; }
  void set(Fact* f, uint32_t) { fact = f; }
};
template <>
struct FactSlot<true> {
  uint32_t tag_ = 0;
  uint32_t low = 0;  // the pointer in two halves: 4-byte alignment keeps the slot at 12 bytes
  uint32_t high = 0;
  Fact* get() const { return reinterpret_cast<Fact*>((static_cast<uintptr_t>(high) << 32) | low); }
  uint32_t tag() const { return tag_; }
  void set(Fact* f, uint32_t t) {
    const auto bits = reinterpret_cast<uintptr_t>(f);
    tag_ = t;
    low = static_cast<uint32_t>(bits);
    high = static_cast<uint32_t>(bits >> 32);
  }
};
static_assert(sizeof(FactSlot<true>) == 12 && sizeof(FactSlot<false>) == sizeof(Fact*));

// Equal facts hash alike: numbers by value (0.0 and -0.0 are equal), symbols by identity. The
// table this feeds is only an accelerator; which slot a fact takes is never seen.
uint64_t content_hash(const Fact* fact) {
  uint64_t h = static_cast<uint64_t>(fact->field_count);
  for (int i = 0; i < fact->field_count; ++i) h = hash_mix(h, field_bits(fact->fields[i]));
  return h;
}

uint64_t address_hash(const Fact* fact) { return reinterpret_cast<uintptr_t>(fact) >> 4; }

// An open-addressing set of facts: linear probing over a power-of-two table, each fact placed by
// the hash `kHash` gives it, mixed by a multiplication whose top bits pick the home slot. With
// `kTagged` (a set whose facts are compared by content), each slot keeps the top 32 bits of that
// mixed hash beside the pointer, so that a probe reads a fact only when they agree, and growing
// or closing a hole places the other facts without reading them (their records are cold by then);
// the table is kept at most three quarters full. Without, a probe compares pointers only and the
// table may fill to seven eighths (which also keeps the two sets of the fact list from growing at
// the same moment). Storage is the pool's.
template <bool kTagged, uint64_t (*kHash)(const Fact*)>
class FactSet {
 public:
  using Slot = FactSlot<kTagged>;
  FactSet() = default;
  FactSet(const FactSet&) = delete;
  FactSet& operator=(const FactSet&) = delete;

  // The fact of hash `hash` that `match` accepts, or null.
  template <typename Match>
  Fact* find(uint64_t hash, Match match) const {
    if (capacity_ == 0) return nullptr;
    const uint32_t m = mixed(hash);
    for (uint32_t i = home(m);; i = (i + 1) & (capacity_ - 1)) {
      Fact* f = slots_[i].get();
      if (f == nullptr) return nullptr;
      if ((!kTagged || slots_[i].tag() == m) && match(f)) return f;
    }
  }
  bool contains(const Fact* fact) const {
    return find(kHash(fact), [fact](const Fact* f) { return f == fact; }) != nullptr;
  }

  // Starts loading the slot where a probe for `hash` begins, so that its cache miss overlaps
  // other work (the two sets of the fact list are probed one after the other).
  void prefetch(uint64_t hash) const {
    if (capacity_ != 0) __builtin_prefetch(&slots_[home(mixed(hash))], 1);
  }
  uint64_t hash(const Fact* fact) const { return kHash(fact); }

  void insert(Fact* fact) {
    if (count_ + 1 > room()) grow();
    place(fact, mixed(kHash(fact)));
    ++count_;
  }

  // The fact of hash `hash` (kHash(fact), known to the caller) that `match` accepts; when there
  // is none, `fact` goes in where the probe ended, and the result is null.
  template <typename Match>
  Fact* find_or_insert(Fact* fact, uint64_t hash, Match match) {
    if (count_ + 1 > room()) grow();
    const uint32_t m = mixed(hash);
    uint32_t i = home(m);
    for (Fact* f; (f = slots_[i].get()) != nullptr; i = (i + 1) & (capacity_ - 1)) {
      if ((!kTagged || slots_[i].tag() == m) && match(f)) return f;
    }
    slots_[i].set(fact, m);
    ++count_;
    return nullptr;
  }

  // Removes this very fact (compared by address); false when it is not in the set.
  bool erase(const Fact* fact) {
    if (capacity_ == 0) return false;
    const uint32_t mask = capacity_ - 1;
    uint32_t i = home(mixed(kHash(fact)));
    while (slots_[i].get() != fact) {
      if (slots_[i].get() == nullptr) return false;
      i = (i + 1) & mask;
    }
    // Shift back the facts after the hole that could no longer be found past it.
    for (uint32_t j = (i + 1) & mask; slots_[j].get() != nullptr; j = (j + 1) & mask) {
      const uint32_t k = home(mixed_at(j));
      if (((j - k) & mask) >= ((j - i) & mask)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --count_;
    return true;
  }

  // Room for `count` facts in all without growing on the way (a deffacts about to be asserted).
  void reserve(uint64_t count) {
    uint32_t capacity = capacity_ == 0 ? 64 : capacity_;
    while (count > room_of(capacity)) capacity *= 2;
    if (capacity != capacity_) grow(capacity);
  }

  void clear() {
    if (slots_ != nullptr) core::return_mem(slots_, bytes(capacity_));
    slots_ = nullptr;
    capacity_ = 0;
    count_ = 0;
  }

 private:
  // The top bits of a multiplicative hash (the low bits of a product mix poorly).
  static uint32_t mixed(uint64_t hash) {
    return static_cast<uint32_t>((hash * 0x9e3779b97f4a7c15ull) >> 32);
  }
  uint32_t home(uint32_t m) const { return shift_ >= 32 ? 0 : m >> shift_; }
  // The mixed hash of the fact in slot i: kept beside it, or made again from its address.
  uint32_t mixed_at(uint32_t i) const {
    if constexpr (kTagged) {
      return slots_[i].tag();
    } else {
      return mixed(kHash(slots_[i].get()));
    }
  }
  static uint64_t room_of(uint32_t capacity) {
    return kTagged ? 3 * static_cast<uint64_t>(capacity) / 4
                   : 7 * static_cast<uint64_t>(capacity) / 8;
  }
  uint64_t room() const { return room_of(capacity_); }
  static std::size_t bytes(uint32_t capacity) { return sizeof(Slot) * capacity; }

  void place(Fact* fact, uint32_t m) {
    uint32_t i = home(m);
    while (slots_[i].get() != nullptr) i = (i + 1) & (capacity_ - 1);
    slots_[i].set(fact, m);
  }

  void grow() { grow(capacity_ == 0 ? 64 : capacity_ * 2); }
  void grow(uint32_t capacity) {
    Slot* old_slots = slots_;
    const uint32_t old_capacity = capacity_;
    capacity_ = capacity;
    shift_ = 32 - std::countr_zero(capacity_);
    slots_ = static_cast<Slot*>(core::get_mem(bytes(capacity_)));
    std::uninitialized_fill(slots_, slots_ + capacity_, Slot{});
    for (uint32_t i = 0; i < old_capacity; ++i) {
      if (Fact* f = old_slots[i].get()) {
        place(f, kTagged ? old_slots[i].tag() : mixed(kHash(f)));
      }
    }
    if (old_slots != nullptr) core::return_mem(old_slots, bytes(old_capacity));
  }

  Slot* slots_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
  int shift_ = 32;  // 32 - log2(capacity)
};

// The fact list (in order of assertion), the duplicate index, the live-address index and the
// facts retracted during the current firing. A fact is in the fact list exactly when it is in
// each index. The address index answers "is this still a fact of the list?" without reading the
// record, so a pointer kept past the firing that reclaimed its fact is refused instead of hashing
// a record that went back to the pool.
struct FactListState {
  Fact* first = nullptr;
  Fact* last = nullptr;
  int32_t counter = -1;
  int count = 0;
  FactSet<true, &content_hash> by_content;
  FactSet<false, &address_hash> by_address;
  Fact* retracted = nullptr;
};

FactListState& state() {
  static FactListState s;
  return s;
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

// False when the fact is not in the fact list.
bool remove_from_index(Fact* fact) { return state().by_content.erase(fact); }

void add_live(Fact* fact) { state().by_address.insert(fact); }

// Compares addresses only.
bool is_live(const Fact* fact) { return state().by_address.contains(fact); }

// Compares addresses only; false when the fact is not in the fact list.
bool remove_live(const Fact* fact) { return state().by_address.erase(fact); }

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

// The field array follows the record in the same pool block.
std::size_t fact_block_size(int field_count) {
  return sizeof(Fact) + sizeof(FieldElement) * static_cast<std::size_t>(field_count);
}

Fact* create_fact(int field_count) {
  if (field_count < 0) field_count = 0;
  auto* fact = static_cast<Fact*>(core::get_mem(fact_block_size(field_count)));
  fact->fields = field_count > 0 ? reinterpret_cast<FieldElement*>(fact + 1) : nullptr;
  for (int i = 0; i < field_count; ++i) {
    fact->fields[i].type = core::kNumber;
    fact->fields[i].value.symbol = nullptr;
  }
  fact->match_list = nullptr;
  fact->id = 0;
  fact->field_count = static_cast<int32_t>(field_count);
  fact->next = nullptr;
  fact->previous = nullptr;
  return fact;
}

void return_fact(Fact* fact) { core::return_mem(fact, fact_block_size(fact->field_count)); }

// ---------------------------------------------------------------------------------------------
// Assert and retract

Fact* assert_fact(Fact* fact) {
  FactListState& s = state();
  const uint64_t hash = content_hash(fact);
  s.by_content.prefetch(hash);
  s.by_address.prefetch(s.by_address.hash(fact));
  if (s.by_content.find_or_insert(fact, hash,
                                  [fact](const Fact* f) { return same_fact(f, fact); })) {
    return_fact(fact);
    return nullptr;
  }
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
  if (TraceSink* sink = trace_sink()) sink->fact_asserted(*fact);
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

  if (TraceSink* sink = trace_sink()) sink->fact_retracted(*fact);
  withdraw_fact(fact);  // partial matches and activations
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
    if (TraceSink* sink = trace_sink()) sink->fact_retracted(*fact);
    fact->match_list = nullptr;  // the cells go with the alpha entries, when memories are cleared
    change_symbol_counts(fact, false);
    return_fact(fact);
  }
  s.by_content.clear();
  s.by_address.clear();
  s.last = nullptr;
  s.count = 0;
  // Facts retracted outside a firing (a reset between runs) would otherwise stay pending.
  flush_retracted_facts();
}

void reserve_facts(long count) {
  FactListState& s = state();
  if (count <= 0) return;
  s.by_content.reserve(static_cast<uint64_t>(s.count) + static_cast<uint64_t>(count));
  s.by_address.reserve(static_cast<uint64_t>(s.count) + static_cast<uint64_t>(count));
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
