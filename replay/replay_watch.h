// Watching a run: a replay played through the game's step at a chosen speed,
// paused, stepped one pass at a time, moved a second back or forward, or
// started again. As it plays it keeps a copy of the state every few seconds
// of passes, so going back costs at most the passes from the nearest kept
// state, however long the run, and lands on exactly the state a straight
// play reaches. The kept states are bounded: when there are too many, every
// other one goes and the spacing doubles. Used by velmora-replay-watch and
// the page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/look.h"
#include "game/frame.h"
#include "replay/replay_format.h"
#include "replay/replay_run.h"

namespace vrp {

class ReplayWatch {
 public:
  // `fresh`: the game as start-up leaves it (pictures, best times for the
  // display); every play of the run starts from a copy of it. Allocates.
  // The replay is taken by value: move a large one in, as its runs are held once.
  ReplayWatch(Replay replay, const GameState& fresh);
  ReplayWatch(const ReplayWatch&) = delete;  // its cursor walks its own copy of the run
  ReplayWatch& operator=(const ReplayWatch&) = delete;

  const Replay& Watched() const { return replay_; }

  // Passes run since the start, menu passes included, and how many there are.
  long long Pass() const { return cursor_.Done(); }
  long long Total() const { return cursor_.Total(); }
  long long MenuPassCount() const { return cursor_.MenuPassCount(); }
  bool Ended() const { return cursor_.Ended(); }
  // Seconds of the run's input played (the menu passes count as none).
  double Seconds() const;

  bool Paused() const { return paused_; }
  void SetPaused(bool paused) { paused_ = paused; }
  // Speed as a name ("1/4x" to "8x") and in quarter passes per frame.
  const char* SpeedName() const;
  int QuarterPassesPerFrame() const;
  void Faster();
  void Slower();

  // To pass `target` (clamped to 0..Total()): from the nearest kept state
  // before it (or the start) when that is ahead of where the watch stands or
  // the target is behind it; otherwise plays on.
  void Seek(long long target);

  // The states kept for seeking: how many, their bytes, and their spacing in passes.
  std::size_t KeptStates() const { return kept_.size(); }
  std::size_t KeptBytes() const { return kept_.capacity() * sizeof(Kept); }
  long long KeepEvery() const { return keepEvery_; }
  // Passes stepped since the watch was made, seeks included: what seeking cost.
  long long PassesRun() const { return passesRun_; }
  // At most this many are kept.
  static constexpr std::size_t kMaxKept = 512;
  void Restart() { Seek(0); }
  // One pass forward or back, paused after.
  void StepForward();
  void StepBack();

  // A key pressed this frame; false for keys it does not take. Space pauses,
  // Period and Comma step, Minus and Equals (or the pad's) change the speed,
  // Left and Right seek a second, Home starts again.
  bool Press(Key key);
  // The keys held in a frame: each key newly down is pressed.
  void ReadKeys(KeySet keys);

  // One display frame: the passes due at the speed, whole passes only (at
  // 1/4x one pass every fourth frame). None while paused or at the end.
  // Returns the passes run.
  int Frame();

  // Draws the picture of the current pass with `look`; nothing before the first pass.
  void Draw(const Look& look) const;

  const GameState& State() const { return state_; }

 private:
  struct Kept {
    ReplayCursor::Place place;
    GameState state;
  };
  void Fresh();
  void Keep();
  void RunPasses(long long count);
  void RunOne();

  Replay replay_;
  ReplayCursor cursor_;  // over replay_
  GameState fresh_;
  GameState state_;
  FrameShown shown_;  // what the last pass run shows
  bool paused_ = false;
  int speed_ = 2;        // index into the speeds, 1x
  int quarters_ = 0;     // quarter passes owed from earlier frames
  KeySet held_;
  std::vector<Kept> kept_;  // every keepEvery_-th pass played so far, in order
  long long keepEvery_;
  long long passesRun_ = 0;
};

// The watcher's lines, for outside the picture:
//   "pass 175/1116  2.92 s  1x  paused": the run's timed passes, as its
//     header and velmora-replay count them, and their time;
//   "replay pass 190/1131: 13 title passes, 2 untimed": the replay's own
//     passes, and what the count above leaves out;
//   at the end, `verdict` whole, wrapped at spaces to `columns` characters.
std::vector<std::string> WatchLines(const ReplayWatch& watch, const std::string& verdict, std::size_t columns);

}  // namespace vrp
