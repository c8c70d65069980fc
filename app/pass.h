// One pass of the game: everything the loop does after PresentFrame,
// PumpMessages and ClearScreen. Tests, benchmarks and tools call these.
//
// `look` is what the draw steps show the state with; without one (nullptr)
// the pass makes no draw call at all and the rule steps run unchanged, so a
// headless run stays in step with a windowed one (the web page draws only the
// last pass of a frame).
#pragma once

#include <cstdint>

#include "core/game_state.h"
#include "core/look.h"
#include "replay/recorder.h"
#include "replay/replay_format.h"

// The game's pass as the program runs it: the keyboard, then the recorder
// around the steps. What the pass did is in s.events for the caller to keep
// (GameFiles).
// `ghost`, when given, is another run's state drawn beside the player (read only).
void RunGamePass(GameState& s, vrp::RunRecorder& recorder, const Look* look, const GameState* ghost = nullptr);

// The same recorded pass from a given key state, for a replay played as the
// player's own keys. When `start` is given its start fields go into the state
// after the steps, before the recorder looks at the pass, so the run recorded
// starts where the replay's run did.
void RunGamePassWithKeys(GameState& s, vrp::RunRecorder& recorder, KeySet keys, const Look* look,
                         const vrp::Replay* start = nullptr);

// The same pass without recording: reads the keyboard, then runs every step.
void RunPass(GameState& s, const Look& look);

// The same steps from a given key set.
void RunPassWithKeys(GameState& s, KeySet keys, const Look* look);

// Everything after the keyboard update, the one list of the pass's steps: rule
// steps change the state, draw steps (only with a look) show it as it stands
// at their place in the list. It starts by clearing s.events.
void RunSteps(GameState& s, const Look* look, const GameState* ghost = nullptr);
