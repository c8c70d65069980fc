// The game's passes through the real SDL platform: cost of a pass as a share
// of the 16.67 ms frame, start-up to the first shown frame, heap allocations
// made by passes after start-up (must be none), reading the keys with and
// without gamepads, and the 60 Hz pacing.
// Runs headless: SDL's offscreen driver with the software renderer.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>
#include <new>
#include <string>

#include "app/ghost_race.h"
#include "tests/play_pass.h"
#include "app/startup.h"
#include "core/game_state.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_test_hooks.h"
#include "replay/recorder.h"
#include "replay/replay_format.h"

namespace {

constexpr const char* kPictures = VELMORA_ASSETS_DIR "/画像";
std::atomic<long> newCalls{0};
std::atomic<long> sdlAllocations{0};
}  // namespace

// Every C++ allocation of the process is counted here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  newCalls.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// SDL's own allocations (renderer command queues, temporary surfaces).
void* CountedMalloc(size_t size) {
  sdlAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size);
}
void* CountedCalloc(size_t n, size_t size) {
  sdlAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::calloc(n, size);
}
void* CountedRealloc(void* p, size_t size) {
  sdlAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(p, size);
}

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

// A running game: platform started, pictures loaded, on the title, every run recorded.
struct Session {
  std::unique_ptr<GameState> state;
  Look look;
  std::unique_ptr<vrp::RunRecorder> recorder;
  std::unique_ptr<GhostRace> ghost;
  // Allocations made between runs: the ghost reading and checking its record
  // as a run is entered, which no pass does.
  long betweenRunsCpp = 0;
  long betweenRunsSdl = 0;
  long ghostPasses = 0;  // passes that drew a ghost
  bool ok = false;
  // With `ghosts`, G is on and every stage races its committed route.
  explicit Session(bool ghosts = false) {
    ChangeWindowMode(1);
    if (PlatformInit() != 0) return;
    state = std::make_unique<GameState>();
    recorder = std::make_unique<vrp::RunRecorder>();
    ghost = std::make_unique<GhostRace>(ghosts ? VELMORA_REPLAY_DIR : "");
    ghost->SetShown(ghosts);
    StartUp(*state, look, kPictures);
    ok = true;
  }
  ~Session() {
    sdl_test::SetScriptedKeys(nullptr);
    PlatformEnd();
  }
  void Pass(KeySet keys) {
    sdl_test::SetScriptedKeys(&keys);
    PresentFrame();
    PumpMessages();
    ClearScreen();
    if (ghost->Drawn() != nullptr) ++ghostPasses;
    PlayRecordedPass(*state, *recorder, &look, ghost->Drawn());
    const bool entered = state->events.entered != RunEntry::None;
    const long cpp = newCalls.load();
    const long sdl = sdlAllocations.load();
    ghost->AfterPass(*state);
    if (entered) {
      betweenRunsCpp += newCalls.load() - cpp;
      betweenRunsSdl += sdlAllocations.load() - sdl;
    }
  }
};

// A virtual gamepad plugged in; the platform opens it on its next pass.
bool PlugPad() {
  SDL_VirtualJoystickDesc d{};
  d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  d.naxes = SDL_CONTROLLER_AXIS_MAX;
  d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  d.name = "Velmora bench pad";
  return SDL_JoystickAttachVirtualEx(&d) >= 0;
}

// Wall time per pass divided by the 1/60 s frame.
void ReportBudgetShare(benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["frame_budget_share"] = iterations > 0 ? seconds / iterations / kFrameBudgetSeconds : 0.0;
}

void BM_TitlePass(benchmark::State& state) {
  sdl_test::SetPacing(false);
  Session game;
  if (!game.ok) return state.SkipWithError("the platform did not start");
  const KeySet none;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) game.Pass(none);
  ReportBudgetShare(state, start);
}
BENCHMARK(BM_TitlePass)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A stage with the player walking right (the map scrolls, tiles turn).
void BM_StagePass(benchmark::State& state) {
  sdl_test::SetPacing(false);
  Session game;
  if (!game.ok) return state.SkipWithError("the platform did not start");
  game.state->menu.menuStage = static_cast<int>(state.range(0));
  game.Pass(KeySet{Key::Enter});
  game.Pass(KeySet{});
  const KeySet right{Key::Right};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) game.Pass(right);
  ReportBudgetShare(state, start);
}
BENCHMARK(BM_StagePass)->Arg(1)->Arg(11)->Arg(20)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StartUpToFirstFrame(benchmark::State& state) {
  sdl_test::SetPacing(false);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ChangeWindowMode(1);
    if (PlatformInit() != 0) return state.SkipWithError("the platform did not start");
    auto s = std::make_unique<GameState>();
    Look look;
    StartUp(*s, look, kPictures);
    PresentFrame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    PlatformEnd();
    state.ResumeTiming();
  }
  state.counters["frames_of_16.67ms"] = seconds / static_cast<double>(state.iterations()) / kFrameBudgetSeconds;
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

// Start-up reading a gamecontrollerdb.txt of this many lines, each a pad of
// its own (SDL's format, for this platform): the time must stay far below a
// frame's worth of start-up however long the file; over the budget is an error.
void BM_GamepadMappingFile(benchmark::State& state) {
  constexpr double kBudgetSeconds = 0.5;
  const long lines = state.range(0);
  char folder[] = "/tmp/velmora-bench-pads-XXXXXX";
  if (mkdtemp(folder) == nullptr) return state.SkipWithError("no temporary folder");
  const std::string path = std::string(folder) + "/gamecontrollerdb.txt";
  {
    std::ofstream out(path);
    for (long i = 0; i < lines; ++i) {
      char guid[33];
      std::snprintf(guid, sizeof guid, "0300%04lx%04lx0000%04lx000001000000", i & 0xffff, (i >> 16) & 0xffff,
                    i % 9973);
      out << guid << ",Pad " << i << ",a:b0,b:b1,x:b2,y:b3,start:b7,leftx:a0,lefty:a1,platform:Linux,\n";
    }
  }
  double worst = 0;
  int taken = 0;
  for (auto _ : state) {
    ChangeWindowMode(1);
    if (PlatformInit() != 0) return state.SkipWithError("the platform did not start");
    PlugPad();
    const auto start = std::chrono::steady_clock::now();
    taken = AddGamepadMappings(path.c_str());
    worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    PlatformEnd();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
  state.counters["lines_taken"] = taken;
  state.counters["worst_seconds"] = worst;
  if (worst > kBudgetSeconds) state.SkipWithError("reading the mapping file took longer than its budget");
}
BENCHMARK(BM_GamepadMappingFile)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The committed fastest clear of stage 1: the keys of each pass.
std::vector<KeySet> StageOneRoute() {
  std::ifstream in(VELMORA_REPLAY_DIR "/stage01.vrp");
  std::stringstream text;
  text << in.rdbuf();
  const vrp::ParseResult parsed = vrp::ParseReplay(text.str());
  std::vector<KeySet> passes;
  if (!parsed.ok) return passes;
  for (const vrp::KeyRun& run : parsed.replay.inputs) passes.insert(passes.end(), run.passes, run.keys);
  return passes;
}

// Passes after start-up: title, entering each stage, walking, dying, retrying,
// and a speed-run clear that stores a best time and writes its record. With
// the argument 1 the ghost is on and races each stage's committed route.
void BM_PassAllocations(benchmark::State& state) {
  sdl_test::SetPacing(false);
  Session game(state.range(0) == 1);
  if (!game.ok) return state.SkipWithError("the platform did not start");
  const auto route = StageOneRoute();
  if (route.empty()) return state.SkipWithError("no stage 1 route");
  long cppTotal = 0;
  long sdlTotal = 0;
  long passes = 0;
  // With a pad plugged in, its reads are part of every pass.
  if (!PlugPad()) return state.SkipWithError("no virtual gamepad");
  // Start-up ends with the first frame shown.
  game.Pass(KeySet{});
  for (auto _ : state) {
    for (int stage = 1; stage <= kStageCount; ++stage) {
      game.state->menu.menuStage = stage;
      const long cppBefore = newCalls.load();
      const long sdlBefore = sdlAllocations.load();
      game.Pass(KeySet{Key::Enter});
      for (int i = 0; i < 60; ++i) game.Pass(KeySet{Key::Right});
      for (int i = 0; i < 20; ++i) game.Pass(KeySet{Key::Z, Key::Left});
      game.Pass(KeySet{Key::Esc});
      game.Pass(KeySet{});
      game.Pass(KeySet{Key::R});
      game.Pass(KeySet{Key::F2});
      game.Pass(KeySet{});
      passes += 86;
      cppTotal += newCalls.load() - cppBefore;
      sdlTotal += sdlAllocations.load() - sdlBefore;
    }
    game.state->saved.BestTime[1] = 0.0;
    game.state->menu.menuStage = 1;
    game.state->menu.speedRunMode = 1;
    const long cppBefore = newCalls.load();
    const long sdlBefore = sdlAllocations.load();
    game.Pass(KeySet{Key::Enter});
    for (KeySet keys : route) game.Pass(keys);
    game.Pass(KeySet{Key::R});
    game.Pass(KeySet{Key::F2});
    game.Pass(KeySet{});
    passes += static_cast<long>(route.size()) + 4;
    cppTotal += newCalls.load() - cppBefore;
    sdlTotal += sdlAllocations.load() - sdlBefore;
    game.state->menu.speedRunMode = 0;
    if (game.state->saved.BestTime[1] == 0.0) return state.SkipWithError("the clear stored no best time");
  }
  cppTotal -= game.betweenRunsCpp;
  sdlTotal -= game.betweenRunsSdl;
  state.counters["passes"] = static_cast<double>(passes);
  state.counters["ghost_passes"] = static_cast<double>(game.ghostPasses);
  state.counters["cpp_allocations"] = static_cast<double>(cppTotal);
  state.counters["sdl_allocations"] = static_cast<double>(sdlTotal);
  if (state.range(0) == 1 && game.ghostPasses == 0) return state.SkipWithError("no ghost raced");
  if (cppTotal != 0 || sdlTotal != 0) {
    static char message[128];
    std::snprintf(message, sizeof message, "passes after start-up allocated: %ld by new, %ld by SDL",
                  cppTotal, sdlTotal);
    state.SkipWithError(message);
  }
}
BENCHMARK(BM_PassAllocations)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reading the keys with 0 and with 2 pads plugged in (compare in one run).
void BM_ReadKeys(benchmark::State& state) {
  Session game;
  if (!game.ok) return state.SkipWithError("the platform did not start");
  for (int i = 0; i < state.range(0); ++i)
    if (!PlugPad()) return state.SkipWithError("no virtual gamepad");
  PumpMessages();
  sdl_test::SetScriptedKeys(nullptr);
  for (auto _ : state) {
    KeySet keys = ReadKeys();
    benchmark::DoNotOptimize(keys);
  }
}
BENCHMARK(BM_ReadKeys)->Arg(0)->Arg(2)->Unit(benchmark::kNanosecond);

// The real pacing: passes per second over a few seconds (should be 60.0).
void BM_Pacing(benchmark::State& state) {
  sdl_test::SetPacing(true);
  Session game;
  if (!game.ok) return state.SkipWithError("the platform did not start");
  const KeySet none;
  constexpr int kPasses = 300;
  double seconds = 0;
  for (auto _ : state) {
    game.Pass(none);  // the schedule starts here
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i) game.Pass(none);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["passes_per_second"] = kPasses / seconds;
  state.counters["drift_percent"] = (kPasses / seconds - 60.0) / 60.0 * 100.0;
  sdl_test::SetPacing(false);
}
BENCHMARK(BM_Pacing)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Before SDL allocates anything.
  SDL_SetMemoryFunctions(CountedMalloc, CountedCalloc, CountedRealloc, std::free);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  // The offscreen window keeps its pixels in memory, as an X window does,
  // instead of handing them to an OpenGL texture.
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
