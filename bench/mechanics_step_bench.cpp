// Cost of the two mechanics steps of a pass on the busiest stages, with the
// timer running so every cycle and script gets its phases and steps.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/game_state.h"
#include "mechanics/mechanics.h"
#include "stage/layouts.h"
#include "stage/tile_map.h"

namespace {

void BM_MechanicsPass(benchmark::State& state) {
  auto s = std::make_unique<GameState>();
  s->menu.stageNumber = static_cast<int>(state.range(0));
  LoadStageMap(*s);
  for (auto _ : state) {
    s->run.frameCount += 1;
    // Start over where a stopping wall would idle, so its steps keep counting.
    if (s->run.frameCount > 2000) {
      s->run.frameCount = 1;
      s->stage.scriptStepA = s->stage.scriptStepB = s->stage.scriptStepC = 0;
    }
    ApplyTileCycles(*s);
    AdvanceStageScripts(*s);
    benchmark::DoNotOptimize(s->stage.map[6][90]);
  }
}
// 16: the most cycle cells; 7: the full-height wall; 8: 14 runners; 20: three scripts and a wave.
BENCHMARK(BM_MechanicsPass)->Arg(16)->Arg(7)->Arg(8)->Arg(20)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
