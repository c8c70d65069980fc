// One pass of the game: everything the loop does after PresentFrame,
// PumpMessages and ClearScreen. Tests, benchmarks and tools call these.
#pragma once

#include <cstdint>

#include "core/game_state.h"

// The game's pass: reads the keyboard through the platform, then runs every step.
void RunPass(GameState& s);

// The same steps from a given key state (256 entries, non-zero = held). With
// draw false the pure drawing steps are skipped; the rules run unchanged, so a
// headless run stays in step with a windowed one.
void RunPassWithKeys(GameState& s, const std::uint8_t* keys, bool draw);

// Everything after the keyboard update.
void RunSteps(GameState& s, bool draw);
