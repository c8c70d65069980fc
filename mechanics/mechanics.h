// Stage scripts that rewrite map cells as frameCount advances.
#pragma once

#include "core/game_state.h"

void ApplyTileCycles(GameState& s);
void AdvanceStageScripts(GameState& s);
