#include "engine/inference/match_memory.h"

#include <algorithm>
#include <cstring>

#include "engine/core/function_registry.h"
#include "engine/core/memory_pool.h"
#include "engine/inference/agenda.h"
#include "engine/inference/field_hash.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/trace.h"

namespace dorva::inference {

bool detail::g_indexed = true;

// One keyed conjunct ((eq_vars) #p1 #e1 #p2 #e2): element e1 of the right entry's fact against
// element e2 of pattern p2 of the left partial match.
struct KeyPart {
  int16_t right_element;
  int16_t left_pattern;
  int16_t left_element;
};

// Buckets of partial matches, each a list in memory order, linked through one pair of links of
// the partial match (slot < 0: its own next/link, else index links `slot`). Capacity is a power
// of two (0 before the first insert); it doubles when the count reaches half of it: a probe then
// meets few entries of other keys, each a cache miss.
struct IndexTable {
  PartialMatch** heads = nullptr;
  uint32_t capacity = 0;
  uint32_t count = 0;
};

// Conjuncts beyond these are not keyed (the join test still checks them).
constexpr int kMaxKeyParts = 8;

struct AlphaIndex {
  PatternNode* end_node;
  int slot;
  int part_count;
  KeyPart parts[kMaxKeyParts];  // right_element is the key; the rest is the first join's
  IndexTable table;
  AlphaIndex* next;        // next index of the same end node
  AlphaIndex* next_owned;  // every index of the installed network
};

struct JoinIndex {
  int part_count;
  KeyPart parts[kMaxKeyParts];
  IndexTable beta;    // the join's left partial matches, by left key
  AlphaIndex* alpha;  // its pattern's alpha memory, by right key
  JoinIndex* next_owned;
};

namespace {

MatchStrategy g_requested = MatchStrategy::kIndexed;
JoinIndex* g_join_indexes = nullptr;
AlphaIndex* g_alpha_indexes = nullptr;

// ---------------------------------------------------------------------------------------------
// Links

PartialMatch*& next_of(PartialMatch* pm, int slot) {
  return slot < 0 ? pm->next : index_links(pm)[slot].next;
}
PartialMatch**& link_of(PartialMatch* pm, int slot) {
  return slot < 0 ? pm->link : index_links(pm)[slot].link;
}

void push_front(PartialMatch** head, PartialMatch* pm, int slot) {
  PartialMatch* first = *head;
  next_of(pm, slot) = first;
  link_of(pm, slot) = head;
  if (first != nullptr) link_of(first, slot) = &next_of(pm, slot);
  *head = pm;
}

void unlink(PartialMatch* pm, int slot) {
  PartialMatch** link = link_of(pm, slot);
  if (link == nullptr) return;
  PartialMatch* next = next_of(pm, slot);
  *link = next;
  if (next != nullptr) link_of(next, slot) = link;
  link_of(pm, slot) = nullptr;
  next_of(pm, slot) = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Keys

// Index keys are hashed more cheaply than facts: one multiply per field, and the high half
// folded into the low bits that choose a bucket once the key is complete.
inline uint64_t key_mix(uint64_t h, uint64_t v) { return (h ^ v) * 0x9e3779b97f4a7c15ull; }
inline uint64_t key_done(uint64_t h) { return h ^ (h >> 32); }

// The fields of element e of a binding element's fact, through its markers. A not-marker (or a
// missing element) is the empty range, as the join test takes it. Fields outside the fact make
// the test fail whatever they are compared with, so they are left out of the key. A range's
// length is mixed in unless it is one field, so that a single field and a one-field segment
// that the test finds equal hash alike.
[[gnu::noinline]] uint64_t hash_segment(uint64_t h, const BindingElement* element, int e) {
  const FieldSpan span = element_to_field(element->markers, e);
  if (span.length != 1) h = key_mix(h, static_cast<uint64_t>(span.length));
  const core::Fact* fact = element->fact;
  for (int k = 0; k < span.length; ++k) {
    const int position = span.position - 1 + k;
    if (position >= 0 && position < fact->field_count)
      h = key_mix(h, field_bits(fact->fields[position]));
  }
  return h;
}

inline uint64_t hash_element(uint64_t h, const BindingElement* element, int e) {
  const core::Fact* fact = element != nullptr ? element->fact : nullptr;
  if (fact == nullptr) return key_mix(h, 0);
  if (element->markers != nullptr) [[unlikely]]
    return hash_segment(h, element, e);
  // No multi-field element: element e is field e.
  const unsigned position = static_cast<unsigned>(e - 1);
  return position < static_cast<unsigned>(fact->field_count)
             ? key_mix(h, field_bits(fact->fields[position]))
             : h;
}

uint64_t right_key(const PartialMatch* entry, const KeyPart* parts, int count) {
  uint64_t h = 0;
  for (int i = 0; i < count; ++i) h = hash_element(h, &entry->elements[0], parts[i].right_element);
  return key_done(h);
}

uint64_t left_key(const PartialMatch* pm, const KeyPart* parts, int count) {
  uint64_t h = 0;
  const BindingElement* elements = pm->elements;
  const int size = pm->count;
  for (int i = 0; i < count; ++i) {
    const int p = parts[i].left_pattern;
    h = hash_element(h, p <= size ? &elements[p - 1] : nullptr, parts[i].left_element);
  }
  return key_done(h);
}

// ---------------------------------------------------------------------------------------------
// Index tables

PartialMatch** bucket(const IndexTable& table, uint64_t key) {
  if (table.capacity == 0) return nullptr;
  return &table.heads[key & (table.capacity - 1)];
}

// Doubling splits each bucket in two; walking it in order and appending keeps each half in
// memory order.
template <typename KeyOf>
void grow(IndexTable& table, int slot, KeyOf key_of) {
  const uint32_t old_capacity = table.capacity;
  const uint32_t capacity = old_capacity == 0 ? 16 : old_capacity * 2;
  auto** heads = static_cast<PartialMatch**>(core::get_mem(sizeof(PartialMatch*) * capacity));
  std::fill(heads, heads + capacity, nullptr);
  for (uint32_t i = 0; i < old_capacity; ++i) {
    PartialMatch** tails[2] = {&heads[i], &heads[i + old_capacity]};
    for (PartialMatch* pm = table.heads[i]; pm != nullptr;) {
      PartialMatch* next = next_of(pm, slot);
      PartialMatch**& tail = tails[(key_of(pm) & (capacity - 1)) == i ? 0 : 1];
      *tail = pm;
      link_of(pm, slot) = tail;
      tail = &next_of(pm, slot);
      pm = next;
    }
    *tails[0] = nullptr;
    *tails[1] = nullptr;
  }
  if (table.heads != nullptr) core::return_mem(table.heads, sizeof(PartialMatch*) * old_capacity);
  table.heads = heads;
  table.capacity = capacity;
}

template <typename KeyOf>
void table_insert(IndexTable& table, PartialMatch* pm, int slot, KeyOf key_of) {
  if (table.count >= table.capacity / 2) grow(table, slot, key_of);
  push_front(&table.heads[key_of(pm) & (table.capacity - 1)], pm, slot);
  ++table.count;
}

void table_release(IndexTable& table) {
  if (table.heads != nullptr) core::return_mem(table.heads, sizeof(PartialMatch*) * table.capacity);
  table = IndexTable{};
}

auto alpha_key_of(const AlphaIndex* index) {
  return [slot = index->slot](PartialMatch* pm) { return index_links(pm)[slot].key; };
}

// ---------------------------------------------------------------------------------------------
// Deriving the indexes

int index_value(const core::ExprNode*& arg) {
  if (arg == nullptr || arg->type != core::kIndex) return 0;
  const int value = arg->value.index;
  arg = arg->next_arg;
  return value;
}

// Collects the keyed conjuncts of a join test of the join at `depth` (its pattern number) in
// evaluation order. Returns false where the walk must stop: past a test that is not one of the
// pure primitives, skipping a partial match could skip an effect.
bool collect_keys(const core::ExprNode* test, int depth, KeyPart* parts, int& count, int room) {
  if (test == nullptr || test->type != core::kFunctionCall) return false;
  const core::FunctionEntry* entry = test->value.function;
  const Primitives& prims = primitives();
  if (entry == prims.eq_vars) {
    const core::ExprNode* arg = test->args;
    const int p1 = index_value(arg);
    const int e1 = index_value(arg);
    const int p2 = index_value(arg);
    const int e2 = index_value(arg);
    // Operand 1 is the right entry unless p1 is 1; p2 must name a left pattern.
    if (p1 != 1 && p2 != p1 && p2 >= 1 && p2 < depth && e1 >= 1 && e2 >= 1 && count < room) {
      parts[count++] = {static_cast<int16_t>(e1), static_cast<int16_t>(p2),
                        static_cast<int16_t>(e2)};
    }
    return true;
  }
  if (entry == prims.neq_vars) return true;
  if (same_implementation(entry, prims.and_fn)) {
    for (const core::ExprNode* arg = test->args; arg != nullptr; arg = arg->next_arg) {
      if (!collect_keys(arg, depth, parts, count, room)) return false;
    }
    return true;
  }
  return false;
}

bool same_right_key(const AlphaIndex* index, const KeyPart* parts, int count) {
  if (index->part_count != count) return false;
  for (int i = 0; i < count; ++i) {
    if (index->parts[i].right_element != parts[i].right_element) return false;
  }
  return true;
}

// The end node's alpha index keying on these elements, or null.
AlphaIndex* existing_alpha_index(const PatternNode* end_node, const KeyPart* parts, int count) {
  for (AlphaIndex* index = end_node->alpha_indexes; index != nullptr; index = index->next) {
    if (same_right_key(index, parts, count)) return index;
  }
  return nullptr;
}

AlphaIndex* alpha_index_for(PatternNode* end_node, const KeyPart* parts, int count) {
  if (AlphaIndex* index = existing_alpha_index(end_node, parts, count)) return index;
  auto* index = core::get_struct<AlphaIndex>();
  *index = AlphaIndex{end_node, end_node->alpha_slots++, count, {}, IndexTable{},
                      nullptr,  g_alpha_indexes};
  std::copy(parts, parts + count, index->parts);
  g_alpha_indexes = index;
  // Appended, so that slot numbers follow the list.
  AlphaIndex** link = &end_node->alpha_indexes;
  while (*link != nullptr) link = &(*link)->next;
  *link = index;
  return index;
}

// The keyed conjuncts of the test of a join at `depth` into `parts`, sorted; returns how many.
int sorted_keys(const Join* join, int depth, KeyPart* parts) {
  int count = 0;
  collect_keys(join->test, depth, parts, count, kMaxKeyParts);
  // One order for both sides, so that joins keying on the same elements share an index.
  auto before = [](const KeyPart& a, const KeyPart& b) {
    if (a.right_element != b.right_element) return a.right_element < b.right_element;
    if (a.left_pattern != b.left_pattern) return a.left_pattern < b.left_pattern;
    return a.left_element < b.left_element;
  };
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && before(parts[j], parts[j - 1]); --j) std::swap(parts[j], parts[j - 1]);
  }
  return count;
}

void add_join_index(Join* join, AlphaIndex* alpha, const KeyPart* parts, int count) {
  auto* index = core::get_struct<JoinIndex>();
  *index = JoinIndex{count, {}, IndexTable{}, alpha, g_join_indexes};
  std::copy(parts, parts + count, index->parts);
  g_join_indexes = index;
  join->index = index;
}

void index_join(Join* join, int depth) {
  if (join->rhs_kind == 't') return;
  if (join->lhs_kind != 'e' && join->pattern != nullptr) {
    KeyPart parts[kMaxKeyParts];
    const int count = sorted_keys(join, depth, parts);
    if (count > 0) add_join_index(join, alpha_index_for(join->pattern, parts, count), parts, count);
  }
  for (const JoinCell* s = join->successors; s != nullptr; s = s->next) {
    index_join(s->item, depth + 1);
  }
}

// An index for one join of a rule added to a running network, without touching any other join:
// an alpha index is shared where one keys alike, and made only where the end node's memory is
// empty, since every entry must have room for the links of every index of its node.
void index_added_join(Join* join, int depth) {
  if (join->rhs_kind == 't' || join->lhs_kind == 'e' || join->pattern == nullptr) return;
  KeyPart parts[kMaxKeyParts];
  const int count = sorted_keys(join, depth, parts);
  if (count == 0) return;
  AlphaIndex* alpha = existing_alpha_index(join->pattern, parts, count);
  if (alpha == nullptr) {
    if (join->pattern->alpha != nullptr) return;  // full scans for this join
    alpha = alpha_index_for(join->pattern, parts, count);
  }
  add_join_index(join, alpha, parts, count);
}

void forget_indexes(PatternNode* end_node, void*) {
  end_node->alpha_indexes = nullptr;
  end_node->alpha_slots = 0;
  for (const JoinCell* jc = end_node->join_list; jc != nullptr; jc = jc->next) {
    jc->item->index = nullptr;
    plan_join_test(jc->item);
  }
}

void index_entry_joins(PatternNode* end_node, void*) {
  for (const JoinCell* jc = end_node->join_list; jc != nullptr; jc = jc->next) {
    if (jc->item->lhs_kind == 'e') index_join(jc->item, 1);
  }
}

void release_owned_indexes() {
  while (g_join_indexes != nullptr) {
    JoinIndex* index = g_join_indexes;
    g_join_indexes = index->next_owned;
    table_release(index->beta);
    core::return_struct(index);
  }
  while (g_alpha_indexes != nullptr) {
    AlphaIndex* index = g_alpha_indexes;
    g_alpha_indexes = index->next_owned;
    table_release(index->table);
    core::return_struct(index);
  }
}

void alpha_take_out(PartialMatch* entry) {
  unlink(entry, -1);
  for (AlphaIndex* index = entry->holder.end_node->alpha_indexes; index != nullptr;
       index = index->next) {
    unlink(entry, index->slot);
    --index->table.count;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Strategy and installation

void set_match_strategy(MatchStrategy strategy) { g_requested = strategy; }

void build_join_indexes(PatternNode* root) {
  release_owned_indexes();
  release_join_plans();
  detail::g_indexed = g_requested == MatchStrategy::kIndexed;
  for_each_end_node(root, &forget_indexes, nullptr);
  if (detail::g_indexed) for_each_end_node(root, &index_entry_joins, nullptr);
}

void index_new_join(Join* join, int depth) {
  plan_join_test(join);
  if (detail::g_indexed && join->index == nullptr) index_added_join(join, depth);
}

// ---------------------------------------------------------------------------------------------
// Records

namespace {

// Layout bits.
constexpr uint8_t kSeparate = 2;    // the elements have a block of their own
constexpr uint8_t kAlphaEntry = 4;  // index links follow the record
constexpr uint8_t kDoomedMark = 8;  // collected for removal
constexpr uint8_t kMarkers = 16;    // an element has markers of its own

// A partial match's place in one list of children.
struct SiblingLinks {
  PartialMatch* next;
  PartialMatch** link;  // the link that points at this one; null: in no list, or no head
};

// Every partial match but an alpha entry (which has no parents) has both pairs, at one place:
// [kLeft] among its left parent's children, [kRight] among its alpha entry's.
SiblingLinks* sibling_links(const PartialMatch* pm, int side) {
  char* after = reinterpret_cast<char*>(const_cast<PartialMatch*>(pm)) + sizeof(PartialMatch);
  return reinterpret_cast<SiblingLinks*>(after) + side;
}

std::size_t head_size(uint8_t layout, int slots) {
  if ((layout & kAlphaEntry) == 0) return sizeof(PartialMatch) + 2 * sizeof(SiblingLinks);
  return sizeof(PartialMatch) + sizeof(IndexLink) * static_cast<std::size_t>(slots) +
         sizeof(MatchCell);
}

std::size_t elements_size(int count) {
  return sizeof(BindingElement) * static_cast<std::size_t>(count);
}

PartialMatch* allocate(int count, uint8_t layout, int slots) {
  const std::size_t head = head_size(layout, slots);
  const std::size_t elements = elements_size(count);
  PartialMatch* pm;
  if (head + elements <= static_cast<std::size_t>(core::kPoolMaxBlock)) {
    char* block = static_cast<char*>(core::get_mem(head + elements));
    pm = reinterpret_cast<PartialMatch*>(block);
    pm->elements = reinterpret_cast<BindingElement*>(block + head);
  } else {
    pm = static_cast<PartialMatch*>(core::get_mem(head));
    pm->elements = static_cast<BindingElement*>(core::get_mem(elements));
    layout |= kSeparate;
  }
  pm->negation_count = 0;
  pm->home = MatchHome::kLoose;
  pm->layout = layout;
  pm->count = static_cast<uint16_t>(count);
  pm->next = nullptr;
  pm->link = nullptr;
  pm->holder.join = nullptr;
  pm->children = nullptr;
  return pm;
}

void push_child(PartialMatch** list, PartialMatch* pm, int side) {
  PartialMatch* first = *list;
  *sibling_links(pm, side) = {first, list};
  if (first != nullptr) sibling_links(first, side)->link = &sibling_links(pm, side)->next;
  *list = pm;
}

void unlink_sibling(PartialMatch* pm, int side) {
  SiblingLinks* links = sibling_links(pm, side);
  if (links->link != nullptr) *links->link = links->next;
  if (links->next != nullptr) sibling_links(links->next, side)->link = links->link;
  *links = {nullptr, nullptr};
}

// Out of both parents' lists, keeping its own children.
void detach(PartialMatch* pm) {
  if ((pm->layout & kAlphaEntry) != 0) return;
  unlink_sibling(pm, kLeft);
  unlink_sibling(pm, kRight);
}

// Each partial match leaves its parents' lists last, when it goes (or, left alone, is detached).
void discard_subtree(PartialMatch* pm) {
  while (pm->children != nullptr) discard_subtree(pm->children);
  if (pm->home == MatchHome::kBetaMemory || pm->home == MatchHome::kActivation) {
    discard_partial_match(pm);
  } else {
    detach(pm);
  }
}

// Elements first.. of `pm` become copies of the elements of `from` (markers too).
void copy_elements(PartialMatch* pm, int first, const PartialMatch* from) {
  BindingElement* to = pm->elements + first;
  const BindingElement* source = from->elements;
  const int count = from->count;
  std::memcpy(to, source, elements_size(count));
  if ((from->layout & kMarkers) == 0) return;
  pm->layout |= kMarkers;
  for (int k = 0; k < count; ++k) {
    if (source[k].fact != nullptr && source[k].markers != nullptr)
      to[k].markers = copy_markers(source[k].markers);
  }
}

}  // namespace

PartialMatch* new_extended(const PartialMatch* left, PartialMatch** list, PartialMatch* entry,
                           int32_t not_marker) {
  const int first = left != nullptr ? left->count : 0;
  PartialMatch* pm = allocate(first + 1, 0, 0);
  if (list != nullptr) {
    push_child(list, pm, kLeft);
  } else {
    *sibling_links(pm, kLeft) = {nullptr, nullptr};
  }
  if (left != nullptr) copy_elements(pm, 0, left);
  BindingElement& last = pm->elements[first];
  if (entry == nullptr) {
    *sibling_links(pm, kRight) = {nullptr, nullptr};
    last.fact = nullptr;
    last.not_marker_id = not_marker;
    return pm;
  }
  push_child(&entry->children, pm, kRight);
  last = entry->elements[0];
  if (last.markers != nullptr) {
    last.markers = copy_markers(last.markers);
    pm->layout |= kMarkers;
  }
  return pm;
}

PartialMatch* new_partial_match(int count) {
  PartialMatch* pm = allocate(count, 0, 0);
  *sibling_links(pm, kLeft) = {nullptr, nullptr};
  *sibling_links(pm, kRight) = {nullptr, nullptr};
  return pm;
}

PartialMatch* new_copy(const PartialMatch* source) {
  PartialMatch* copy = allocate(source->count, 0, 0);
  copy_elements(copy, 0, source);
  for (int side : {kLeft, kRight}) {
    SiblingLinks* at = sibling_links(source, side);
    SiblingLinks* links = sibling_links(copy, side);
    if (at->link == nullptr) {  // in no list, or its list has gone: so is the copy
      *links = {nullptr, nullptr};
      continue;
    }
    *links = {at->next, &at->next};
    if (at->next != nullptr) sibling_links(at->next, side)->link = &links->next;
    at->next = copy;
  }
  return copy;
}

PartialMatch* new_alpha_entry(PatternNode* end_node, core::Fact* fact, Marker* markers) {
  const int slots = end_node->alpha_slots;
  PartialMatch* pm = allocate(1, kAlphaEntry, slots);
  pm->holder.end_node = end_node;
  for (int i = 0; i < slots; ++i) index_links(pm)[i] = IndexLink{nullptr, nullptr, 0};
  pm->elements[0].fact = fact;
  pm->elements[0].markers = markers;
  if (markers != nullptr) pm->layout |= kMarkers;
  // The match-list cell that records the match goes with the entry.
  auto* cell = reinterpret_cast<MatchCell*>(reinterpret_cast<char*>(index_links(pm) + slots));
  cell->node = end_node;
  cell->entry = pm;
  cell->next = fact->match_list;
  fact->match_list = cell;
  return pm;
}

bool mark_doomed(PartialMatch* pm) {
  if ((pm->layout & kDoomedMark) != 0) return false;
  pm->layout |= kDoomedMark;
  return true;
}

void return_partial_match(PartialMatch* pm) {
  if ((pm->layout & kMarkers) != 0) {
    for (int i = 0; i < pm->count; ++i) {
      const BindingElement& e = pm->elements[i];
      if (e.fact != nullptr && e.markers != nullptr) return_markers(e.markers);
    }
  }
  detach(pm);
  if (pm->children != nullptr) drop_list_head(pm->children, child_side(pm));
  const int slots = (pm->layout & kAlphaEntry) != 0 ? pm->holder.end_node->alpha_slots : 0;
  const std::size_t head = head_size(pm->layout, slots);
  if ((pm->layout & kSeparate) != 0) {
    core::return_mem(pm->elements, elements_size(pm->count));
    core::return_mem(pm, head);
  } else {
    core::return_mem(pm, head + elements_size(pm->count));
  }
}

// ---------------------------------------------------------------------------------------------
// The tree

int child_side(const PartialMatch* parent) {
  return (parent->layout & kAlphaEntry) != 0 ? kRight : kLeft;
}

PartialMatch* next_sibling(const PartialMatch* pm, int side) {
  return sibling_links(pm, side)->next;
}

void drop_list_head(PartialMatch* first, int side) { sibling_links(first, side)->link = nullptr; }

void discard_descendants(PartialMatch** list) {
  // Each subtree's root leaves the list as it goes.
  while (*list != nullptr) discard_subtree(*list);
}

// ---------------------------------------------------------------------------------------------
// Alpha memories

void alpha_insert(PatternNode* end_node, PartialMatch* entry) {
  entry->home = MatchHome::kAlphaMemory;
  entry->holder.end_node = end_node;
  push_front(&end_node->alpha, entry, -1);
  for (AlphaIndex* index = end_node->alpha_indexes; index != nullptr; index = index->next) {
    index_links(entry)[index->slot].key = right_key(entry, index->parts, index->part_count);
    table_insert(index->table, entry, index->slot, alpha_key_of(index));
  }
}

int alpha_remove_containing(PatternNode* end_node, int32_t id) {
  int removed = 0;
  scan_alpha(end_node, [&](PartialMatch* entry) {
    if (!partial_match_contains(entry, id)) return;
    discard_partial_match(entry);
    ++removed;
  });
  return removed;
}

void alpha_clear(PatternNode* end_node) {
  while (end_node->alpha != nullptr) discard_partial_match(end_node->alpha);
  for (AlphaIndex* index = end_node->alpha_indexes; index != nullptr; index = index->next) {
    table_release(index->table);
  }
}

Candidates alpha_candidates(const Join* join, uint64_t left_key) {
  const JoinIndex* index = join->index;
  if (index == nullptr) return {join->pattern->alpha, -1};
  PartialMatch** head = bucket(index->alpha->table, left_key);
  return {head != nullptr ? *head : nullptr, index->alpha->slot, left_key};
}

// ---------------------------------------------------------------------------------------------
// Beta memories

uint64_t beta_insert(Join* join, PartialMatch* pm) {
  pm->home = MatchHome::kBetaMemory;
  pm->holder.join = join;
  JoinIndex* index = join->index;
  if (index == nullptr) {
    push_front(&join->beta, pm, -1);
    return 0;
  }
  const uint64_t key = left_key(pm, index->parts, index->part_count);
  table_insert(index->beta, pm, -1, [&](const PartialMatch* x) {
    return x == pm ? key : left_key(x, index->parts, index->part_count);
  });
  return key;
}

void scan_beta_all(const Join* join, void (*visit)(PartialMatch*, void*), void* context) {
  auto each = [&](PartialMatch* pm) { visit(pm, context); };
  if (const JoinIndex* index = join->index) {
    for (uint32_t i = 0; i < index->beta.capacity; ++i) scan_memory(index->beta.heads[i], each);
  } else {
    scan_memory(join->beta, each);
  }
}

int beta_remove_containing(Join* join, int32_t id) {
  struct Removal {
    int32_t id;
    int removed;
  } removal{id, 0};
  scan_beta_all(
      join,
      [](PartialMatch* pm, void* context) {
        auto* r = static_cast<Removal*>(context);
        if (!partial_match_contains(pm, r->id)) return;
        discard_partial_match(pm);
        ++r->removed;
      },
      &removal);
  return removal.removed;
}

void beta_clear(Join* join) {
  JoinIndex* index = join->index;
  if (index == nullptr) {
    while (join->beta != nullptr) discard_partial_match(join->beta);
    return;
  }
  if (index->beta.count == 0 && index->beta.heads == nullptr) return;
  for (uint32_t i = 0; i < index->beta.capacity; ++i) {
    while (index->beta.heads[i] != nullptr) discard_partial_match(index->beta.heads[i]);
  }
  table_release(index->beta);
}

Candidates beta_candidates(const Join* join, const PartialMatch* right) {
  const JoinIndex* index = join->index;
  if (index == nullptr || right == nullptr) return {join->beta, -1};
  PartialMatch** head = bucket(index->beta, right_key(right, index->parts, index->part_count));
  return {head != nullptr ? *head : nullptr, -1};
}

// ---------------------------------------------------------------------------------------------
// Taking partial matches out

void take_out_of_memory(PartialMatch* pm) {
  switch (pm->home) {
    case MatchHome::kAlphaMemory:
      alpha_take_out(pm);
      break;
    case MatchHome::kBetaMemory:
      unlink(pm, -1);
      if (pm->holder.join->index != nullptr) --pm->holder.join->index->beta.count;
      break;
    default:
      return;
  }
  pm->home = MatchHome::kLoose;
}

void discard_partial_match(PartialMatch* pm) {
  if (pm->home == MatchHome::kActivation) {
    Activation* activation = pm->holder.activation;
    if (TraceSink* sink = trace_sink()) sink->activation_removed(*activation);
    unlink_activation(activation);
    core::return_struct(activation);
  } else {
    take_out_of_memory(pm);
  }
  return_partial_match(pm);
}

}  // namespace dorva::inference
