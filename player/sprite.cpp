#include "player/player.h"

void DrawPlayer(const GameState& s) { DrawImage(s.playerX, s.playerY, s.Character[s.spriteIndex], 1); }
