// Stage scripts that rewrite map cells as frameCount advances.
#pragma once

#include "app/game_state.h"

void ApplyTileCycles(GameState& s);
void AdvanceStageScripts(GameState& s);
