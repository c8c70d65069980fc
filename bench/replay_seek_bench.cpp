// Seeking in a watched run of 4,000,000 passes (stage 20's route, then the
// stage left standing): once it has played through, a seek to any pass costs
// at most the passes from the nearest kept state. Beside it, one pass of the
// same run as the bare baseline, and the memory the kept states take.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "app/startup.h"
#include "replay/replay_watch.h"
#include "tools/replay/replay_file.h"

namespace {

constexpr long long kPasses = 4'000'000;

struct Watched {
  std::unique_ptr<vrp::ReplayWatch> watch;
  std::string error;
};

Watched& LongRun() {
  static Watched w = [] {
    Watched made;
    vrp::Replay replay;
    if (!vrp::LoadReplayFile(VELMORA_REPLAY_DIR "/stage20.vrp", replay, made.error)) return made;
    const long long route = replay.TotalInputPasses();
    replay.inputs.push_back(vrp::KeyRun{static_cast<int>(kPasses - route), {}});
    auto fresh = std::make_unique<GameState>();
    StartState(*fresh);
    made.watch = std::make_unique<vrp::ReplayWatch>(std::move(replay), *fresh);
    made.watch->Seek(made.watch->Total());  // played through once, as a watcher who lets it run
    return made;
  }();
  return w;
}

void Report(benchmark::State& state, const vrp::ReplayWatch& watch) {
  state.counters["passes"] = static_cast<double>(watch.Total());
  state.counters["kept_states"] = static_cast<double>(watch.KeptStates());
  state.counters["kept_KiB"] = static_cast<double>(watch.KeptBytes()) / 1024.0;
  state.counters["keep_every"] = static_cast<double>(watch.KeepEvery());
}

// A seek to a pass picked at random over the whole run, backward or forward.
void BM_SeekAnywhereIn4MillionPasses(benchmark::State& state) {
  Watched& w = LongRun();
  if (!w.watch) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  std::uint64_t random = 88172645463325252ull;
  for (auto _ : state) {
    random ^= random << 13;
    random ^= random >> 7;
    random ^= random << 17;
    w.watch->Seek(static_cast<long long>(random % static_cast<std::uint64_t>(w.watch->Total())));
    benchmark::DoNotOptimize(w.watch->State().run.frameCount);
  }
  Report(state, *w.watch);
}
BENCHMARK(BM_SeekAnywhereIn4MillionPasses)->Unit(benchmark::kMillisecond);

// The worst a seek can cost, twice over: to a kept state's own pass (run
// from the state kept before it), and a seek to the first pass.
void BM_SeekTheLongestWay(benchmark::State& state) {
  Watched& w = LongRun();
  if (!w.watch) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  const long long every = w.watch->KeepEvery();
  const long long at = (w.watch->Total() / 2 / every) * every;
  for (auto _ : state) {
    w.watch->Seek(1);               // from the start: one pass
    w.watch->Seek(at + 2 * every);  // a kept state's pass: from the one before it
    benchmark::DoNotOptimize(w.watch->State().run.frameCount);
  }
  Report(state, *w.watch);
}
BENCHMARK(BM_SeekTheLongestWay)->Unit(benchmark::kMillisecond);

// The bare baseline: one pass of the same run, stepped forward.
void BM_OnePassForward(benchmark::State& state) {
  Watched& w = LongRun();
  if (!w.watch) {
    state.SkipWithError(w.error.c_str());
    return;
  }
  w.watch->Seek(w.watch->Total() / 2);
  for (auto _ : state) {
    if (w.watch->Ended()) w.watch->Seek(w.watch->Total() / 2);
    w.watch->StepForward();
    benchmark::DoNotOptimize(w.watch->State().run.frameCount);
  }
}
BENCHMARK(BM_OnePassForward);

}  // namespace

BENCHMARK_MAIN();
