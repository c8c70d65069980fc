// The rules of a run on a stage: timer, text, goal, hazards, retry, title, checkpoints.
#pragma once

#include "app/game_state.h"

void DrawInterfacePictures(const GameState& s);
void ApplyRunRules(GameState& s);
