// Walking, scrolling, jumping, gravity and the player's sprite.
#pragma once

#include "app/game_state.h"

void ComputePlayerTile(GameState& s);
void StepRight(GameState& s);
void StepLeft(GameState& s);
void ApplyGridRules(GameState& s);
void ClampScroll(GameState& s);

void ApplyGravity(GameState& s);
void NudgeCorners(GameState& s);
void StartJump(GameState& s);
void RiseJump(GameState& s);
void CheckCeiling(GameState& s);
void FallAfterJump(GameState& s);

void DrawPlayer(const GameState& s);
