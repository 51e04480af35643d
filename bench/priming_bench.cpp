// Rules joining a running world, and the top level's listings, over large working memories.
//
//   BM_PrimeJoin/N        N (item i) and N (wanted i) facts exist; define
//                         (defrule PICK (item ?n) (wanted ?n) =>): N activations
//   BM_PrimeOnePattern/N  N (item i) facts; define (defrule SEE (item ?n) =>)
//   BM_AssertUnderJoin/N  the facts of BM_PrimeJoin asserted with PICK already there
//   BM_FactsListing/N     (facts) over N facts, printed to /dev/null
//
// Items processed are facts, so the rate reads as facts per second (time per fact = 1 / rate).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "engine/core/symbol_table.h"
#include "engine/inference/fact_list.h"
#include "engine/text/router.h"
#include "language/runner.h"
#include "language/top_level.h"
#include "language/world.h"

namespace {

using namespace dorva;

void assert_numbered(const char* relation, int count) {
  core::HashNode* name = core::add_symbol(relation);
  for (int i = 0; i < count; ++i) {
    core::Fact* fact = inference::create_fact(2);
    fact->fields[0] = {core::kWord, {.symbol = name}};
    fact->fields[1] = {core::kNumber, {.number = static_cast<float>(i)}};
    inference::assert_fact(fact);
  }
}

language::Rule rule_of(const std::string& text) {
  language::TopLevelParse parsed = language::parse_top_level("bench", text);
  core::remove_ephemeral_symbols();
  return parsed.forms.at(0).rule;
}

void prime(benchmark::State& state, const std::string& rule_text, bool with_wanted) {
  language::start_engine();
  const int n = static_cast<int>(state.range(0));
  const language::Rule rule = rule_of(rule_text);
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<language::World>();
    world->reset();
    assert_numbered("item", n);
    if (with_wanted) assert_numbered("wanted", n);
    state.ResumeTiming();
    if (world->define_rule("bench", rule)) state.SkipWithError("the rule does not build");
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n * (with_wanted ? 2 : 1));
}

void BM_PrimeJoin(benchmark::State& state) {
  prime(state, "(defrule PICK (item ?n) (wanted ?n) =>)", true);
}
BENCHMARK(BM_PrimeJoin)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PrimeOnePattern(benchmark::State& state) {
  prime(state, "(defrule SEE (item ?n) =>)", false);
}
BENCHMARK(BM_PrimeOnePattern)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same facts asserted with PICK already defined: what priming is to be compared with.
void BM_AssertUnderJoin(benchmark::State& state) {
  language::start_engine();
  const int n = static_cast<int>(state.range(0));
  const language::Rule rule = rule_of("(defrule PICK (item ?n) (wanted ?n) =>)");
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<language::World>();
    world->define_rule("bench", rule);
    world->reset();
    state.ResumeTiming();
    assert_numbered("item", n);
    assert_numbered("wanted", n);
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_AssertUnderJoin)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FactsListing(benchmark::State& state) {
  language::start_engine();
  std::FILE* sink = std::fopen("/dev/null", "w");
  io::set_standard_streams(sink, nullptr);
  const int n = static_cast<int>(state.range(0));
  language::World world;
  language::TopLevel top(world);
  world.reset();
  assert_numbered("item", n);
  for (auto _ : state) top.evaluate("bench", "(facts)", 1);
  state.SetItemsProcessed(state.iterations() * n);
  io::set_standard_streams(nullptr, nullptr);
  std::fclose(sink);
}
BENCHMARK(BM_FactsListing)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
