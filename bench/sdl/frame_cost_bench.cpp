// What a frame costs in a real window: the game's own loop on the real SDL
// platform (the title, and stage 20 with the clock running from
// replays/stage20.vrp, also with the ghost of that record raced beside the
// player: one more pass and one more character drawn per frame) against a bare SDL program drawing one screen of 40 x 40
// blended tiles, one turned tile and a line of text through a target texture,
// both at 60 frames per second, for every renderer SDL offers and for the
// game's own choice. Costs are processor time per frame, reported as a ratio
// to the bare loop; the X server's share is added when its process id is
// given. Also the game's passes per wall-clock second while two busy loops
// occupy the processors.
//
// Other load on a shared machine moves a single measurement by +-15%, so each
// scene runs in rounds (VELMORA_FRAME_COST_ROUNDS, default 5): a round measures
// the bare loop and the scene back to back, in alternating order (bare first,
// then scene first) so slow drifts cancel, and gives one ratio. ratio_to_bare
// and ratio_to_bare_with_x are the medians of the rounds' ratios, ratio_min and
// ratio_max their spread; the per-frame figures are medians too, with the bare
// loop's as bare_*.
//
// Needs a display: bench/sdl/frame_cost.sh starts Xvfb and runs this.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ghost_race.h"
#include "tests/play_pass.h"
#include "app/startup.h"
#include "core/game_state.h"
#include "core/keyboard.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_test_hooks.h"
#include "tools/replay/replay_file.h"
#include "replay/replay_run.h"

namespace {

constexpr int kWarmUpFrames = 60;
constexpr int kRoundFrames = 240;  // 4 s: each loop, each round
constexpr int kDefaultRounds = 5;
constexpr int kLoadedFrames = 1200;  // 20 s
constexpr std::int64_t kNanos = 1'000'000'000;

std::int64_t Now(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::int64_t>(t.tv_sec) * kNanos + t.tv_nsec;
}

// Processor time of the X server, from /proc; 0 when not known.
std::int64_t XServerNanos() {
  const char* pid = std::getenv("VELMORA_X_PID");
  if (pid == nullptr) return 0;
  std::ifstream stat(std::string("/proc/") + pid + "/stat");
  std::string field;
  long long user = 0;
  long long system = 0;
  for (int i = 1; i <= 15 && stat >> field; ++i) {
    if (i == 14) user = std::atoll(field.c_str());
    if (i == 15) system = std::atoll(field.c_str());
  }
  return (user + system) * kNanos / sysconf(_SC_CLK_TCK);
}

struct Cost {
  std::int64_t process = 0;
  std::int64_t xServer = 0;
  std::int64_t wall = 0;
  int frames = 0;
};

class Meter {
 public:
  void Start() {
    process_ = Now(CLOCK_PROCESS_CPUTIME_ID);
    x_ = XServerNanos();
    wall_ = Now(CLOCK_MONOTONIC);
  }
  Cost Stop(int frames) const {
    return Cost{Now(CLOCK_PROCESS_CPUTIME_ID) - process_, XServerNanos() - x_, Now(CLOCK_MONOTONIC) - wall_,
                frames};
  }

 private:
  std::int64_t process_ = 0, x_ = 0, wall_ = 0;
};

// The renderer named for a run: "" leaves the choice (to SDL for the bare
// loop, to the game for the game).
void UseRenderer(const std::string& name) {
  if (name.empty()) {
    unsetenv("SDL_RENDER_DRIVER");
  } else {
    setenv("SDL_RENDER_DRIVER", name.c_str(), 1);
  }
}

// The game's own font, as the game draws with it.
std::string MonospaceFont() { return VELMORA_ASSETS_DIR "/font/velmora-text.ttf"; }

// Sleeps to absolute deadlines 1/60 s apart, as the game's pacing does.
class Pace {
 public:
  void Wait() {
    if (next_ == 0) next_ = Now(CLOCK_MONOTONIC);
    next_ += kNanos / 60;
    timespec t{static_cast<time_t>(next_ / kNanos), static_cast<long>(next_ % kNanos)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
  }

 private:
  std::int64_t next_ = 0;
};

// The bare program: everything a frame of this kind needs and nothing else.
bool BareLoop(int frames, Cost& cost, std::string& error) {
  SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  SDL_Renderer* renderer =
      window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE) : nullptr;
  bool ok = renderer != nullptr;
  if (ok) {
    SDL_Texture* target =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 640, 480);
    // A 40 x 40 tile, partly transparent.
    std::vector<std::uint32_t> pixels(40 * 40);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) pixels[y * 40 + x] = static_cast<std::uint32_t>((x * 6) << 24 | (y * 6) << 8 | 0x40);
    SDL_Texture* tile = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 40, 40);
    SDL_UpdateTexture(tile, nullptr, pixels.data(), 40 * 4);
    SDL_SetTextureBlendMode(tile, SDL_BLENDMODE_BLEND);
    SDL_Texture* text = nullptr;
    SDL_Rect textRect{10, 455, 0, 0};
    if (TTF_Font* font = TTF_OpenFont(MonospaceFont().c_str(), 16)) {
      if (SDL_Surface* s = TTF_RenderUTF8_Blended(font, "Time:12.3 BestTime:-.-", SDL_Color{255, 255, 255, 255})) {
        text = SDL_CreateTextureFromSurface(renderer, s);
        textRect.w = s->w;
        textRect.h = s->h;
        SDL_FreeSurface(s);
      }
      TTF_CloseFont(font);
    }
    Pace pace;
    Meter meter;
    for (int frame = 0; frame < kWarmUpFrames + frames; ++frame) {
      if (frame == kWarmUpFrames) meter.Start();
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
      SDL_SetRenderTarget(renderer, target);
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
      for (int y = 0; y < 480; y += 40)
        for (int x = 0; x < 640; x += 40) {
          const SDL_Rect r{x, y, 40, 40};
          SDL_RenderCopy(renderer, tile, nullptr, &r);
        }
      const SDL_Rect turned{300, 200, 40, 40};
      SDL_RenderCopyEx(renderer, tile, nullptr, &turned, 90.0, nullptr, SDL_FLIP_NONE);
      if (text != nullptr) SDL_RenderCopy(renderer, text, nullptr, &textRect);
      SDL_SetRenderTarget(renderer, nullptr);
      SDL_RenderCopy(renderer, target, nullptr, nullptr);
      pace.Wait();
      SDL_RenderPresent(renderer);
    }
    cost = meter.Stop(frames);
  } else {
    error = SDL_GetError();
  }
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
  return ok;
}

// The game as main runs it, with keys given per pass; with `ghostRecord`, the
// ghost of that record shown as G shows it.
class Game {
 public:
  explicit Game(const char* ghostRecord = nullptr) {
    ChangeWindowMode(1);
    if (PlatformInit() != 0) return;
    state_ = std::make_unique<GameState>();
    StartUp(*state_, look_, VELMORA_ASSETS_DIR "/画像");
    if (ghostRecord != nullptr) {
      ghost_ = std::make_unique<GhostRace>("");
      if (!ghost_->UseRecord(ghostRecord)) return;
      ghost_->SetShown(true);
    }
    sdl_test::FocusWindow();
    ok_ = true;
  }
  ~Game() {
    sdl_test::SetScriptedKeys(nullptr);
    if (ok_) PlatformEnd();
  }
  bool ok() const { return ok_; }
  bool Pass(KeySet keys) {
    sdl_test::SetScriptedKeys(&keys);
    if (PresentFrame() != 0 || PumpMessages() != 0 || ClearScreen() != 0) return false;
    if (ghost_) {
      PlayPassWithKeys(*state_, ReadKeys(), &look_, ghost_->Drawn());
      ghost_->AfterPass(*state_);
    } else {
      PlayPass(*state_, look_);
    }
    return true;
  }
  const GameState& state() const { return *state_; }
  bool ghostRacing() const { return ghost_ && ghost_->Drawn() != nullptr; }

 private:
  bool ok_ = false;
  std::unique_ptr<GameState> state_;
  Look look_;
  std::unique_ptr<GhostRace> ghost_;
};

// Every key state of the stage-20 replay, menu first.
std::vector<KeySet> Stage20Keys(std::string& error) {
  std::vector<KeySet> keys;
  vrp::Replay replay;
  if (!vrp::LoadReplayFile(std::string(VELMORA_REPLAY_DIR) + "/stage20.vrp", replay, error)) return keys;
  vrp::ForEachPass(replay, [&](KeySet k) {
    keys.push_back(k);
    return true;
  });
  return keys;
}

enum class Scene { Title, Stage20, Stage20Ghost };

// Runs the scene; measures `frames` passes after the warm-up (for stage 20,
// counted from the pass the clock starts). Sets passTimes when given.
bool GameLoop(Scene scene, int frames, Cost& cost, std::string& error, std::vector<std::int64_t>* passTimes) {
  const bool stage20 = scene != Scene::Title;
  const std::vector<KeySet> replay = stage20 ? Stage20Keys(error) : std::vector<KeySet>{};
  if (stage20 && replay.empty()) return false;
  Game game(scene == Scene::Stage20Ghost ? VELMORA_REPLAY_DIR "/stage20.vrp" : nullptr);
  if (!game.ok()) {
    error = "the platform did not start";
    return false;
  }
  const KeySet none;
  Meter meter;
  int measured = -1;
  for (std::size_t pass = 0; measured < frames; ++pass) {
    const KeySet keys = pass < replay.size() ? replay[pass] : none;
    const bool running = scene == Scene::Title ? pass >= kWarmUpFrames : game.state().run.timerStarted == 1;
    if (running && measured < 0) {
      measured = 0;
      meter.Start();
    }
    if (!game.Pass(keys)) {
      error = "the window closed";
      return false;
    }
    if (measured >= 0) {
      ++measured;
      if (passTimes != nullptr) passTimes->push_back(Now(CLOCK_MONOTONIC));
    }
  }
  if (stage20 && (game.state().menu.stageNumber != 20 || game.state().run.isCleared != 0)) {
    error = "stage 20 did not run for the whole measurement";
    return false;
  }
  if (scene == Scene::Stage20Ghost && !game.ghostRacing()) {
    error = "the ghost did not race for the whole measurement";
    return false;
  }
  cost = meter.Stop(frames);
  return true;
}

int rounds = kDefaultRounds;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double PerFrameMs(std::int64_t nanos, const Cost& c) { return nanos / 1e6 / c.frames; }

// The scene and the bare loop, `rounds` times, each round in the other order.
void BM_Scene(benchmark::State& state, std::string renderer, Scene scene) {
  UseRenderer(renderer);
  std::vector<double> ratio, ratioWithX, cpu, bareCpu, x, bareX, fps;
  std::string error;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      Cost game, bare;
      for (int leg = 0; leg < 2; ++leg) {
        if ((leg == 0) == (round % 2 == 0)) {
          if (!BareLoop(kRoundFrames, bare, error)) return state.SkipWithError(("bare loop: " + error).c_str());
        } else if (!GameLoop(scene, kRoundFrames, game, error, nullptr)) {
          return state.SkipWithError(error.c_str());
        }
      }
      if (game.process <= 0 || bare.process <= 0) return state.SkipWithError("no processor time measured");
      cpu.push_back(PerFrameMs(game.process, game));
      bareCpu.push_back(PerFrameMs(bare.process, bare));
      x.push_back(PerFrameMs(game.xServer, game));
      bareX.push_back(PerFrameMs(bare.xServer, bare));
      fps.push_back(game.frames * static_cast<double>(kNanos) / game.wall);
      ratio.push_back(cpu.back() / bareCpu.back());
      if (bare.xServer > 0) ratioWithX.push_back((cpu.back() + x.back()) / (bareCpu.back() + bareX.back()));
    }
  }
  state.counters["rounds"] = static_cast<double>(ratio.size());
  state.counters["ratio_to_bare"] = Median(ratio);
  state.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
  state.counters["ratio_max"] = *std::max_element(ratio.begin(), ratio.end());
  state.counters["cpu_ms_per_frame"] = Median(cpu);
  state.counters["bare_cpu_ms_per_frame"] = Median(bareCpu);
  state.counters["x_ms_per_frame"] = Median(x);
  state.counters["bare_x_ms_per_frame"] = Median(bareX);
  state.counters["frames_per_second"] = Median(fps);
  // Every round or none: the X server's process id is given for the whole run.
  if (ratioWithX.size() == ratio.size()) state.counters["ratio_to_bare_with_x"] = Median(ratioWithX);
}

// Two busy loops, one per processor, for as long as the object lives.
class BusyLoops {
 public:
  BusyLoops() {
    for (pid_t& pid : pids_) {
      pid = fork();
      if (pid == 0) {
        for (;;) __asm__ volatile("");  // spins, as `while :; do :; done` does
      }
    }
  }
  ~BusyLoops() {
    for (pid_t pid : pids_) {
      if (pid <= 0) continue;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

 private:
  pid_t pids_[2] = {-1, -1};
};

// The game's clock counts passes: it is right only while the game keeps 60
// passes per wall-clock second, also on a busy machine.
void BM_PacingUnderLoad(benchmark::State& state) {
  UseRenderer("");
  std::vector<std::int64_t> times;
  Cost c;
  std::string error;
  for (auto _ : state) {
    BusyLoops load;
    if (!GameLoop(Scene::Stage20, kLoadedFrames, c, error, &times)) return state.SkipWithError(error.c_str());
  }
  const double seconds = (times.back() - times.front()) / 1e9;
  const double rate = (times.size() - 1) / seconds;
  std::int64_t longest = 0;
  for (std::size_t i = 1; i < times.size(); ++i) longest = std::max(longest, times[i] - times[i - 1]);
  state.counters["passes_per_second"] = rate;
  state.counters["drift_percent"] = (rate - 60.0) / 60.0 * 100.0;
  state.counters["longest_pass_ms"] = longest / 1e6;
  state.counters["cpu_ms_per_frame"] = c.process / 1e6 / c.frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "velmora_frame_cost_bench: needs a display; run bench/sdl/frame_cost.sh\n");
    return 2;
  }
  if (const char* text = std::getenv("VELMORA_FRAME_COST_ROUNDS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || n < 1 || n > 1000) {
      std::fprintf(stderr, "velmora_frame_cost_bench: VELMORA_FRAME_COST_ROUNDS must be a number from 1 to 1000\n");
      return 2;
    }
    rounds = static_cast<int>(n);
  }
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");

  // "" is the game's own choice (and SDL's for the bare loop).
  std::vector<std::string> renderers{""};
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0) renderers.push_back(info.name);
  }
  for (const std::string& r : renderers) {
    const std::string name = r.empty() ? "default" : r;
    benchmark::RegisterBenchmark(("Title/" + name).c_str(), BM_Scene, r, Scene::Title)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(("Stage20/" + name).c_str(), BM_Scene, r, Scene::Stage20)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark(("Stage20Ghost/" + name).c_str(), BM_Scene, r, Scene::Stage20Ghost)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
  }
  benchmark::RegisterBenchmark("PacingUnderLoad/default", BM_PacingUnderLoad)->Iterations(1)->Unit(benchmark::kSecond);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
