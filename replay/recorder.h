// The game's recorder: every run of a stage, from the pass after the one that
// entered it (title menu, retry, next stage) until a clear, a death, the pass
// that leaves it (retry, title) or the window closing, kept as the keys held
// per pass, run-length coded. It learns all of that from the pass's events.
// The buffers are made once at start-up; a pass only writes into them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/game_state.h"
#include "game/frame.h"
#include "replay/replay_format.h"

namespace vrp {

// A finished run: the header (its `inputs` stay empty) and its input lines.
struct RecordedRun {
  Replay header;
  const KeyRun* runs = nullptr;
  std::size_t count = 0;
};

class RunRecorder {
 public:
  // Key changes a run may hold; a longer run is not kept. Each buffer is made
  // at start-up with room for its text.
  static constexpr std::size_t kDefaultCapacity = 32768;
  explicit RunRecorder(std::size_t capacity = kDefaultCapacity);

  // Before the step: the pass's keys are added to the run under way.
  void BeforePass(KeySet keys);
  // After the steps, from the pass's events: a pass that left the run (retry,
  // title) takes its keys back and ends the run as it stood before the pass;
  // a clear or death ends the run with this pass; a pass that entered a stage
  // starts the next run.
  void AfterPass(const GameState& s);
  // The window is closing: a run under way ends here.
  void Close(const GameState& s);

  // The last run that finished and was kept, if any.
  bool HasFinished() const { return hasFinished_; }
  RecordedRun Finished() const { return {finished_, finishedRuns_, finishedCount_}; }
  // True when the last pass (or Close after it) finished a run and kept it.
  bool FinishedThisPass() const { return finishedThisPass_; }
  // True when the last AfterPass finished a clear that stored a new best time (either mode).
  bool FinishedNewBest() const { return finishedNewBest_; }
  // True when the last pass stored a new best time that has no kept run to prove it.
  bool UnprovenNewBest() const { return unprovenNewBest_; }
  bool Recording() const { return recording_; }
  // The keys of play held in the last pass, whether or not it was kept.
  KeySet PassKeys() const { return passKeys_; }

  // Text of the finished run, written into the buffer made for it at start-up.
  // Returns the text, or an empty view when it did not fit.
  std::string_view FinishedText();

 private:
  // What a run that ends here ends with.
  struct End {
    Outcome outcome = Outcome::Running;
    int frameCount = 0;
    std::uint64_t hash = 0;
  };
  static End EndOf(const GameState& s);

  void Begin(const GameState& s, RunEntry entry);
  void Finish(const End& end);
  void TakeBackPass();
  void Drop(const char* why);

  std::size_t capacity_;
  std::unique_ptr<KeyRun[]> bufferA_, bufferB_;
  std::unique_ptr<char[]> text_;
  std::size_t textCapacity_;

  // The run under way.
  bool recording_ = false;
  bool overflow_ = false;
  KeyRun* runs_ = nullptr;
  std::size_t count_ = 0;
  long long passes_ = 0;
  Replay header_;

  // The last finished run that was kept.
  bool hasFinished_ = false;
  KeyRun* finishedRuns_ = nullptr;
  std::size_t finishedCount_ = 0;
  Replay finished_;

  // The last pass added: how to take it back.
  KeySet passKeys_;
  enum class Added { Nothing, ToLastRun, NewRun };
  Added added_ = Added::Nothing;
  bool overflowBefore_ = false;
  // The run as it stood after the last pass, for a next pass that leaves it.
  End standing_;

  bool finishedThisPass_ = false;
  bool droppedThisPass_ = false;
  bool finishedNewBest_ = false;
  bool unprovenNewBest_ = false;
};

// One pass of the game, recorded: the pass's keys go into the run under way,
// the step runs, and the recorder learns from its events. When `start` is
// given, its start fields go into the state after the step, before the
// recorder looks at the pass, so the run recorded starts where that replay's
// run did.
FrameShown RecordedStep(GameState& s, RunRecorder& recorder, KeySet keys, const Replay* start = nullptr);

}  // namespace vrp
