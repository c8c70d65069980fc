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

bool Rising(const GameState& s) { return s.jumpPhase == 1 || s.jumpPhase == 2; }

void ApplyWalkSprite(GameState& s, int keyA, int keyB, int rising, int first, int second) {
  if (Rising(s)) {
    s.spriteIndex = rising;
  } else if (FirstWalkCell(s.keyHold[keyA]) || FirstWalkCell(s.keyHold[keyB])) {
    s.spriteIndex = first;
  } else if (SecondWalkCell(s.keyHold[keyA]) || SecondWalkCell(s.keyHold[keyB])) {
    s.spriteIndex = second;
  }
}

}  // namespace

void ApplyRightWalkSprite(GameState& s) { ApplyWalkSprite(s, key::Right, key::D, 3, 1, 7); }

void ApplyLeftWalkSprite(GameState& s) { ApplyWalkSprite(s, key::Left, key::A, 2, 0, 6); }

void ApplyJumpStartSprite(GameState& s) {
  if (s.spriteIndex == 0) s.spriteIndex = 2;
  else if (s.spriteIndex == 1) s.spriteIndex = 3;
}

void ApplyRiseEndSprite(GameState& s) {
  if (s.spriteIndex == 2) s.spriteIndex = 0;
  else if (s.spriteIndex == 3) s.spriteIndex = 1;
}

void ApplyOutSprite(GameState& s) {
  switch (s.spriteIndex) {
    case 0: case 2: case 6: s.spriteIndex = 4; break;
    case 1: case 3: case 7: s.spriteIndex = 5; break;
    default: break;
  }
}

void DrawPlayer(const GameState& s) {
  // Every rule keeps the index in 0..7; the guard only keeps a corrupted
  // record from reading past the sheet.
  if (s.spriteIndex < 0 || s.spriteIndex >= 8) return;
  DrawImage(s.playerX, s.playerY, s.Character[s.spriteIndex]);
}

void DrawGhost(const GameState& view, const GameState& ghost, int opacity) {
  if (ghost.stageNumber != view.stageNumber || ghost.stageNumber == 0) return;
  if (ghost.spriteIndex < 0 || ghost.spriteIndex >= 8) return;
  // The ghost's place in the map, seen through the player's scroll: the two
  // runs scroll on their own.
  const int x = ghost.playerX - ghost.scrollX + view.scrollX;
  if (x <= -kTileSize || x >= kScreenWidth) return;
  SetBlendMode(1, opacity);
  DrawImage(x, ghost.playerY, view.Character[ghost.spriteIndex]);
  SetBlendMode(0, 0);
}
