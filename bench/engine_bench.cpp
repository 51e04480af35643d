// Inference engine benchmarks: joins, negation and the firing loop, on hand-built networks. Sizes
// stay below 65 535 facts of one relation: a symbol's count of holders is 16 bits.
//
//   BM_AssertThroughJoin/N   assert N (a i) and N (b i) facts into (a ?x) (b ?x)
//   BM_RetractThroughJoin/N  retract those 2N facts again
//   BM_BlockAndRelease/N     (p ?) (not (q)) with N (p i) facts: assert (q), retract (q)
//   BM_OneFiring             one activation fired with an empty action
//   BM_DeffactsReset/N       reset asserting a deffacts of N facts (no rules)
#include <benchmark/benchmark.h>

#include <deque>
#include <initializer_list>
#include <vector>

#include "engine/core/expression.h"
#include "engine/core/function_registry.h"
#include "engine/core/symbol_table.h"
#include "engine/inference/agenda.h"
#include "engine/inference/fact_list.h"
#include "engine/inference/join_network.h"
#include "engine/inference/knowledge_base.h"
#include "engine/inference/match_memory.h"
#include "engine/inference/pattern_network.h"
#include "engine/text/router.h"
#include "tutor/knowledge/system_functions.h"

namespace {

using namespace dorva;
using core::ExprNode;
using inference::Join;
using inference::PatternNode;

// Owns the nodes of one hand-built network.
class Network {
 public:
  // Nodes live in a deque, which does not move its elements when it grows at the end, so the
  // pointers handed out stay valid as long as the Network does.
  ExprNode* node(int16_t type) {
    ExprNode& n = nodes_.emplace_back();
    n = ExprNode{type, {.symbol = nullptr}, nullptr, nullptr};
    return &n;
  }
  // Each node built here adds one holder to the symbol's 16-bit count.
  ExprNode* word(const char* text) {
    ExprNode* n = node(core::kWord);
    n->value.symbol = core::add_symbol(text);
    core::inc_symbol_count(n->value.symbol);
    return n;
  }
  ExprNode* index(int i) {
    ExprNode* n = node(core::kIndex);
    n->value.index = static_cast<int16_t>(i);
    return n;
  }
  ExprNode* call(const char* function, std::initializer_list<ExprNode*> args = {}) {
    ExprNode* n = node(core::kFunctionCall);
    n->value.function = core::find_function(function);
    // link points at the slot to fill next, first args and then each argument's next_arg, so the
    // given order is kept. The chain runs through the nodes themselves, so a node can sit in one
    // argument list only.
    ExprNode** link = &n->args;
    for (ExprNode* a : args) {
      *link = a;
      link = &a->next_arg;
    }
    return n;
  }
  // Root-level pattern (relation ?...) with `extra` single fields; the roots are chained.
  PatternNode* pattern(const char* relation, int extra) {
    // The top node tests the relation name; the nodes below it have no test. pattern("a", 1)
    // builds three nodes: the tested one, one free field and the end node, which is returned
    // because joins are attached there.
    PatternNode* top =
        add_node(inference::kSingleFieldNode, nullptr, call("(constant)", {word(relation)}));
    top->same_level = root_;
    root_ = top;
    PatternNode* at = top;
    for (int i = 0; i < extra; ++i) {
      at->next_level = add_node(inference::kSingleFieldNode, at, nullptr);
      at = at->next_level;
    }
    at->next_level = add_node(inference::kEndNode, at, nullptr);
    return at->next_level;
  }
  Join* join(char lhs, char rhs, PatternNode* end, ExprNode* test) {
    // A terminal passes a null end, so it enters no pattern's join list and is reached only
    // through link().
    Join& j = joins_.emplace_back(Join{nullptr, lhs, rhs, test, nullptr, 0, nullptr, end});
    if (end != nullptr) push(&end->join_list, &j);
    return &j;
  }
  void link(Join* from, Join* to) { push(&from->successors, to); }
  Join* terminal(const char* name) {
    // The test of a terminal is a chain of three: the rule name, index 0 and an empty progn as the
    // action. BM_OneFiring steps over the first two to reach the progn.
    ExprNode* n = word(name);
    n->next_arg = index(0);
    n->next_arg->next_arg = call("progn");
    return join('+', 't', nullptr, n);
  }
  // Call this after the last pattern(): root_ is copied here, and a pattern added later becomes a
  // new head that the installed chain does not lead to.
  void install(inference::Deffacts* deffacts = nullptr) {
    inference::install_knowledge_base({nullptr, root_, deffacts, core::function_list()});
    inference::reset_engine();
  }
  ExprNode* number(float x) {
    ExprNode* n = node(core::kNumber);
    n->value.number = x;
    return n;
  }
  // The join memories are cleared while the nodes still exist, since the deques are destroyed only
  // after this body. The null roots installed last replace the pointers into them.
  ~Network() {
    inference::reset_engine();
    inference::clear_join_memories(root_);
    inference::clear_agenda();
    inference::install_knowledge_base({nullptr, nullptr, nullptr, core::function_list()});
  }

 private:
  PatternNode* add_node(int16_t type, PatternNode* parent, ExprNode* test) {
    PatternNode& n = patterns_.emplace_back(PatternNode{});
    n.type = type;
    n.last_level = parent;
    n.test = test;
    return &n;
  }
  void push(inference::JoinCell** list, Join* j) {
    cells_.push_back({j, *list});
    *list = &cells_.back();
  }
  PatternNode* root_ = nullptr;
  std::deque<ExprNode> nodes_;
  std::deque<PatternNode> patterns_;
  std::deque<Join> joins_;
  std::deque<inference::JoinCell> cells_;
};

void init_engine() {
  // The library calls a benchmark function again for each size; the static limits the set-up to
  // the first call.
  static bool done = [] {
    io::init_standard_routers();
    core::install_function_list(knowledge::system_function_list());
    return true;
  }();
  (void)done;
}

// A negative n gives a fact of the relation alone, such as (q); otherwise n becomes the second
// field. A float holds whole numbers exactly up to 16 777 216, far above the sizes used here, so
// different n stay different facts.
core::Fact* make_fact(core::HashNode* relation, int n) {
  core::Fact* f = inference::create_fact(n >= 0 ? 2 : 1);
  f->fields[0] = {core::kWord, {.symbol = relation}};
  if (n >= 0) f->fields[1] = {core::kNumber, {.number = static_cast<float>(n)}};
  return f;
}

// (a ?x) (b ?x)
struct TwoPatternRule {
  Network net;
  PatternNode* a = net.pattern("a", 1);
  PatternNode* b = net.pattern("b", 1);
  TwoPatternRule() {
    Join* first = net.join('e', '+', a, nullptr);
    // The test ties the two ?x together, so (a i) pairs with (b i) alone, and n facts of each
    // relation give n matches instead of n * n.
    Join* second =
        net.join('+', '+', b,
                 net.call("(eq_vars)", {net.index(2), net.index(2), net.index(1), net.index(2)}));
    net.link(first, second);
    net.link(second, net.terminal("JOIN"));
    net.install();
  }
  std::vector<core::Fact*> assert_all(int n) {
    std::vector<core::Fact*> facts;
    facts.reserve(2 * n);
    core::HashNode* ra = core::add_symbol("a");
    core::HashNode* rb = core::add_symbol("b");
    for (int i = 0; i < n; ++i) facts.push_back(inference::assert_fact(make_fact(ra, i)));
    for (int i = 0; i < n; ++i) facts.push_back(inference::assert_fact(make_fact(rb, i)));
    return facts;
  }
};

void BM_AssertThroughJoin(benchmark::State& state) {
  init_engine();
  TwoPatternRule rule;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(rule.assert_all(n));
    state.PauseTiming();
    inference::reset_engine();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_RetractThroughJoin(benchmark::State& state) {
  init_engine();
  TwoPatternRule rule;
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    inference::reset_engine();
    std::vector<core::Fact*> facts = rule.assert_all(n);
    state.ResumeTiming();
    for (core::Fact* f : facts) inference::retract_fact(f);
    // Timed as well, so that work put off until the flush is counted. It comes after the loop,
    // when the pointers in facts are no longer needed.
    inference::flush_retracted_facts();
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

void BM_BlockAndRelease(benchmark::State& state) {
  init_engine();
  Network net;
  PatternNode* p = net.pattern("p", 1);
  PatternNode* q = net.pattern("q", 0);
  Join* first = net.join('e', '+', p, nullptr);
  // The join has no test, so one (q) fact blocks all n matches of (p ?) at once, and its
  // retraction releases them.
  Join* negated = net.join('+', '-', q, nullptr);
  net.link(first, negated);
  net.link(negated, net.terminal("FREE"));
  net.install();
  const int n = static_cast<int>(state.range(0));
  core::HashNode* rp = core::add_symbol("p");
  core::HashNode* rq = core::add_symbol("q");
  for (int i = 0; i < n; ++i) inference::assert_fact(make_fact(rp, i));
  // Each pass takes back the fact it asserted, so the n facts of p are asserted once, outside the
  // timing.
  for (auto _ : state) {
    core::Fact* blocker = inference::assert_fact(make_fact(rq, -1));
    inference::retract_fact(blocker);
    inference::flush_retracted_facts();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_OneFiring(benchmark::State& state) {
  init_engine();
  Network net;
  Join* terminal = net.terminal("EMPTY");
  net.install();
  ExprNode* actions = terminal->test->next_arg->next_arg;
  for (auto _ : state) {
    // The terminal is linked to no other join, so each pass puts its activation on the agenda by
    // hand, with an empty match, and then lets one rule fire.
    inference::add_activation("EMPTY", 0, actions, inference::new_partial_match(0));
    benchmark::DoNotOptimize(inference::run_rules(1));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DeffactsReset(benchmark::State& state) {
  init_engine();
  static bool registered = [] {
    inference::add_reset_function("deffacts", &inference::deffacts_reset);
    return true;
  }();
  (void)registered;
  Network net;
  const int n = static_cast<int>(state.range(0));
  // (deffacts (f 0) (f 1) ...): one progn of N asserts.
  ExprNode* progn = net.call("progn");
  ExprNode** link = &progn->args;
  core::HashNode* f = net.word("f")->value.symbol;  // held once, as a compiled symbol
  for (int i = 0; i < n; ++i) {
    ExprNode* relation = net.node(core::kWord);
    relation->value.symbol = f;
    ExprNode* assert_call = net.call("assert", {relation, net.number(static_cast<float>(i))});
    *link = assert_call;
    link = &assert_call->next_arg;
  }
  inference::Deffacts deffacts{"", nullptr, progn, nullptr, nullptr, nullptr, nullptr, 0};
  net.install(&deffacts);
  for (auto _ : state) inference::reset_engine();
  state.SetItemsProcessed(state.iterations() * n);
}

// Sizes double from 1 024 to 32 768; the next step, 65 536, would pass the limit on holders of one
// symbol.
BENCHMARK(BM_AssertThroughJoin)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RetractThroughJoin)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockAndRelease)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 15)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneFiring);
BENCHMARK(BM_DeffactsReset)
    ->RangeMultiplier(2)
    ->Range(1 << 10, 1 << 15)
    ->Unit(benchmark::kMillisecond);

}  // namespace
