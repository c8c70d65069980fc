// A ghost: a recorded run of a stage played beside the player's, one of its
// passes per pass of the player, by the game's own step. It is a second
// GameState of its own; nothing of the player's state is read or written
// while it steps, so the player's run is the same with or without it.
//
// Its record is checked before it shows, in slices between the player's
// passes, so a long record never holds up the game.
//
// It runs on the player's clock: it waits where its run first moved (the
// passes its run spent before that are played in the check, never shown)
// until the player's timer starts, then goes on pass for pass, so both
// timers always read the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/game_state.h"
#include "replay/replay_format.h"
#include "replay/replay_run.h"

namespace vrp {

class Ghost {
 public:
  Ghost() = default;
  Ghost(const Ghost&) = delete;  // its cursor walks its own copy of the run
  Ghost& operator=(const Ghost&) = delete;

  // Starts checking `replay` as a ghost of `stage`, as --check-save checks a
  // record: of that stage, a clear, and its run reproduces its header. The
  // run is played no further than its end nor past the timed passes its
  // header gives, in Work's slices. Allocates: call it between passes.
  void Check(const Replay& replay, int stage);
  // Up to `passes` passes of the check, drawing off; allocates nothing
  // unless the check ends with a refusal. When it ends the ghost is Loaded,
  // or Refusal says why not.
  void Work(long long passes);
  bool Checking() const { return phase_ == Phase::Start || phase_ == Phase::Run || phase_ == Phase::ToWait; }
  const std::string& Refusal() const { return refusal_; }
  // Input passes the check has played so far.
  long long CheckedPasses() const { return checked_; }

  // Forgets the run: nothing to show until the next Check.
  void Unload();
  bool Loaded() const { return phase_ == Phase::Ready; }
  int Stage() const { return stage_; }

  // Back to the run's first move, waiting there; the ghost shows from now on.
  void Restart();
  // The player's timer runs: from now on each Step plays a pass.
  void StartClock() { waiting_ = false; }
  bool Waiting() const { return waiting_; }
  // Hidden until the next Restart (the player left the stage).
  void Stop() { running_ = false; }
  bool Running() const { return running_; }

  // One pass of the run, drawing off; none while it waits. After the run's
  // last pass the ghost stays where its run ended. Allocates nothing.
  void Step();
  // `passes` passes at once, waiting or not: a ghost proven after the
  // player's timer started catches up with it.
  void CatchUp(long long passes);
  bool Ended() const { return !cursor_ || cursor_->Ended(); }
  // Input passes played since the run's start, the waiting ones included.
  long long PassesDone() const { return cursor_ ? InputDone(cursor_->Here()) : 0; }
  // Those before the run's first move.
  long long WaitPasses() const { return InputDone(waitAt_); }
  // The run's time as its header gives it (frameCount at its end).
  int RecordPasses() const { return record_.passes; }

  const GameState& State() const { return state_; }

 private:
  enum class Phase { None, Start, Run, ToWait, Ready, Refused };
  long long InputDone(const ReplayCursor::Place& at) const {
    return cursor_ ? at.done - cursor_->MenuPassCount() : 0;
  }
  void FinishCheck(bool pastHeader);
  void Refuse(std::string why);

  Replay record_;
  // Over record_: the check's play, then its walk to the first move, then
  // the ghost shown.
  std::unique_ptr<ReplayCursor> cursor_;
  int stage_ = 0;
  Phase phase_ = Phase::None;
  std::string refusal_;
  GameState check_;           // the check's play
  long long checked_ = 0;
  long long firstMove_ = -1;  // input passes before the one that started the timer
  GameState wait_;            // the state the run's first move starts from
  ReplayCursor::Place waitAt_;
  GameState state_;           // the ghost shown
  bool running_ = false;
  bool waiting_ = false;
};

// Checks and loads `replay` as a ghost of `stage` at once, the whole check in
// one go (a record named at start-up, tools and tests). Returns "" when
// loaded; otherwise why not.
std::string LoadGhost(Ghost& ghost, const Replay& replay, int stage);

}  // namespace vrp
