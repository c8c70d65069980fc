#pragma once

#include "core/game_state.h"

constexpr int kJumpWindow = 15;  // a jump key starts a jump only in its first 15 held passes

// Reads the keys through the platform, then updates keyHold.
void UpdateKeyHold(GameState& s);
// The counter update alone, from a given key set (scripted runs and replays).
void ApplyKeyState(GameState& s, KeySet keys);
