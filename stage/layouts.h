// The twenty stored stage layouts (stage/layouts/stageNN.txt), constant data.
#pragma once

#include "core/game_state.h"

struct StageLayout {
  int cols = 0;  // 48, or 128 for stages 10 and 20
  int cells[kMapRows][kMapStorageCols] = {};
};

// Stored layout of stage 1-20; any other number gives an empty 0-column layout.
const StageLayout& StoredLayout(int stage);
