// The twenty stored stage layouts (stage/layouts/stageNN.txt), constant after start-up.
#pragma once

#include "app/game_state.h"

struct StageLayout {
  int cols = 0;  // 48, or 128 for stages 10 and 20
  int cells[kMapRows][kMapStorageCols] = {};
};

// Builds the tables once at start-up (a no-op after the first call).
void SetUpStageMaps();
// Stored layout of stage 1-20.
const StageLayout& StoredLayout(int stage);
