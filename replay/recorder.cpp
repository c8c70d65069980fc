#include "replay/recorder.h"

#include <bit>
#include <cstdio>
#include <utility>

#include "replay/replay_state.h"

namespace vrp {
namespace {

// The longest input line: a count of 8 digits and every key name.
constexpr std::size_t kMaxInputLineBytes = 100;
// Comment, header and start fields, the leftover rows included.
constexpr std::size_t kMaxHeaderBytes = 4096;

bool LeavesStage(const GameState& s) {
  return Pressed(s, key::R) || Pressed(s, key::Delete) || Pressed(s, key::F2) || Pressed(s, key::End);
}

std::uint32_t HeldKeys(const GameState& s) {
  std::uint32_t mask = 0;
  for (int i = 0; i < kNamedKeyCount; ++i) {
    if (Held(s, NamedKeyCode(i))) mask |= 1u << i;
  }
  return mask;
}

// Every entry into a stage resets these; a start that differs could not be
// described by the start fields, and its replay would not check.
bool StartsFresh(const GameState& s) {
  return s.isDead == 0 && s.isCleared == 0 && s.timerStarted == 0 && s.frameCount == 0 && s.jumpPhase == 0 &&
         s.jumpApexY == 0 && s.spriteIndex == 1 && s.mapLoaded == 0 && s.scriptStepA == 0 &&
         s.scriptStepB == 0 && s.scriptStepC == 0;
}

}  // namespace

RunRecorder::RunRecorder(std::size_t capacity)
    : capacity_(capacity),
      bufferA_(new PassRun[capacity]),
      bufferB_(new PassRun[capacity]),
      text_(new char[capacity * kMaxInputLineBytes + kMaxHeaderBytes]),
      textCapacity_(capacity * kMaxInputLineBytes + kMaxHeaderBytes),
      runs_(bufferA_.get()),
      finishedRuns_(bufferB_.get()) {}

void RunRecorder::BeforePass(const GameState& s) {
  finishedNewBest_ = false;
  unprovenNewBest_ = false;
  finishedThisPass_ = false;
  droppedThisPass_ = false;
  stageBefore_ = s.stageNumber;
  bestBefore_ = s.BestTime[s.stageNumber];
  if (!recording_) return;
  if (LeavesStage(s)) {
    Finish(s);
    return;
  }
  ++passes_;
  const std::uint32_t keys = HeldKeys(s);
  if (count_ > 0 && runs_[count_ - 1].keys == keys) {
    ++runs_[count_ - 1].passes;
  } else if (count_ < capacity_) {
    runs_[count_++] = {1, keys};
  } else {
    overflow_ = true;
  }
  if (passes_ > kMaxPasses) overflow_ = true;
}

void RunRecorder::AfterPass(const GameState& s) {
  if (recording_ && (s.isDead == 1 || s.isCleared == 1 || s.stageNumber != header_.stage)) Finish(s);

  const bool bestChanged = stageBefore_ != 0 && std::bit_cast<std::uint64_t>(s.BestTime[stageBefore_]) !=
                                                    std::bit_cast<std::uint64_t>(bestBefore_);
  if (bestChanged && s.speedRunMode == 1) {
    if (finishedThisPass_ && finished_.outcome == Outcome::Cleared && finished_.stage == stageBefore_) {
      finishedNewBest_ = true;
    } else if (!droppedThisPass_) {
      unprovenNewBest_ = true;
    }
  }

  // Only an entry leaves a stage unloaded at the end of a pass.
  if (!recording_ && s.stageNumber != 0 && s.mapLoaded == 0) {
    const Entry entry = stageBefore_ == 0 ? Entry::Title : stageBefore_ == s.stageNumber ? Entry::Retry : Entry::Next;
    Begin(s, entry);
  }
}

void RunRecorder::Close(const GameState& s) {
  if (recording_) Finish(s);
}

void RunRecorder::Begin(const GameState& s, Entry entry) {
  recording_ = true;
  overflow_ = false;
  fresh_ = StartsFresh(s);
  count_ = 0;
  passes_ = 0;
  header_.stage = s.stageNumber;
  header_.mode = s.speedRunMode == 1 ? Mode::SpeedRun : Mode::Practice;
  header_.start = CaptureStart(s, entry);
}

void RunRecorder::Finish(const GameState& s) {
  recording_ = false;
  if (overflow_) return Drop("it is longer than the recording buffer");
  if (!fresh_) return Drop("it did not start as a stage starts");
  header_.outcome = OutcomeOf(s);
  header_.passes = s.frameCount;
  header_.hash = StateHash(s);
  finished_ = header_;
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
    WriteInputLine(out, finishedRuns_[i].passes, finishedRuns_[i].keys);
  }
  WriteEnd(out);
  if (out.overflow()) return {};
  return {text_.get(), out.size()};
}

}  // namespace vrp
