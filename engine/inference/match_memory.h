// Alpha and beta memories, and the equality indexes beside them: where partial matches wait to
// be joined.
//
// An alpha memory belongs to an end node of the pattern network and holds the alpha entries
// (one-element partial matches) of the facts that matched the whole pattern; a beta memory
// belongs to a join and holds the partial matches that arrived from its left. Both are lists,
// newest first, and every scan meets the partial matches in that order: the order in which joins
// combine matches decides the order of activations. The join logic reaches the memories only
// through these functions.
//
// Equality indexes. A join whose test begins with ((eq_vars) ...) conjuncts (at the top or
// inside "&&", before anything that is not such a primitive) keys both inputs on the fields those
// conjuncts compare: its beta memory is kept in buckets by the left key instead of one list, and
// the alpha memory of its pattern is also kept in buckets by the right key (one index per end
// node and list of keyed elements, shared by the joins that key alike). A bucket is a list in the
// memory's own order, so a scan of the bucket meets exactly the partial matches that a full scan
// would let past those conjuncts, in the same order; the full join test still runs on each.
// Skipping the others changes nothing: they fail a keyed conjunct, and what the test evaluates
// before it has no effects. Keys hash by the join test's notion of equality (type and value; 0.0
// and -0.0 together; words and strings by symbol).
//
// The plain full-scan engine is kept as the reference the indexed one is tested against: with
// MatchStrategy::kFullScan no index is built and retraction and the agenda fall back to scans.
//
// A memory owns its partial matches: removing or clearing returns them (elements, markers and
// header) to the pool. Index tables are the engine's, allocated through the pool.
#pragma once

#include <cstdint>

#include "engine/inference/join_network.h"
#include "engine/inference/pattern_network.h"

namespace dorva::inference {

enum class MatchStrategy { kIndexed, kFullScan };

// Takes effect at the next install_knowledge_base (memories must then be empty); tests only.
void set_match_strategy(MatchStrategy strategy);
// True while the installed network runs with indexes, tree-driven retraction and the agenda's
// salience table.
namespace detail {
extern bool g_indexed;  // read on every activation and join, so inline
}
inline bool indexed_matching() { return detail::g_indexed; }

// Installation: derives the indexes and test plans of every join under `root`, discarding those
// of the network installed before.
void build_join_indexes(PatternNode* root);
// A join added to the installed network (a rule defined while it runs), `depth` its pattern
// number, with an empty beta memory: planned, and keyed as installation would key it where that is
// safe (its pattern's memory is empty, or already keyed alike); else it scans in full.
void index_new_join(Join* join, int depth);

// ---- records
//
// A partial match is one pool block: the record; for an alpha entry, one pair of bucket links
// per index of its end node and the fact's match-list cell, else its two pairs of sibling links
// (see the tree, below); then the elements. Where that would pass the
// pool's largest block (rules of ten patterns or more), the elements take a block of their own.

// A new partial match of the elements of `left` (markers too; none when it is null) and one more:
// the element of the alpha entry `entry`, or, when that is null, the not-marker `not_marker`. It
// is the newest in the list `list` (the children of `left`, or a negated entry join's list; null:
// none) and among the children of `entry`.
PartialMatch* new_extended(const PartialMatch* left, PartialMatch** list, PartialMatch* entry,
                           int32_t not_marker);
// A partial match of `count` elements in no list, for callers that fill the elements themselves.
PartialMatch* new_partial_match(int count);
// A copy of `source` (elements and markers) to be passed to another successor, right after
// `source` in every list `source` is in.
PartialMatch* new_copy(const PartialMatch* source);
// A new alpha entry of an end node, with room for the node's index links, recorded at the head of
// the fact's match list (the cell lives in the entry and goes with it).
PartialMatch* new_alpha_entry(PatternNode* end_node, core::Fact* fact, Marker* markers);
// Returns a partial match to the pool with its markers, taking it out of its parents' lists;
// its children go on in a list without a head (clears free them). It must already be out of
// every memory and off the agenda.
void return_partial_match(PartialMatch* pm);
// Marks a partial match for removal; false when it already was.
bool mark_doomed(PartialMatch* pm);

// ---- the tree
//
// Each list of children is newest first, and a copy passed to another successor stands right
// after its source among the source's siblings (it holds the same elements). So the subtree
// under an alpha entry is every partial match holding its fact as matched there, and the subtree
// under a left partial match of a negated join (or a negated entry join's list) is everything
// holding the not-marker it was released with; a walk meets them parent first, in the order in
// which they were made newest first, copies after their source's own subtree.

// The side through which the children of `parent` are linked: kRight for an alpha entry's.
int child_side(const PartialMatch* parent);
// The next in the list of children that `pm` is in through `side`.
PartialMatch* next_sibling(const PartialMatch* pm, int side);
// The holder of the list that `first` heads goes: the list goes on without a head.
void drop_list_head(PartialMatch* first, int side);

// Every partial match of a beta memory or the agenda in the subtrees of the list goes, each
// after its own children, where nothing is evaluated in between; the activations (leaves) go in
// the order visit_descendants meets them. The basis of the rule being fired stays: it is off the
// agenda, and so only leaves the tree.
void discard_descendants(PartialMatch** list);
// Visits the subtrees of the list parent first, in the tree's order, changing nothing; `side` is
// the list's child_side.
template <typename Visit>
void visit_descendants(PartialMatch* first, int side, Visit&& visit) {
  for (PartialMatch* pm = first; pm != nullptr; pm = next_sibling(pm, side)) {
    visit(pm);
    visit_descendants(pm->children, kLeft, visit);
  }
}

void alpha_insert(PatternNode* end_node, PartialMatch* entry);
// Removes and returns to the pool every entry holding the id; the number removed.
int alpha_remove_containing(PatternNode* end_node, int32_t id);
void alpha_clear(PatternNode* end_node);

// Returns the partial match's left key there (0 where the join is not indexed): the scan of the
// alpha memory that follows needs it.
uint64_t beta_insert(Join* join, PartialMatch* pm);
int beta_remove_containing(Join* join, int32_t id);
void beta_clear(Join* join);

// Takes a partial match out of its memory, or its activation off the agenda, and returns it
// (and the activation) to the pool.
void discard_partial_match(PartialMatch* pm);
// Takes a partial match out of its memory without returning it.
void take_out_of_memory(PartialMatch* pm);

// ---- scans

// Bucket links of index `slot` of an alpha entry, and its key there; they follow the record.
struct IndexLink {
  PartialMatch* next;
  PartialMatch** link;
  uint64_t key;  // hashed once, when the entry enters the index
};
inline IndexLink* index_links(PartialMatch* entry) {
  return reinterpret_cast<IndexLink*>(reinterpret_cast<char*>(entry) + sizeof(PartialMatch));
}

// The partial matches one scan meets: a list linked through `next` (slot < 0) or through the
// index links of `slot`. In an alpha index's bucket only the entries whose key is `key` can
// pass the join test (equal fields hash alike): the others are passed over without a test.
struct Candidates {
  PartialMatch* first;
  int slot;
  uint64_t key = 0;
};
inline PartialMatch* next_candidate(PartialMatch* pm, int slot) {
  return slot < 0 ? pm->next : index_links(pm)[slot].next;
}

// The left partial matches of `join` that the right entry may join with, and the alpha entries
// of its pattern that a left partial match of left key `left_key` (beta_insert's) may join
// with: the bucket of the key where the join is indexed, else the whole memory.
Candidates beta_candidates(const Join* join, const PartialMatch* right);
Candidates alpha_candidates(const Join* join, uint64_t left_key);

// Visits the partial matches in memory order (newest first). `visit` may change the partial
// match it is given but must not add to or remove from the memory being scanned.
template <typename Visit>
void scan_candidates(Candidates candidates, Visit&& visit) {
  const int slot = candidates.slot;
  for (PartialMatch* pm = candidates.first; pm != nullptr;) {
    PartialMatch* next = next_candidate(pm, slot);
    if (slot < 0 || index_links(pm)[slot].key == candidates.key) visit(pm);
    pm = next;
  }
}
template <typename Visit>
void scan_memory(PartialMatch* head, Visit&& visit) {
  scan_candidates({head, -1}, visit);
}
template <typename Visit>
void scan_alpha(const PatternNode* end_node, Visit&& visit) {
  scan_memory(end_node->alpha, visit);
}
// The whole beta memory, whether it is one list or buckets (bucket by bucket).
void scan_beta_all(const Join* join, void (*visit)(PartialMatch*, void*), void* context);

}  // namespace dorva::inference
