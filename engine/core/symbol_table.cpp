// The symbol table: chained buckets of HashNodes and the ephemeral list of nodes whose count is
// (or was) 0.
#include "engine/core/symbol_table.h"

#include <cstring>

#include "engine/core/memory_pool.h"
#include "engine/core/utilities.h"

namespace dorva::core {

namespace {

// One entry per symbol that was created with count 0 or whose count fell to 0; a symbol may
// be on the list more than once.
struct EphemeralEntry {
  HashNode* symbol;
  EphemeralEntry* next;
};

HashNode* default_buckets[kSymbolBuckets] = {};
HashNode** buckets = default_buckets;
EphemeralEntry* ephemeral_head = nullptr;

void add_ephemeral(HashNode* node) {
  if (node->count != 0) fatal_system_error(806);
  auto* entry = get_struct<EphemeralEntry>();
  entry->symbol = node;
  entry->next = ephemeral_head;
  ephemeral_head = entry;
}

// string_view(contents) == text without measuring contents first: most nodes of a chain differ
// in their first character.
bool same_text(const char* contents, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (contents[i] != text[i] || contents[i] == '\0') return false;
  }
  return contents[text.size()] == '\0';
}

}  // namespace

int hash_bucket(std::string_view text) {
  int16_t h = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<int16_t>(static_cast<signed char>(text[i]));
    const auto product = static_cast<int16_t>(c * static_cast<int16_t>(i % 16));
    const auto sum = static_cast<int16_t>(h + product);
    h = static_cast<int16_t>(sum % 8192);
  }
  int bucket = h % kSymbolBuckets;
  // Only texts with high-bit characters get here negative; fold them into the table.
  if (bucket < 0) bucket += kSymbolBuckets;
  return bucket;
}

HashNode* add_symbol(const char* text) {
  if (text == nullptr) fatal_system_error(801);
  return add_symbol(std::string_view(text));
}

HashNode* add_symbol(std::string_view text) {
  const int bucket = hash_bucket(text);
  HashNode* last = nullptr;
  for (HashNode* node = buckets[bucket]; node != nullptr; node = node->next) {
    if (same_text(node->contents, text)) return node;
    last = node;
  }

  auto* node = get_struct<HashNode>();
  auto* contents = static_cast<char*>(get_mem(text.size() + 1));
  std::memcpy(contents, text.data(), text.size());
  contents[text.size()] = '\0';
  node->count = 0;
  node->bucket = static_cast<int16_t>(bucket);
  node->contents = contents;
  node->next = nullptr;
  // Appended, so that the symbols already in the chain keep their places.
  if (last == nullptr) {
    buckets[bucket] = node;
  } else {
    last->next = node;
  }
  add_ephemeral(node);
  return node;
}

void inc_symbol_count(HashNode* node) {
  if (node->count == kSymbolCountAllOnes) fatal_system_error(802);
  ++node->count;
}

SymbolCount dec_symbol_count(HashNode* node) {
  if (node->count == kSymbolCountAllOnes) fatal_system_error(803);
  if (node->count == 0) fatal_system_error(804);
  --node->count;
  if (node->count == 0) add_ephemeral(node);
  return node->count;
}

void remove_ephemeral_symbols() {
  HashNode* to_free = nullptr;
  EphemeralEntry* entry = ephemeral_head;
  ephemeral_head = nullptr;
  while (entry != nullptr) {
    HashNode* node = entry->symbol;
    if (node->count == 0 && node->bucket != -1) {
      HashNode** link = &buckets[node->bucket];
      while (*link != nullptr && *link != node) link = &(*link)->next;
      if (*link == nullptr) fatal_system_error(805);
      *link = node->next;
      node->bucket = -1;
      node->next = to_free;
      to_free = node;
    }
    EphemeralEntry* next = entry->next;
    return_struct(entry);
    entry = next;
  }
  // Freed only now: a node may still be named by a later entry of the list.
  while (to_free != nullptr) {
    HashNode* next = to_free->next;
    return_mem(to_free->contents, std::strlen(to_free->contents) + 1);
    return_struct(to_free);
    to_free = next;
  }
}

const char* symbol_text(const HashNode* node) { return node->contents; }

void install_symbol_table(HashNode** table) { buckets = table; }

HashNode** symbol_table() { return buckets; }

int ephemeral_count() {
  int count = 0;
  for (const EphemeralEntry* entry = ephemeral_head; entry != nullptr; entry = entry->next) ++count;
  return count;
}

}  // namespace dorva::core
