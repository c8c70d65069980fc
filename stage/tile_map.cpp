/*
 * Copies a stage's stored layout into the working map once, guarded by mapLoaded, and sets the map
 * width every pass.
 */
#include "stage/tile_map.h"

#include "stage/layouts.h"

int StageCols(int stageNumber) { return stageNumber == 10 || stageNumber == 20 ? 128 : 48; }

void LoadStageMap(GameState& s) {
  if (s.menu.stageNumber >= 1 && s.menu.stageNumber <= kStageCount && s.stage.mapLoaded == 0) {
    const StageLayout& layout = StoredLayout(s.menu.stageNumber);
    const int width = StageCols(s.menu.stageNumber);
    // Columns past the stage's width keep what an earlier, wider stage left.
    for (int row = 0; row < kMapRows; ++row)
      for (int col = 0; col < width; ++col) s.stage.map[row][col] = layout.cells[row][col];
    s.stage.mapLoaded = 1;
  }
  // Runs on every call, even with no copy, so mapCols follows the current stageNumber.
  s.stage.mapCols = StageCols(s.menu.stageNumber);
}
