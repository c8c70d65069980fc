#include "player/player.h"

void ComputePlayerTile(GameState& s) {
  const int mapX = s.playerX - s.scrollX;
  s.tileCol = mapX / kTileSize;
  s.tileRow = s.playerY / kTileSize;
  s.subTileX = mapX % kTileSize;
  s.subTileY = s.playerY % kTileSize;
}
void StepRight(GameState&) {}
void StepLeft(GameState&) {}
void ApplyGridRules(GameState&) {}
void ClampScroll(GameState&) {}
