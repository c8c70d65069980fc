// The working map, its one safe accessor, and stage loading.
#pragma once

#include "app/game_state.h"
#include "stage/tile_codes.h"

// Stage width in tiles: 128 for stages 10 and 20, otherwise 48 (also on the title).
int StageCols(int stageNumber);

// Every neighbour-cell read goes through here: a cell outside the 12 x 128
// storage reads as Empty. Columns inside the storage but past the stage's
// width read what they hold.
inline int CellAt(const GameState& s, int row, int col) {
  if (row < 0 || row >= kMapRows || col < 0 || col >= kMapStorageCols) return Empty;
  return s.map[row][col];
}

// Copies the stage's stored layout into map when it has not been copied since
// the stage was (re)started; sets mapRows and mapCols every pass.
void LoadStageMap(GameState& s);
