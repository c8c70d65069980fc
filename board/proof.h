// The proof of a run: the replay read with the game's own reader and run
// through the game's own pass, with no window and no picture.
#pragma once

#include <string>
#include <string_view>

#include "replay/replay_format.h"
#include "replay/replay_run.h"

namespace board {

// An hour of passes: far longer than any stage's run, and still quick to check.
constexpr long long kDefaultMaxPasses = 60LL * 60 * 60;

struct Proof {
  bool ok = false;
  std::string reason;  // why not, in the checker's words
  int stage = 0;
  vrp::Mode mode = vrp::Mode::SpeedRun;
  int passes = 0;      // the run's own count: the time
  // The run itself, whatever comments its file carries: two files that
  // differ only there are the same run.
  std::string key;
};

// The replay run through the pass from program start, drawing nothing.
vrp::RunSummary RunHeadless(const vrp::Replay& replay);

// A clear that ends with the header's hash, on the stage it names; a replay
// of more than maxPasses passes is refused before it runs.
Proof ProveRun(std::string_view bytes, long long maxPasses = kDefaultMaxPasses);

}  // namespace board
