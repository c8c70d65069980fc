// Headless cost of the game's pass along the committed stage-20 route: the
// logic alone (null platform, drawing off), as velmora-replay runs it, and
// with the drawing steps on for comparison, and with the recorder around the
// steps as in the game's loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/play_pass.h"
#include "app/startup.h"
#include "core/keyboard.h"
#include "replay/recorder.h"
#include "tools/replay/replay_file.h"
#include "replay/replay_run.h"

namespace {

struct Route {
  std::unique_ptr<GameState> start;  // right after start-up
  std::vector<KeySet> passes;
  std::string error;
};

const Route& Stage20() {
  static const Route route = [] {
    Route r;
    vrp::Replay replay;
    if (!vrp::LoadReplayFile(VELMORA_REPLAY_DIR "/stage20.vrp", replay, r.error)) return r;
    r.start = std::make_unique<GameState>();
    StartState(*r.start);
    vrp::ForEachPass(replay, [&](KeySet keys) {
      r.passes.push_back(keys);
      return true;
    });
    return r;
  }();
  return route;
}

// The null platform loads no picture: its draw calls are all made with none.
const Look kNoPictures;

void RunRoute(benchmark::State& state, bool draw) {
  const Route& route = Stage20();
  if (!route.start) {
    state.SkipWithError(route.error.c_str());
    return;
  }
  auto s = std::make_unique<GameState>();
  for (auto _ : state) {
    *s = *route.start;
    for (KeySet keys : route.passes) PlayPassWithKeys(*s, keys, draw ? &kNoPictures : nullptr);
    benchmark::DoNotOptimize(s->run.frameCount);
  }
  if (s->run.isCleared != 1) state.SkipWithError("the stage-20 route no longer clears");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(route.passes.size()));
  state.counters["passes"] = static_cast<double>(route.passes.size());
}

// The game's pass as the program runs it, the recorder around the steps; set
// against the run above with drawing on, the difference is the recorder's cost.
void BM_Stage20RoutePassesRecorded(benchmark::State& state) {
  const Route& route = Stage20();
  if (!route.start) {
    state.SkipWithError(route.error.c_str());
    return;
  }
  auto s = std::make_unique<GameState>();
  auto recorder = std::make_unique<vrp::RunRecorder>();
  for (auto _ : state) {
    *s = *route.start;
    for (KeySet keys : route.passes) {
      const FrameShown shown = vrp::RecordedStep(*s, *recorder, keys);
      Draw(*s, shown, kNoPictures);
    }
    benchmark::DoNotOptimize(s->run.frameCount);
  }
  if (s->run.isCleared != 1 || !recorder->HasFinished()) state.SkipWithError("the stage-20 route was not recorded");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(route.passes.size()));
}

void BM_Stage20RoutePassesHeadless(benchmark::State& state) { RunRoute(state, false); }
void BM_Stage20RoutePassesDrawingOnNullPlatform(benchmark::State& state) { RunRoute(state, true); }

BENCHMARK(BM_Stage20RoutePassesHeadless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage20RoutePassesDrawingOnNullPlatform)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage20RoutePassesRecorded)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
