#pragma once

#include "core/game_state.h"

// Start-up after the window exists: initial values, pictures, colours, best
// times, stage layouts. Reports a missing picture folder once on stderr.
void StartUp(GameState& s);
