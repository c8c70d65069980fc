// One pass of the game's loop, as the desktop game and the page run it: the
// recorded step, its picture with the ghost beside the player, then what the
// pass did kept on disk, then the ghost moved on. Tests run the same function.
#pragma once

#include "app/game_files.h"
#include "app/ghost_race.h"
#include "core/game_state.h"
#include "core/look.h"
#include "replay/recorder.h"

struct LoopPass {
  GameFiles::Kept kept;
  bool ghostToggled = false;  // G changed whether the ghost shows: the caller keeps the choice
};

// Drawn with `look`; without one, not drawn.
LoopPass RunLoopPass(GameState& s, vrp::RunRecorder& recorder, GameFiles& files, GhostRace& ghost,
                     const Look* look);
