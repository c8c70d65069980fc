// What a replay reads from and writes to the game's state: the state hash, the
// outcome, and the start of a run (taken by the game's recorder, put back by
// the checker after the title menu's passes).
#pragma once

#include <cstdint>

#include "core/game_state.h"
#include "replay/replay_format.h"

namespace vrp {

// FNV-1a (64 bits) over a fixed list of fields, each as 4 little-endian bytes:
// scene, player, run and script fields, then every cell of the 12 x 128 map.
std::uint64_t StateHash(const GameState& s);

Outcome OutcomeOf(const GameState& s);

// The start of the run that the next pass begins, from the state after the
// pass that entered it.
Start CaptureStart(const GameState& s, RunEntry entry);

// Puts a replay's start into the state the title menu's passes left. With the
// default start it changes nothing.
void ApplyStart(GameState& s, const Replay& replay);

}  // namespace vrp
