#pragma once

#include "core/game_state.h"

constexpr int kJumpWindow = 15;  // a jump key starts a jump only in its first 15 held passes

// The hold counters after a pass with `keys` held: a key held counts up, any other is 0.
void ApplyKeyState(GameState& s, KeySet keys);
