// The route finder's speed: a whole exhaustive search of stage 4 (a static
// stage, a few million passes), counted as passes run and states expanded.
#include <benchmark/benchmark.h>

#include "tools/replay/solver.h"

namespace {

void BM_SolveStage04(benchmark::State& state) {
  vrp::SolveOptions options;
  options.stage = 4;
  std::uint64_t passes = 0, nodes = 0;
  for (auto _ : state) {
    const vrp::SolveResult result = vrp::Solve(options, nullptr);
    if (!result.found) {
      state.SkipWithError(result.message.c_str());
      return;
    }
    passes += result.expanded;
    nodes += result.nodesExpanded;
  }
  state.counters["passes/s"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kIsRate);
  state.counters["states/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SolveStage04)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
