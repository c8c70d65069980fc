// Running a replay through the game's own pass, from program start: the
// menu passes that choose its stage and mode, its start fields, its input,
// and the verdict on what the run did. Nothing is kept: the pass touches no
// file, and the runner acts on none of its events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/look.h"
#include "replay/replay_format.h"
#include "replay/replay_state.h"

namespace vrp {

// The passes that choose the stage and mode on a fresh title menu and press
// Enter, as a player would: one press per pass with a release between presses.
// The stage's first pass follows the last of them.
std::vector<KeySet> MenuPasses(int stage, Mode mode);

// Calls pass(keys) for every menu pass, then atStart() (where the replay's
// start fields go into the state), then pass(keys) for every input pass, in
// order, until pass returns false. Returns the number of passes made.
long long ForEachPass(const Replay& replay, const std::function<bool(KeySet)>& pass,
                      const std::function<void()>& atStart = {});

struct RunSummary {
  Outcome outcome = Outcome::Title;
  int frameCount = 0;
  std::uint64_t hash = 0;
  int stageAtEnd = 0;
  long long passes = 0;           // every pass run, menu included
  long long firstEndPass = -1;    // input pass (1-based) in which the run first cleared or died
};

// The game's pass from a key set, drawn with the look given or, without one,
// not drawn: the program's own, RunPassWithKeys of app/pass.h.
using PassWithKeys = void (*)(GameState& s, KeySet keys, const Look* look);

// A game as start-up leaves it (no best times), then every pass of the replay
// with drawing off, the start fields put in after the menu passes.
RunSummary RunReplay(const Replay& replay, GameState& s, PassWithKeys pass);

// The time as the game shows it: "%.1f" of frameCount / 60.
std::string ShownTime(int frameCount);

// "OK", or the first header value that the run does not reproduce.
std::string Verdict(const Replay& replay, const RunSummary& run);

// velmora-replay's line for a run: "stage 05 speedrun cleared passes 780 time 13.0 OK"
// (the verdict last), after "PATH: ".
std::string ResultLine(const std::string& path, const Replay& replay, const RunSummary& run);

}  // namespace vrp
