#pragma once

#include "core/game_state.h"
#include "core/look.h"

// Background of the stage's group, then every cell of the stage, shifted by scrollX.
void DrawMap(const GameState& s, const Look& look);
