/*
 * Records each stage run as run-length coded key sets in two fixed buffers. BeforePass adds the
 * pass's keys, either lengthening the last KeyRun or adding a new one, and remembers how to undo
 * that. AfterPass reads the pass's events: it takes back a leaving pass, finishes on a clear or
 * death, keeps standing_ current, flags new bests and begins the next run. Finish swaps the
 * buffers so the kept run stays readable while the next one records.
 */
#include "replay/recorder.h"

#include <cstdio>
#include <utility>

#include "replay/replay_state.h"

namespace vrp {
namespace {

// The longest input line: a count of 8 digits and every key name.
constexpr std::size_t kMaxInputLineBytes = 100;
// Comment, header and start fields, the leftover rows included.
constexpr std::size_t kMaxHeaderBytes = 4096;

}  // namespace

// With the default capacity the text buffer holds 32768 * 100 + 4096 = 3,280,896 bytes.
RunRecorder::RunRecorder(std::size_t capacity)
    : capacity_(capacity),
      bufferA_(new KeyRun[capacity]),
      bufferB_(new KeyRun[capacity]),
      text_(new char[capacity * kMaxInputLineBytes + kMaxHeaderBytes]),
      textCapacity_(capacity * kMaxInputLineBytes + kMaxHeaderBytes),
      runs_(bufferA_.get()),
      finishedRuns_(bufferB_.get()) {}

void RunRecorder::BeforePass(KeySet keys) {
  // Cleared on every pass, recording or not, so the flags speak only of this pass.
  finishedNewBest_ = false;
  unprovenNewBest_ = false;
  finishedThisPass_ = false;
  droppedThisPass_ = false;
  passKeys_ = keys.GameKeys();
  if (!recording_) return;
  ++passes_;
  overflowBefore_ = overflow_;
  keys = passKeys_;
  // Right held three passes and then Right plus jump gives {3, Right} followed by {1, Right plus
  // jump}.
  if (count_ > 0 && runs_[count_ - 1].keys == keys) {
    ++runs_[count_ - 1].passes;
    added_ = Added::ToLastRun;
  } else if (count_ < capacity_) {
    runs_[count_++] = {1, keys};
    added_ = Added::NewRun;
  } else {
    // When the buffer is full the pass is counted in passes_ but not stored, and the run is marked
    // too long.
    overflow_ = true;
    added_ = Added::Nothing;
  }
  if (passes_ > kMaxPasses) overflow_ = true;
}

void RunRecorder::TakeBackPass() {
  --passes_;
  overflow_ = overflowBefore_;  // a pass that did not fit is no longer part of the run
  // Undoes exactly what BeforePass did; Nothing leaves the buffer as it is.
  if (added_ == Added::NewRun) --count_;
  if (added_ == Added::ToLastRun) --runs_[count_ - 1].passes;
}

void RunRecorder::AfterPass(const GameState& s) {
  const PassEvents& e = s.events;
  if (recording_) {
    if (e.left != RunExit::None) {
      TakeBackPass();
      // Ends with the state from before the leaving pass, which is held in standing_.
      Finish(standing_);
    } else if (e.cleared || e.died) {
      Finish(EndOf(s));
    } else {
      standing_ = EndOf(s);
    }
  }

  if (e.bestStage != 0) {
    // A best is proven only by a clear kept in this same pass for the stage that set it.
    if (finishedThisPass_ && finished_.outcome == Outcome::Cleared && finished_.stage == e.bestStage) {
      finishedNewBest_ = true;
    } else if (!droppedThisPass_) {
      unprovenNewBest_ = true;
    }
  }

  // Runs after any finish, so a pass that ends one run and enters a stage starts the next run at
  // once.
  if (e.entered != RunEntry::None && s.menu.stageNumber != 0) {
    Begin(s, e.entered);
  }
}

void RunRecorder::Close(const GameState& s) {
  if (recording_) Finish(EndOf(s));
}

RunRecorder::End RunRecorder::EndOf(const GameState& s) { return {OutcomeOf(s), s.run.frameCount, StateHash(s)}; }

void RunRecorder::Begin(const GameState& s, RunEntry entry) {
  recording_ = true;
  overflow_ = false;
  count_ = 0;
  passes_ = 0;
  header_.stage = s.menu.stageNumber;
  header_.mode = s.menu.speedRunMode == 1 ? Mode::SpeedRun : Mode::Practice;
  header_.start = CaptureStart(s, entry);
  standing_ = EndOf(s);
}

void RunRecorder::Finish(const End& end) {
  recording_ = false;
  // A dropped run leaves the previous kept run and hasFinished_ as they were.
  if (overflow_) return Drop("it is longer than the recording buffer");
  header_.outcome = end.outcome;
  header_.passes = end.frameCount;
  header_.hash = end.hash;
  finished_ = header_;
  // The just-recorded buffer becomes the finished one, and the old finished buffer is reused from
  // count 0.
  std::swap(runs_, finishedRuns_);
  finishedCount_ = count_;
  hasFinished_ = true;
  finishedThisPass_ = true;
}

void RunRecorder::Drop(const char* why) {
  droppedThisPass_ = true;
  std::fprintf(stderr, "velmora: the recording of this run of stage %02d is not kept: %s\n", header_.stage, why);
}

std::string_view RunRecorder::FinishedText() {
  if (!hasFinished_) return {};
  TextOut out(text_.get(), textCapacity_);
  char comment[96];
  std::snprintf(comment, sizeof comment, "Stage %02d, %s mode, recorded in play", finished_.stage,
                finished_.mode == Mode::SpeedRun ? "speed-run" : "practice");
  WriteComment(out, comment);
  WriteHeader(out, finished_);
  for (std::size_t i = 0; i < finishedCount_; ++i) {
    WriteInputLine(out, finishedRuns_[i]);
  }
  WriteEnd(out);
  // A text that did not fit yields an empty view, never a truncated one.
  if (out.overflow()) return {};
  return {text_.get(), out.size()};
}

FrameShown RecordedStep(GameState& s, RunRecorder& recorder, KeySet keys, const Replay* start) {
  recorder.BeforePass(keys);
  const FrameShown shown = Step(s, keys);
  // The start fields go in after the step but before AfterPass, so a run that Begin starts
  // captures them.
  if (start != nullptr) ApplyStart(s, *start);
  recorder.AfterPass(s);
  return shown;
}

}  // namespace vrp
