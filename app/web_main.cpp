// The game in a web page: the desktop game's start-up and recorded passes,
// driven by the browser's animation frames, plus a player for .vrp replays.
// The page's script (web/host.js) loads the pictures, the font and the stored
// files, then calls velmora_start; the functions below marked
// EMSCRIPTEN_KEEPALIVE are what the page may call.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/game_files.h"
#include "app/pass.h"
#include "app/startup.h"
#include "core/keyboard.h"
#include "core/keys.h"
#include "platform/platform.h"
#include "platform/web/web_loop.h"
#include "replay/recorder.h"
#include "replay/replay_format.h"
#include "replay/replay_run.h"
#include "replay/replay_state.h"

EM_JS(void, velmora_host_saved, (), { Module.velmoraHost.saved(); });
EM_JS(void, velmora_host_recorded, (const char* name), { Module.velmoraHost.recorded(UTF8ToString(name)); });
EM_JS(void, velmora_host_watch_ended, (const char* text), { Module.velmoraHost.watchEnded(UTF8ToString(text)); });

namespace {

// The game's folder in the page's in-memory file system: the page puts the
// stored "save.dat" and "records/" there before start-up, and stores again
// what the game tells it it wrote.
constexpr const char* kSaveFile = "/velmora/save.dat";
constexpr const char* kPictureFolder = "/velmora/画像";

// A replay being shown: the keys of every pass, as runs of equal passes.
struct Watch {
  std::vector<std::pair<vrp::KeyState, long long>> runs;
  std::size_t run = 0;
  long long doneInRun = 0;
  long long done = 0;
  long long menuPasses = 0;  // the replay's start fields go in after these
  vrp::Replay replay;
  bool ended = false;
  // A watched replay's clears are not the player's: nothing of it is kept.
  // False when the replay plays as the player (the page check).
  bool keepsNothing = true;
};

std::unique_ptr<GameState> state;
std::unique_ptr<GameState> startState;  // just after start-up: every replay starts from here
std::unique_ptr<vrp::RunRecorder> recorder;  // the player's runs; every buffer made once
std::unique_ptr<GameFiles> files;
std::unique_ptr<Watch> watch;
std::string message;

// A fresh game at the title, with the best times stored now.
void Restart() {
  *state = *startState;
  files->ReadBestTimes(*state);
}

// The page has no close, so the last finished run is written as it finishes.
void KeepLastRun() {
  if (!recorder->FinishedThisPass()) return;
  if (files->KeepLastRun(*recorder).lastRun) velmora_host_recorded("last.vrp");
}

// After a recorded pass: what it did is kept, and the page stores what was written.
void KeepPass() {
  const GameFiles::Kept kept = files->KeepPass(*state, *recorder);
  if (kept.bestTimes) velmora_host_saved();
  if (kept.recordStage != 0) {
    char name[16];
    std::snprintf(name, sizeof name, "stage%02d.vrp", kept.recordStage);
    velmora_host_recorded(name);
  }
  KeepLastRun();
}

// The player's run under way ends where the game goes back to a fresh title
// for a replay, as the desktop's run ends when the window closes.
void CloseRun() {
  if (!recorder->Recording()) return;
  recorder->Close(*state);
  KeepLastRun();
}

void StopWatching() {
  if (!watch) return;
  if (!watch->keepsNothing) CloseRun();
  watch.reset();
  SetWindowTitle("Velmora");
  Restart();
}

// A replay played as the player's own keys is recorded as the player's runs are.
void PlayReplayKeys(const std::uint8_t* keys, bool draw, bool atStart) {
  Watch& w = *watch;
  if (w.keepsNothing) {
    RunPassWithKeys(*state, keys, draw);
    if (atStart) vrp::ApplyStart(*state, w.replay);
    return;
  }
  RunGamePassWithKeys(*state, *recorder, keys, draw, atStart ? &w.replay : nullptr);
  KeepPass();
}

void ReplayPass(bool draw) {
  Watch& w = *watch;
  if (w.ended) {
    const vrp::KeyState none{};
    PlayReplayKeys(none.data(), draw, false);
    return;
  }
  PlayReplayKeys(w.runs[w.run].first.data(), draw, ++w.done == w.menuPasses);
  if (++w.doneInRun >= w.runs[w.run].second) {
    ++w.run;
    w.doneInRun = 0;
  }
  if (w.run < w.runs.size()) return;
  w.ended = true;
  vrp::RunSummary run;
  run.outcome = vrp::OutcomeOf(*state);
  run.frameCount = state->frameCount;
  run.hash = vrp::StateHash(*state);
  char text[256];
  std::snprintf(text, sizeof text, "stage %02d %s: %s after %d passes (%s s); %s", w.replay.stage,
                vrp::ModeName(w.replay.mode), vrp::OutcomeName(run.outcome), run.frameCount,
                vrp::ShownTime(run.frameCount).c_str(), vrp::Verdict(w.replay, run).c_str());
  velmora_host_watch_ended(text);
}

// The player's Esc or F2 ends a replay early.
bool PlayerStopsReplay() {
  std::uint8_t keys[kKeyCount];
  ReadKeyboardState(keys);
  return keys[key::Esc] != 0 || keys[key::F2] != 0;
}

// One animation frame: the passes due, only the last of them drawn.
void Frame(int passes) {
  if (watch && PlayerStopsReplay()) StopWatching();
  for (int i = 0; i < passes; ++i) {
    const bool draw = i == passes - 1;
    if (draw) ClearScreen();
    if (watch) {
      ReplayPass(draw);
    } else {
      RunGamePass(*state, *recorder, draw);
      KeepPass();
    }
  }
  PresentFrame();
}

}  // namespace

extern "C" {

// Starts the game; 0, or -1 after the reason went to the console.
EMSCRIPTEN_KEEPALIVE int velmora_start() {
  if (state) return 0;
  ChangeWindowMode(1);
  if (PlatformInit() != 0) return -1;
  SetWindowTitle("Velmora");
  state = std::make_unique<GameState>();
  recorder = std::make_unique<vrp::RunRecorder>();
  files = std::make_unique<GameFiles>(kSaveFile);
  StartUp(*state, kPictureFolder);
  startState = std::make_unique<GameState>(*state);
  files->ReadBestTimes(*state);
  web_platform::RunAnimationFrames(Frame);
  return 0;
}

// The page replaced "save.dat": show its times (after a replay if one is on).
EMSCRIPTEN_KEEPALIVE void velmora_reload_best_times() {
  if (!state || watch) return;
  files->ReadBestTimes(*state);
}

}  // extern "C"

namespace {

const char* StartReplay(const char* text, bool asPlayer) {
  if (!state) return "the game has not started";
  const vrp::ParseResult parsed = vrp::ParseReplay(text == nullptr ? "" : text);
  if (!parsed.ok) {
    message = parsed.error;
    return message.c_str();
  }
  StopWatching();
  CloseRun();
  auto w = std::make_unique<Watch>();
  w->replay = parsed.replay;
  w->menuPasses = static_cast<long long>(vrp::MenuPasses(w->replay.stage, w->replay.mode).size());
  vrp::ForEachPass(w->replay, [&](const vrp::KeyState& keys) {
    if (w->runs.empty() || w->runs.back().first != keys) {
      w->runs.emplace_back(keys, 1);
    } else {
      ++w->runs.back().second;
    }
    return true;
  });
  Restart();
  w->keepsNothing = !asPlayer;
  watch = std::move(w);
  SetWindowTitle("Velmora - replay");
  return "";
}

}  // namespace

extern "C" {

// Starts showing the replay in text; "" when it plays, else why not.
EMSCRIPTEN_KEEPALIVE const char* velmora_watch(const char* text) { return StartReplay(text, false); }

// The page check's stand-in for a player with perfect timing: the replay's
// keys played as the player's own, so a speed-run clear is stored as theirs.
EMSCRIPTEN_KEEPALIVE const char* velmora_check_play(const char* text) { return StartReplay(text, true); }

EMSCRIPTEN_KEEPALIVE void velmora_stop_watching() { StopWatching(); }

EMSCRIPTEN_KEEPALIVE int velmora_watching() { return watch ? 1 : 0; }

// Passes run since start (the page's clock check reads it).
EMSCRIPTEN_KEEPALIVE double velmora_passes_run() { return static_cast<double>(web_platform::PassesRun()); }

// The scene shown: 0 on the title, else the stage number.
EMSCRIPTEN_KEEPALIVE int velmora_stage() { return state ? state->stageNumber : -1; }

}  // extern "C"

int main() {
  // The page calls velmora_start once the pictures and the font are in.
  return 0;
}
