#pragma once

#include <cstdint>

#include "core/game_state.h"

// Reads the keyboard through the platform then updates keyHold.
void UpdateKeyHold(GameState& s);
// The counter update alone, from a given key state (scripted runs and replays).
void ApplyKeyState(GameState& s, const std::uint8_t* keys);
