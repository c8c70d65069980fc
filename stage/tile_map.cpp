#include "stage/tile_map.h"

#include "stage/layouts.h"

int StageCols(int stageNumber) { return stageNumber == 10 || stageNumber == 20 ? 128 : 48; }

void LoadStageMap(GameState& s) {
  if (s.stageNumber >= 1 && s.stageNumber <= kStageCount && s.mapLoaded == 0) {
    const StageLayout& layout = StoredLayout(s.stageNumber);
    const int width = StageCols(s.stageNumber);
    // Columns past the stage's width keep what an earlier, wider stage left.
    for (int row = 0; row < kMapRows; ++row)
      for (int col = 0; col < width; ++col) s.map[row][col] = layout.cells[row][col];
    s.mapLoaded = 1;
  }
  s.mapRows = kMapRows;
  s.mapCols = StageCols(s.stageNumber);
}
