#include "player/player.h"

void ApplyGravity(GameState&) {}
void NudgeCorners(GameState&) {}
void StartJump(GameState&) {}
void RiseJump(GameState&) {}
void CheckCeiling(GameState&) {}
void FallAfterJump(GameState&) {}
