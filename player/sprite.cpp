#include "player/player.h"

namespace {

// Walking cells alternate every 10 held passes: counts 1-10 of each 20 pick
// the first walking cell, 11-19 the second; a count of 0 mod 20 picks nothing.
constexpr int kWalkCycle = 20;
constexpr int kWalkHalf = 10;

// first: a count in 1..10; second: a count above 10 (mod the cycle).
bool FirstWalkCell(int hold) {
  const int h = hold % kWalkCycle;
  return h >= 1 && h <= kWalkHalf;
}
bool SecondWalkCell(int hold) { return hold % kWalkCycle > kWalkHalf; }

bool Rising(const GameState& s) { return s.player.jumpPhase == 1 || s.player.jumpPhase == 2; }

bool AnyHold(const GameState& s, KeySet keys, bool (*test)(int)) {
  for (Key k : keys)
    if (test(HoldOf(s, k))) return true;
  return false;
}

void ApplyWalkSprite(GameState& s, KeySet keys, int rising, int first, int second) {
  if (Rising(s)) {
    s.player.spriteIndex = rising;
  } else if (AnyHold(s, keys, FirstWalkCell)) {
    s.player.spriteIndex = first;
  } else if (AnyHold(s, keys, SecondWalkCell)) {
    s.player.spriteIndex = second;
  }
}

}  // namespace

void ApplyRightWalkSprite(GameState& s) { ApplyWalkSprite(s, kWalkRightKeys, 3, 1, 7); }

void ApplyLeftWalkSprite(GameState& s) { ApplyWalkSprite(s, kWalkLeftKeys, 2, 0, 6); }

void ApplyJumpStartSprite(GameState& s) {
  if (s.player.spriteIndex == 0) s.player.spriteIndex = 2;
  else if (s.player.spriteIndex == 1) s.player.spriteIndex = 3;
}

void ApplyRiseEndSprite(GameState& s) {
  if (s.player.spriteIndex == 2) s.player.spriteIndex = 0;
  else if (s.player.spriteIndex == 3) s.player.spriteIndex = 1;
}

void ApplyOutSprite(GameState& s) {
  switch (s.player.spriteIndex) {
    case 0: case 2: case 6: s.player.spriteIndex = 4; break;
    case 1: case 3: case 7: s.player.spriteIndex = 5; break;
    default: break;
  }
}

void DrawPlayer(const PlayerState& player, const Look& look) {
  // Every rule keeps the index in 0..7; the guard only keeps a corrupted
  // record from reading past the sheet.
  if (player.spriteIndex < 0 || player.spriteIndex >= 8) return;
  DrawImage(player.playerX, player.playerY, look.Character[player.spriteIndex]);
}

void DrawGhost(const MenuState& viewMenu, const PlayerState& viewPlayer, const GameState& ghost, const Look& look,
               int opacity) {
  if (ghost.menu.stageNumber != viewMenu.stageNumber || ghost.menu.stageNumber == 0) return;
  if (ghost.player.spriteIndex < 0 || ghost.player.spriteIndex >= 8) return;
  // The ghost's place in the map, seen through the player's scroll: the two
  // runs scroll on their own.
  const int x = ghost.player.playerX - ghost.player.scrollX + viewPlayer.scrollX;
  if (x <= -kTileSize || x >= kScreenWidth) return;
  SetBlendMode(1, opacity);
  DrawImage(x, ghost.player.playerY, look.Character[ghost.player.spriteIndex]);
  SetBlendMode(0, 0);
}
