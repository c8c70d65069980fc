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
#include "replay/replay_format.h"
#include "replay/replay_state.h"

namespace vrp {

// The passes that choose the stage and mode on a fresh title menu and press
// Enter, as a player would: one press per pass with a release between presses.
// The stage's first pass follows the last of them.
std::vector<KeySet> MenuPasses(int stage, Mode mode);

// Walks a replay one pass at a time from program start: the title menu's
// passes that choose its stage and mode, then the passes of its input, each
// run of keys held pass after pass. Between the two the replay's start fields
// go into the state (AtRunStart). Keeps a reference to the replay; makes the
// menu's passes once, when made, and allocates nothing after.
class ReplayCursor {
 public:
  explicit ReplayCursor(const Replay& replay);

  long long MenuPassCount() const { return static_cast<long long>(menu_.size()); }
  long long Total() const { return total_; }
  long long Done() const { return done_; }
  bool Ended() const { return done_ >= total_; }
  // Every menu pass is given and no input pass yet: the start fields go in now.
  bool AtRunStart() const { return done_ == MenuPassCount(); }

  // The keys of the next pass; past the end, none (and the cursor stays).
  KeySet Next();
  // Back to the first menu pass.
  void Restart();
  // On to the first input pass.
  void SkipMenu();

  // Where the cursor stands, to come back to it later without walking again.
  struct Place {
    long long done = 0;
    std::size_t run = 0;
    int doneInRun = 0;
  };
  Place Here() const { return Place{done_, run_, doneInRun_}; }
  void GoTo(const Place& place) {
    done_ = place.done;
    run_ = place.run;
    doneInRun_ = place.doneInRun;
  }

 private:
  const Replay* replay_;
  std::vector<KeySet> menu_;
  long long total_ = 0;
  long long done_ = 0;
  std::size_t run_ = 0;  // input line of the next input pass
  int doneInRun_ = 0;
};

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


// A game as start-up leaves it (no best times), then every pass of the replay
// with drawing off, the start fields put in after the menu passes.
RunSummary RunReplay(const Replay& replay, GameState& s);

// The time as the game shows it: "%.1f" of frameCount / 60.
std::string ShownTime(int frameCount);

// "OK", or the first header value that the run does not reproduce.
std::string Verdict(const Replay& replay, const RunSummary& run);

// The file name of the record that proves stage `stage`'s best time: "stage05.vrp".
std::string RecordName(int stage);

// What a record's header alone refuses it for as the proof of `stage`: it is
// of another stage, or it does not clear. "" when neither.
std::string RecordHeaderRefusal(const Replay& replay, int stage);

// The check of a saved best run: the header's refusal, then its run, played
// in `scratch` from program start, reproduces its header. (The ghost runs the
// same check in slices between the player's passes.) "" when it holds; otherwise why not: the header
// value the run does not reproduce comes as Verdict gives it ("MISMATCH ..."),
// anything else in words.
std::string CheckRecord(const Replay& replay, int stage, GameState& scratch);

// velmora-replay's line for a run: "stage 05 speedrun cleared passes 780 time 13.0 OK"
// (the verdict last), after "PATH: ".
std::string ResultLine(const std::string& path, const Replay& replay, const RunSummary& run);

}  // namespace vrp
