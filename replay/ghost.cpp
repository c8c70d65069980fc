/*
 * Checks a recorded run in slices and then plays it as a ghost beside the player's run. Check
 * resets the ghost and copies the record; Work then drives a phase machine. Start plays the
 * title-menu passes and applies the start fields, and Run plays the run in check_, keeping a copy
 * every 1024 passes until the first move. FinishCheck sends the result to Verdict, and ToWait
 * steps the kept copy on to the first move. Restart copies that state into state_, and Step or
 * CatchUp play on from it with the same cursor.
 */
#include "replay/ghost.h"

#include <utility>

#include "game/frame.h"
#include "replay/replay_state.h"

namespace vrp {
namespace {

// While the check waits for the run's first move it keeps the state this
// often, to start the ghost's wait from (a copy per pass would cost more
// than the pass).
constexpr long long kWaitKeepEvery = 1024;

}  // namespace

void Ghost::Check(const Replay& replay, int stage) {
  Unload();
  stage_ = stage;
  // A header refusal returns before the record is copied or a cursor made.
  if (std::string why = RecordHeaderRefusal(replay, stage); !why.empty()) return Refuse(std::move(why));
  record_ = replay;
  // The cursor walks record_, the ghost's own copy, so `replay` may go away after Check.
  cursor_ = std::make_unique<ReplayCursor>(record_);
  check_ = GameState{};
  checked_ = 0;
  firstMove_ = -1;
  phase_ = Phase::Start;
}

void Ghost::Refuse(std::string why) {
  phase_ = Phase::Refused;
  refusal_ = std::move(why);
}

void Ghost::Work(long long passes) {
  for (; passes > 0 && Checking(); --passes) {
    switch (phase_) {
      case Phase::Start:
        // The title menu's passes, then the start fields.
        if (!cursor_->AtRunStart()) {
          ::Step(check_, cursor_->Next());
          break;
        }
        ApplyStart(check_, record_);
        phase_ = Phase::Run;
        // Cancels the loop's decrement, so applying the start fields uses none of the slice.
        ++passes;  // no pass run
        break;
      case Phase::Run:
        // Taken before the pass runs. If the timer starts in input pass 2501, wait_ is the copy
        // from checked_ 2048, and ToWait later plays 452 passes to reach the first move.
        if (firstMove_ < 0 && checked_ % kWaitKeepEvery == 0) {
          wait_ = check_;
          waitAt_ = cursor_->Here();
        }
        if (cursor_->Ended()) {
          FinishCheck(false);
          break;
        }
        ::Step(check_, cursor_->Next());
        ++checked_;
        // checked_ already counts this pass: a timer started by the third pass gives firstMove_ 2.
        if (firstMove_ < 0 && check_.run.timerStarted == 1) firstMove_ = checked_ - 1;
        // No further than the run's end, nor past the header's timed passes.
        if (check_.run.isCleared == 1 || check_.run.isDead == 1) FinishCheck(false);
        else if (check_.run.frameCount > record_.passes) FinishCheck(true);
        break;
      case Phase::ToWait:
        // Steps wait_, not check_, until the input passes done reach firstMove_.
        if (InputDone(cursor_->Here()) < firstMove_ && !cursor_->Ended()) {
          ::Step(wait_, cursor_->Next());
          break;
        }
        waitAt_ = cursor_->Here();
        phase_ = Phase::Ready;
        break;
      default: break;
    }
  }
}

void Ghost::FinishCheck(bool pastHeader) {
  if (pastHeader) {
    return Refuse("MISMATCH passes: expected " + std::to_string(record_.passes) +
                  ", the run goes on past them without ending");
  }
  RunSummary run;
  run.outcome = OutcomeOf(check_);
  run.frameCount = check_.run.frameCount;
  run.hash = StateHash(check_);
  run.stageAtEnd = check_.menu.stageNumber;
  run.passes = cursor_->Done();
  if (check_.run.isCleared == 1 || check_.run.isDead == 1) run.firstEndPass = checked_;
  if (std::string verdict = Verdict(record_, run); verdict != "OK") return Refuse(std::move(verdict));
  // A record must end exactly where its run ends; trailing input refuses it.
  if (!cursor_->Ended()) {
    return Refuse("the record goes on after its run's end (input pass " + std::to_string(checked_) + " of " +
                  std::to_string(record_.TotalInputPasses()) + ")");
  }
  if (firstMove_ < 0) return Refuse("the record's run never moves");
  // On from the last state kept to the first move.
  cursor_->GoTo(waitAt_);
  phase_ = Phase::ToWait;
}

void Ghost::Unload() {
  // Keeps record_ and cursor_; phase None just makes Checking and Loaded false.
  phase_ = Phase::None;
  refusal_.clear();
  running_ = false;
  waiting_ = false;
  stage_ = 0;
}

void Ghost::Restart() {
  if (!Loaded()) return;
  // Each Restart copies wait_, so every showing starts from the same state.
  state_ = wait_;
  cursor_->GoTo(waitAt_);
  running_ = true;
  waiting_ = true;
}

void Ghost::Step() {
  // Waits until StartClock; CatchUp ignores waiting_.
  if (!running_ || waiting_) return;
  CatchUp(1);
}

void Ghost::CatchUp(long long passes) {
  if (!running_) return;
  // Once the cursor has ended, state_ is left as the run ended.
  for (; passes > 0 && !cursor_->Ended(); --passes) ::Step(state_, cursor_->Next());
}

std::string LoadGhost(Ghost& ghost, const Replay& replay, int stage) {
  ghost.Check(replay, stage);
  ghost.Work(kMaxPasses * 2 + 1024);
  return ghost.Refusal();
}

}  // namespace vrp
