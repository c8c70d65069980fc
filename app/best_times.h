// "save.dat": 21 little-endian IEEE-754 doubles, best time of stage i at index i.
#pragma once

#include "app/game_state.h"

void ReadBestTimes(GameState& s);
void WriteBestTimes(GameState& s);
