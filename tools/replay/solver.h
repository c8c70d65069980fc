// velmora-solve's search: a fastest speed-run clear of one stage, found by
// running the game's own pass on a scratch state, frame by frame.
//
// While the player is alive the map is a function of the stage and frameCount
// alone, so a search node is just the player's fields; every node of one
// frame shares one map. Nodes are searched breadth-first per frame, so the
// first clear found is a fastest one (unless a beam cut the frame short).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace vrp {

// The keys the search presses; one of each kind is enough.
enum SolverKey : std::uint8_t {
  kPressRight = 1,
  kPressLeft = 2,
  kPressShift = 4,
  kPressJump = 8,
  kPressCtrl = 16,
};

struct SolveOptions {
  int stage = 1;
  int maxFrames = 30000;        // give up after this many counted passes
  std::size_t beamWidth = 0;    // 0: exact; else keep at most this many nodes per frame
  double timeLimitSeconds = 0;  // 0: no limit
  // Slow steps (Shift) and both walking keys at once multiply the nodes many
  // times over and almost never shorten a route; they are tried only on request.
  bool slowSteps = false;
  bool bothWays = false;
  // A route of this many passes is known: look only for faster ones, and drop
  // every state that cannot finish sooner even at the top speeds (see
  // PassesToGoal). Finding nothing then proves the known route fastest.
  int bound = 0;
};

struct SolveProgress {
  int frame = 0;
  std::size_t nodes = 0;        // distinct nodes at this frame
  std::uint64_t expanded = 0;   // passes run so far
  double seconds = 0;
  bool beamCut = false;         // this frame was cut down to the beam width
  std::size_t visited = 0;      // nodes remembered across frames
  int nearest = 0;              // the nearest node's distance to the goal, in pixels along open cells
};

struct SolveResult {
  bool found = false;
  bool exact = true;          // no frame was cut by the beam
  int frameCount = 0;         // counted passes at the clear
  // The stage's passes from its first one (the pass after Enter) to the clear,
  // as SolverKey bit sets.
  std::vector<std::uint8_t> passes;
  std::uint64_t expanded = 0;   // passes run
  std::uint64_t nodesExpanded = 0;
  std::size_t peakNodes = 0;
  std::size_t visited = 0;    // distinct nodes remembered across frames (0: the map never repeats)
  int mapPeriod = 0;          // frames after which the map repeats (0: not within the horizon)
  double seconds = 0;
  std::string message;        // why nothing was found
  bool boundProven = false;   // with a bound: the search ran out of states, so nothing is faster
};

// Runs StartUp and the title menu itself; keeps nothing.
SolveResult Solve(const SolveOptions& options, const std::function<void(const SolveProgress&)>& progress);

// The keys the search holds for each SolverKey bit.
KeySet SolverKeys(std::uint8_t bits);

}  // namespace vrp
