// The one safe accessor of the working map.
#pragma once

#include "core/game_state.h"
#include "core/tile_codes.h"

// Every neighbour-cell read goes through here: a cell outside the 12 x 128
// storage reads as Empty. Columns inside the storage but past the stage's
// width read what they hold.
inline int CellAt(const GameState& s, int row, int col) {
  if (row < 0 || row >= kMapRows || col < 0 || col >= kMapStorageCols) return Empty;
  return s.stage.map[row][col];
}
