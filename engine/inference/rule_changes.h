// Rules joining and leaving a running world.
//
// A rule defined while facts exist gets the activations it would have had if it had been there
// when those facts were asserted. Its new part of the network is primed from working memory: the
// facts are replayed in the order of their numbers, each driven through the pattern network to
// the rule's patterns and into the rule's joins only, and a join fed from the left meets only the
// facts up to the one being replayed. The rule's memories therefore fill exactly as they would
// have filled, in the same order, and its activations are made in the same order; the time is
// linear in the facts (and in the matches the rule's joins make). Nothing else in the network is
// touched. What history cannot give back is not pretended: facts retracted before the rule was
// defined, and firings, are not replayed (a rule sees the facts that exist, as if they had only
// been asserted).
//
// Priming needs the rule's joins to be its own (not shared with rules already there), since a
// shared join's outputs are not kept anywhere the rule could read them. So a rule may share
// joins only while the network is idle: no fact, no activation and no not-marker made since the
// last reset (loading rules before the first reset, as every rule file is loaded); otherwise it
// gets joins of its own. Pattern nodes, and their alpha memories, are always shared.
//
// Removing a rule takes its activations off the agenda and its joins out of the network, down to
// the first join another rule still uses, and the pattern nodes no join reads any more, with the
// alpha entries they held. The records themselves belong to whoever built them.
#pragma once

#include <vector>

#include "engine/inference/join_network.h"
#include "engine/inference/pattern_network.h"

namespace dorva::inference {

// One rule's place in the network.
struct RulePart {
  std::vector<Join*> joins;  // one per pattern, in pattern order
  Join* terminal = nullptr;
  // The first join made for this rule (joins before it are shared); joins.size() when none is.
  std::size_t first_new = 0;
  // The end nodes made for this rule, whose alpha memories start empty.
  std::vector<PatternNode*> new_end_nodes;
};

// True while no fact exists, the agenda is empty and no not-marker was made since the last
// reset: a new rule may then share joins.
bool network_is_idle();

// Primes the new part of a rule just linked into the installed network: its joins indexed, a
// negated first pattern seeded if a reset happened, then working memory replayed. Its
// activations come in the order loading the rule first would give, and each goes where it would
// stand among the others of its salience: by the fact whose assertion made it and, among those
// that assertion made, by where its walk through the network reached the rule's join (agenda.h,
// begin_priming). That holds because the rule's nodes and joins stand where loading it first
// would have put them (a join that could not be shared stands just before the one it would have
// shared). Not reproduced: where loading first would have shared two or more joins in a row and
// one assertion makes several partial matches through them, the shared joins pass each on to
// both rules in turn, where the rules' own joins give first all of one rule's, then the other's.
void prime_rule(const RulePart& part);

// Takes the rule out: its activations, its own joins, and the pattern nodes left without joins
// (the root is updated when its first node goes). `part` must describe a rule of the installed
// network; shared joins stay for the rules that use them.
void remove_rule(const RulePart& part, PatternNode** root);

}  // namespace dorva::inference
