// The working map: stage width and stage loading.
#pragma once

#include "core/cells.h"
#include "core/game_state.h"

// Stage width in tiles: 128 for stages 10 and 20, otherwise 48 (also on the title).
int StageCols(int stageNumber);

// Copies the stage's stored layout into map when it has not been copied since
// the stage was (re)started; sets mapCols every pass.
void LoadStageMap(GameState& s);
