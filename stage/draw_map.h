#pragma once

#include "core/game_state.h"
#include "core/look.h"

// Background of the stage's group, then every cell of the stage, shifted by
// scrollX; `menu` gives the stage and the mode the cells are shown for.
void DrawMap(const StageState& stage, const MenuState& menu, int scrollX, const Look& look);
inline void DrawMap(const GameState& s, const Look& look) { DrawMap(s.stage, s.menu, s.player.scrollX, look); }
