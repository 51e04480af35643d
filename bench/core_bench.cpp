// The two hot paths of the core: record allocation from the per-size pool (every fact change
// allocates and frees partial matches) and symbol look-up (every text a function returns).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/memory_pool.h"
#include "engine/core/symbol_table.h"
#include "engine/text/router.h"

namespace {

using namespace dorva;

void BM_PoolGetReturn(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  core::return_mem(core::get_mem(size), size);  // warm the list
  for (auto _ : state) {
    void* block = core::get_mem(size);
    benchmark::DoNotOptimize(block);
    core::return_mem(block, size);
  }
}
BENCHMARK(BM_PoolGetReturn)->Arg(24)->Arg(48)->Arg(120);

void BM_MallocFree(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* block = std::malloc(size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_MallocFree)->Arg(24)->Arg(48)->Arg(120);

// Look-ups of texts already in a table of `range(0)` symbols.
void BM_AddSymbolExisting(benchmark::State& state) {
  io::init_standard_routers();
  std::vector<std::string> texts;
  for (int i = 0; i < state.range(0); ++i) {
    texts.push_back("symbol-" + std::to_string(i));
    core::inc_symbol_count(core::add_symbol(texts.back()));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(core::add_symbol(texts[i]));
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(BM_AddSymbolExisting)->Arg(200)->Arg(2000);

// A firing's worth of scratch texts created and reclaimed.
void BM_EphemeralCycle(benchmark::State& state) {
  io::init_standard_routers();
  std::vector<std::string> texts;
  for (int i = 0; i < 16; ++i) texts.push_back("scratch-" + std::to_string(i));
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(core::add_symbol(t));
    core::remove_ephemeral_symbols();
  }
}
BENCHMARK(BM_EphemeralCycle);

}  // namespace
