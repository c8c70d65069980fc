// A ghost: a recorded run of a stage played beside the player's, one of its
// passes per pass of the player, by the game's own pass. It is a second
// GameState of its own; nothing of the player's state is read or written
// while it steps, so the player's run is the same with or without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "replay/replay_format.h"
#include "replay/replay_run.h"

namespace vrp {

class Ghost {
 public:
  Ghost() = default;
  Ghost(const Ghost&) = delete;  // its cursor walks its own copy of the run
  Ghost& operator=(const Ghost&) = delete;

  // Takes the run's input and the state its first input pass starts from
  // (after the title menu's passes and the start fields). Allocates: call it
  // between runs, not inside a pass. The ghost waits for Restart.
  void Load(const Replay& replay, const GameState& start);
  // Forgets the run: nothing to show until the next Load.
  void Unload();
  bool Loaded() const { return loaded_; }
  int Stage() const { return stage_; }

  // Back to the run's first pass; the ghost shows from now on.
  void Restart();
  // Hidden until the next Restart (the player left the stage).
  void Stop() { running_ = false; }
  bool Running() const { return running_; }

  // One pass of the run, drawing off. After the run's last pass the ghost
  // stays where its run ended. Allocates nothing.
  void Step();
  bool Ended() const { return !cursor_ || cursor_->Ended(); }
  long long PassesDone() const { return cursor_ ? cursor_->Done() - cursor_->MenuPassCount() : 0; }

  const GameState& State() const { return state_; }

 private:
  GameState start_;
  GameState state_;
  Replay replay_;
  std::unique_ptr<ReplayCursor> cursor_;  // over replay_, from its first input pass
  int stage_ = 0;
  bool loaded_ = false;
  bool running_ = false;
};

// Checks `replay` as a ghost of `stage` as --check-save checks a record (of
// that stage, a clear, and its run reproduces its header), then loads it into
// `ghost`. Returns "" when loaded; otherwise why not, and the ghost is
// unloaded. Runs the whole record once in `scratch`: call it between runs.
std::string LoadGhost(Ghost& ghost, const Replay& replay, int stage, GameState& scratch);

}  // namespace vrp
