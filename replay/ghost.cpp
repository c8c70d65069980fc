#include "replay/ghost.h"

#include "game/frame.h"
#include "replay/replay_run.h"
#include "replay/replay_state.h"

namespace vrp {

void Ghost::Load(const Replay& replay, const GameState& start) {
  start_ = start;
  state_ = start;
  replay_ = replay;
  cursor_ = std::make_unique<ReplayCursor>(replay_);
  cursor_->SkipMenu();
  stage_ = replay.stage;
  loaded_ = true;
  running_ = false;
}

void Ghost::Unload() {
  loaded_ = false;
  running_ = false;
  stage_ = 0;
}

void Ghost::Restart() {
  if (!loaded_) return;
  state_ = start_;
  cursor_->SkipMenu();
  running_ = true;
}

void Ghost::Step() {
  if (!running_ || Ended()) return;
  ::Step(state_, cursor_->Next());
}

std::string LoadGhost(Ghost& ghost, const Replay& replay, int stage, GameState& scratch) {
  ghost.Unload();
  if (replay.stage != stage) return "the record is of stage " + std::to_string(replay.stage);
  if (replay.outcome != Outcome::Cleared) {
    return std::string("the record does not clear (outcome ") + OutcomeName(replay.outcome) + ")";
  }
  if (std::string verdict = Verdict(replay, RunReplay(replay, scratch)); verdict != "OK") return verdict;

  // The state the run's first input pass starts from: the menu passes, then the start fields.
  scratch = GameState{};
  bool started = false;
  ForEachPass(replay, [&](KeySet keys) {
    if (started) return false;
    Step(scratch, keys);
    return true;
  }, [&]() {
    ApplyStart(scratch, replay);
    started = true;
  });
  ghost.Load(replay, scratch);
  return "";
}

}  // namespace vrp
