#include "player/player.h"
#include "core/cells.h"

namespace {

constexpr int kWalkSpeed = 5;
constexpr int kSlowSpeed = 1;
constexpr int kGrid = 5;  // full-speed steps and every vertical move keep positions on it

enum Drift { kNoDrift = 0, kDriftRight = 1, kDriftLeft = 2 };

bool Solid(const GameState& s, int row, int col) { return CellAt(s, row, col) == Wall; }

bool RightHeld(const GameState& s) { return HeldAny(s, kWalkRightKeys); }
bool LeftHeld(const GameState& s) { return HeldAny(s, kWalkLeftKeys); }
bool ShiftHeld(const GameState& s) { return HeldAny(s, kSlowKeys); }

// Only the column ahead of the box is tested.
bool WayRightFree(const GameState& s) {
  const int ahead = s.grid.tileCol + 1;
  return !Solid(s, s.grid.tileRow, ahead) && (s.grid.subTileY == 0 || !Solid(s, s.grid.tileRow + 1, ahead));
}

// The column behind counts only when the box is flush with its own column;
// the box's own column is always tested.
bool WayLeftFree(const GameState& s) {
  const int behind = s.grid.tileCol - 1;
  const bool behindFree =
      s.grid.subTileX != 0 ||
      (!Solid(s, s.grid.tileRow, behind) && (s.grid.subTileY == 0 || !Solid(s, s.grid.tileRow + 1, behind)));
  const bool ownFree =
      !Solid(s, s.grid.tileRow, s.grid.tileCol) && (s.grid.subTileY == 0 || !Solid(s, s.grid.tileRow + 1, s.grid.tileCol));
  return behindFree && ownFree;
}

// The player crosses the screen up to the scroll line, then the map moves
// under it until the map's right end is on screen.
void MoveRight(GameState& s) {
  if (!WayRightFree(s)) return;
  if (s.player.playerX >= kScrollLine && s.player.scrollX != MinScrollX(s)) s.player.scrollX -= s.move.walkSpeed;
  else s.player.playerX += s.move.walkSpeed;
}

void MoveLeft(GameState& s) {
  if (!WayLeftFree(s)) return;
  if (s.player.playerX < kScrollLine && s.player.scrollX != 0) s.player.scrollX += s.move.walkSpeed;
  else s.player.playerX -= s.move.walkSpeed;
}

bool Walking(const GameState& s) { return s.run.isDead == 0 && s.run.isCleared == 0 && s.move.alignDirection == kNoDrift; }

}  // namespace

int MinScrollX(const GameState& s) { return kScreenWidth - kTileSize * s.stage.mapCols; }

void ComputePlayerTile(GameState& s) {
  // Truncating division: a map x left of column 0 still gives column 0.
  const int mapX = s.player.playerX - s.player.scrollX;
  s.grid.tileCol = mapX / kTileSize;
  s.grid.tileRow = s.player.playerY / kTileSize;
  s.grid.subTileX = mapX % kTileSize;
  s.grid.subTileY = s.player.playerY % kTileSize;
}

void StepRight(GameState& s) {
  if (RightHeld(s) && Walking(s)) {
    s.run.timerStarted = 1;
    s.move.walkSpeed = kWalkSpeed;
    if (ShiftHeld(s)) {
      s.move.walkSpeed = kSlowSpeed;
      s.move.alignDirection = kDriftRight;
    }
    MoveRight(s);
    ApplyRightWalkSprite(s);
  } else if (s.move.alignDirection == kDriftRight) {
    // The drift ignores keys, death and clear; it ends only in a pass that
    // starts on the grid.
    if (s.grid.subTileX % kGrid == 0) {
      s.move.alignDirection = kNoDrift;
      return;
    }
    MoveRight(s);
  }
}

// Runs after StepRight: a slow step right sets alignDirection first, so with
// both arrows and Shift only the right step happens.
void StepLeft(GameState& s) {
  if (LeftHeld(s) && Walking(s)) {
    s.run.timerStarted = 1;
    s.move.walkSpeed = kWalkSpeed;
    if (ShiftHeld(s)) {
      s.move.walkSpeed = kSlowSpeed;
      s.move.alignDirection = kDriftLeft;
    }
    MoveLeft(s);
    ApplyLeftWalkSprite(s);
  } else if (s.move.alignDirection == kDriftLeft) {
    if (s.grid.subTileX % kGrid == 0) {
      s.move.alignDirection = kNoDrift;
      return;
    }
    MoveLeft(s);
    // Unlike the right drift, the left drift keeps choosing walking cells.
    ApplyLeftWalkSprite(s);
  }
}

// With no drift pending, a box 4 past the grid steps back to 3 and a box 1
// past steps on to 2; this also undoes the one-pixel corner nudges of the
// same pass.
void ApplyGridRules(GameState& s) {
  if (s.run.isCleared != 0 || s.move.alignDirection != kNoDrift) return;
  const int off = s.grid.subTileX % kGrid;
  if (off == 4) s.player.playerX -= 1;
  else if (off == 1) s.player.playerX += 1;
}

// A scroll step that began off the grid can overshoot an end by up to 4.
void ClampScroll(GameState& s) {
  const int minScroll = MinScrollX(s);
  if (s.player.scrollX > 0) s.player.scrollX = 0;
  else if (s.player.scrollX < minScroll) s.player.scrollX = minScroll;
}
