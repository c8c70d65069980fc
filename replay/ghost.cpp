#include "replay/ghost.h"

#include "replay/replay_run.h"
#include "replay/replay_state.h"
#include "stage/layouts.h"

namespace vrp {

void Ghost::Load(const Replay& replay, const GameState& start) {
  start_ = start;
  state_ = start;
  inputs_ = replay.inputs;
  total_ = replay.TotalInputPasses();
  stage_ = replay.stage;
  loaded_ = true;
  running_ = false;
  run_ = 0;
  doneInRun_ = 0;
  done_ = 0;
}

void Ghost::Unload() {
  loaded_ = false;
  running_ = false;
  stage_ = 0;
}

void Ghost::Restart() {
  if (!loaded_) return;
  state_ = start_;
  run_ = 0;
  doneInRun_ = 0;
  done_ = 0;
  running_ = true;
}

void Ghost::Step(GhostPass pass) {
  if (!running_ || Ended()) return;
  while (run_ < inputs_.size() && doneInRun_ >= inputs_[run_].passes) {
    ++run_;
    doneInRun_ = 0;
  }
  if (run_ >= inputs_.size()) return;
  pass(state_, inputs_[run_].keys, nullptr);
  ++doneInRun_;
  ++done_;
}

std::string LoadGhost(Ghost& ghost, const Replay& replay, int stage, GhostPass pass, GameState& scratch) {
  ghost.Unload();
  if (replay.stage != stage) return "the record is of stage " + std::to_string(replay.stage);
  if (replay.outcome != Outcome::Cleared) {
    return std::string("the record does not clear (outcome ") + OutcomeName(replay.outcome) + ")";
  }
  if (std::string verdict = Verdict(replay, RunReplay(replay, scratch, pass)); verdict != "OK") return verdict;

  // The state the run's first input pass starts from: the menu passes, then the start fields.
  scratch = GameState{};
  SetUpStageMaps();
  bool started = false;
  ForEachPass(replay, [&](KeySet keys) {
    if (started) return false;
    pass(scratch, keys, nullptr);
    return true;
  }, [&]() {
    ApplyStart(scratch, replay);
    started = true;
  });
  ghost.Load(replay, scratch);
  return "";
}

}  // namespace vrp
