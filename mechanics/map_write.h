// The one way the stage mechanics write the working map.
#pragma once

#include <cassert>

#include "core/game_state.h"

// Scripts never touch the bottom row: it is the floor the stage stands on.
constexpr int kLastScriptRow = kMapRows - 2;

inline bool ScriptCellInBounds(int row, int col) {
  return row >= 0 && row <= kLastScriptRow && col >= 0 && col < kMapStorageCols;
}

// The tables keep every write inside rows 0-10 of the storage (the tests walk
// them all); the check keeps a bad table entry from writing past the map.
inline void WriteScriptCell(GameState& s, int row, int col, int code) {
  assert(ScriptCellInBounds(row, col));
  if (ScriptCellInBounds(row, col)) s.stage.map[row][col] = code;
}
