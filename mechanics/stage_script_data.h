// Counter-driven stage scripts: a wall sweeping the stage, runners dragging a
// block along a corridor, and rows of spikes lifting. Each script takes one
// step k (its counter's value) every `period` frames; the cells a step writes
// follow from k and the script's table entry.
#pragma once

#include <span>

#include "core/game_state.h"
#include "core/tile_codes.h"

enum class ScriptKind { AdvancingWall, Runner, SpikeLift };

struct WallRows {
  int firstRow;
  int lastRow;
  bool clearsBehind;  // empties the column the wall leaves
};

// A path of `length` cells from (row, col), one cell of (rowStep, colStep) apart.
struct RunnerPath {
  int row;
  int col;
  int rowStep;
  int colStep;
  int length;
  int headCode;
  bool trailingBlock;  // a Wall follows the head; without it the head alone moves
};

constexpr int Sign(int v) { return (v > 0) - (v < 0); }
constexpr int Distance(int a, int b) { return a > b ? a - b : b - a; }

// A runner along a row, from column `from` to column `to` in either direction.
constexpr RunnerPath RowRunner(int row, int from, int to, int headCode) {
  return {row, from, 0, Sign(to - from), Distance(from, to) + 1, headCode, true};
}
// A runner down (or up) a column.
constexpr RunnerPath ColumnRunner(int col, int from, int to, int headCode) {
  return {from, col, Sign(to - from), 0, Distance(from, to) + 1, headCode, true};
}
// A block that slides along a row with nothing behind it.
constexpr RunnerPath SlidingBlock(int row, int from, int to) {
  return {row, from, 0, Sign(to - from), Distance(from, to) + 1, Wall, false};
}

// Spikes that climb from the floor row to the ceiling row (rising columns)
// and, where listed, sink from the ceiling row to the floor row.
struct LiftColumns {
  std::span<const int> rising;
  std::span<const int> descending;
};

constexpr int kLiftFloorRow = 6;
constexpr int kLiftCeilingRow = 1;
constexpr int kLiftTravel = kLiftFloorRow - kLiftCeilingRow;  // steps 0-5 move a head

struct StageScript {
  int stage;
  int StageState::*counter;
  int period;
  int limit;
  bool cycling;  // back to step 0 at the limit; otherwise the script stops there
  ScriptKind kind;
  const WallRows* wall;
  std::span<const RunnerPath> runners;
  const LiftColumns* lift;
};

// Every stage script of the game, in the order they run.
std::span<const StageScript> StageScripts();

// The writes of step k of each kind, handed to write(row, col, code) in the
// order they land. Shared by the game and by the tests that check the tables.
template <class Write>
void AdvancingWallWrites(const WallRows& wall, int k, Write write) {
  for (int row = wall.firstRow; row <= wall.lastRow; ++row) {
    write(row, k, Wall);
    write(row, k + 1, SpikeRight);
    if (wall.clearsBehind && k >= 1) write(row, k - 1, Empty);
  }
}

// All heads first, then trailing blocks, then clearings, so one runner
// starting on another's last cell never sees its own write undone.
template <class Write>
void RunnerWrites(std::span<const RunnerPath> runners, int k, Write write) {
  auto at = [&write](const RunnerPath& p, int i, int code) {
    write(p.row + i * p.rowStep, p.col + i * p.colStep, code);
  };
  for (const RunnerPath& p : runners)
    if (k <= p.length - 1) at(p, k, p.headCode);
  for (const RunnerPath& p : runners)
    if (p.trailingBlock && k >= 1 && k <= p.length) at(p, k - 1, Wall);
  for (const RunnerPath& p : runners) {
    const int lag = p.trailingBlock ? 2 : 1;
    if (k >= lag && k <= p.length - 1 + lag) at(p, k - lag, Empty);
  }
}

// Heads first, then trails: where a rising and a sinking spike cross, both
// cells end the step empty.
template <class Write>
void SpikeLiftWrites(const LiftColumns& lift, int k, Write write) {
  if (k <= kLiftTravel) {
    for (int col : lift.rising) write(kLiftFloorRow - k, col, SpikeUp);
    for (int col : lift.descending) write(kLiftCeilingRow + k, col, SpikeDown);
  }
  if (k == 1) {
    for (int col : lift.rising) write(kLiftFloorRow, col, SpikeUpOff);
    for (int col : lift.descending) write(kLiftCeilingRow, col, SpikeDownOff);
  } else if (k >= 2) {
    for (int col : lift.rising) write(kLiftFloorRow - k + 1, col, Empty);
    for (int col : lift.descending) write(kLiftCeilingRow + k - 1, col, Empty);
  }
}

template <class Write>
void ScriptStepWrites(const StageScript& script, int k, Write write) {
  switch (script.kind) {
    case ScriptKind::AdvancingWall: AdvancingWallWrites(*script.wall, k, write); break;
    case ScriptKind::Runner: RunnerWrites(script.runners, k, write); break;
    case ScriptKind::SpikeLift: SpikeLiftWrites(*script.lift, k, write); break;
  }
}
