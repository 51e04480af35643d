// Interned, reference-counted texts.
//
// Every word and string the engine handles is held exactly once, in a `HashNode` of the
// 167-bucket table, so the rest of the engine compares texts by node identity. A node's count
// is the number of holders (facts, bindings, values); a node created with count 0, or whose
// count fell to 0, is ephemeral and is reclaimed by `remove_ephemeral_symbols` after each rule
// firing unless its count rose again in between.
//
// The compiled knowledge base supplies the table ready-made: each compiled node already sits in
// the bucket `hash_bucket` gives for its text and carries a count of at least 1, so compiled
// symbols are never reclaimed. Their texts are static data and are never freed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dorva::core {

inline constexpr int kSymbolBuckets = 167;

// Field order is the system's: count, bucket, contents, next. The count is as wide as an
// address, so every holder that memory can hold can be counted: working memory is bounded by
// memory alone.
using SymbolCount = std::size_t;
inline constexpr SymbolCount kSymbolCountAllOnes = ~SymbolCount{0};

struct HashNode {
  SymbolCount count;  // holders; 0 = ephemeral
  int16_t bucket;  // bucket holding the node; -1 once unlinked
  char* contents;  // NUL-terminated text; run-time nodes own it (strlen + 1 pool bytes)
  HashNode* next;  // next node of the same bucket
};

// The exact 16-bit hash: h = (h + c * (i mod 16)) mod 8192 with 16-bit signed wrap-around and
// signed 8-bit characters, bucket = h mod 167. Texts with high-bit characters that would give a
// negative bucket are folded into 0..166.
int hash_bucket(std::string_view text);

// Returns the node of an equal text (count unchanged), or a new node with count 0 placed on the
// ephemeral list. A null text is internal error 801 (the program ends with code 5).
HashNode* add_symbol(const char* text);
HashNode* add_symbol(std::string_view text);

void inc_symbol_count(HashNode* node);         // all-ones count: internal error 802
SymbolCount dec_symbol_count(HashNode* node);  // all-ones: 803, zero: 804; at 0 → ephemeral list
void remove_ephemeral_symbols();        // unlinks and frees ephemeral nodes still at count 0
const char* symbol_text(const HashNode* node);

// Installs the compiled table: an array of kSymbolBuckets chain heads that outlives the run.
// Replaces the table in use; the ephemeral list is left as it is.
void install_symbol_table(HashNode** buckets);
HashNode** symbol_table();

// Number of entries on the ephemeral list (for tests and diagnostics).
int ephemeral_count();

}  // namespace dorva::core
