#include "player/player.h"
#include "core/cells.h"
#include "core/keyboard.h"

namespace {

constexpr int kFallStep = 5;
constexpr int kRiseStep = 5;
constexpr int kHighJump = 90;
constexpr int kLowJump = 45;
constexpr int kLowestFallStart = 435;  // past this the box is at 440, the screen's last row
constexpr int kCornerNudge = 5;

// jumpPhase values.
enum Phase { kGround = 0, kRiseFirst = 1, kRiseSecond = 2, kFallFirst = 3, kFallSecond = 4 };

bool Solid(const GameState& s, int row, int col) { return CellAt(s, row, col) == Wall; }

bool Playing(const GameState& s) { return s.run.isDead == 0 && s.run.isCleared == 0; }

bool JumpKeyFresh(const GameState& s) {
  for (Key k : kJumpKeys) {
    if (HoldOf(s, k) >= 1 && HoldOf(s, k) <= kJumpWindow) return true;
  }
  return false;
}

bool CtrlHeld(const GameState& s) { return HeldAny(s, kLowJumpKeys); }

// The phase a jump would start with now, or kGround when none can.
int JumpRule(const GameState& s) {
  const int head = s.grid.tileRow - 1;
  const int below = s.grid.tileRow + 1;
  const bool ownHeadFree = !Solid(s, head, s.grid.tileCol);
  const bool bothHeadsFree = ownHeadFree && !Solid(s, head, s.grid.tileCol + 1);
  if (s.player.jumpPhase == kGround) {
    if (bothHeadsFree && (Solid(s, below, s.grid.tileCol) || Solid(s, below, s.grid.tileCol + 1))) return kRiseFirst;
    // Flush over any non-empty cell counts as standing, even a non-solid one.
    if (ownHeadFree && s.grid.subTileX == 0 && CellAt(s, below, s.grid.tileCol) != Empty) return kRiseFirst;
  }
  if (s.player.jumpPhase == kGround || s.player.jumpPhase == kFallFirst) {
    if (bothHeadsFree) return kRiseSecond;
    if (ownHeadFree && s.grid.subTileX == 0) return kRiseSecond;
  }
  return kGround;
}

// One ceiling test: `rising` is the phase it stops, `falling` the phase it sets.
void CeilingTest(GameState& s, int rising, int falling) {
  const bool ownCeiling = Solid(s, s.grid.tileRow, s.grid.tileCol);
  // The own-column alternative ignores the phase: a block at the box's own
  // top-left ends any jump, even one not yet started, in the no-second-jump fall.
  if (!((s.player.jumpPhase == rising && Solid(s, s.grid.tileRow, s.grid.tileCol + 1)) || (ownCeiling && Playing(s)))) return;
  if (s.grid.subTileX != 0 || ownCeiling) {
    s.player.jumpPhase = falling;
    ApplyRiseEndSprite(s);
  }
}

}  // namespace

// A dead player keeps falling; a cleared one stops.
void ApplyGravity(GameState& s) {
  if (s.player.playerY > kLowestFallStart || s.player.jumpPhase != kGround || s.run.isCleared != 0) return;
  const int below = s.grid.tileRow + 1;
  const bool supported = s.grid.subTileY == 0 && (Solid(s, below, s.grid.tileCol) ||
                                             (s.grid.subTileX != 0 && Solid(s, below, s.grid.tileCol + 1)));
  if (!supported) s.player.playerY += kFallStep;
}

// A walking step and a fall decided on the same frame-start coordinates can
// leave a 5x5 corner of the box inside a block; gravity would then keep
// pulling it in, so the box is pushed flush over the free column.
void NudgeCorners(GameState& s) {
  if (s.grid.subTileY == 5) {
    if (s.grid.subTileX == 35 && Solid(s, s.grid.tileRow + 1, s.grid.tileCol)) s.player.playerX += kCornerNudge;
    else if (s.grid.subTileX == 5 && Solid(s, s.grid.tileRow + 1, s.grid.tileCol + 1)) s.player.playerX -= kCornerNudge;
  }
  if (s.player.jumpPhase != kGround || s.run.isCleared != 0 || s.grid.subTileY != 5) return;
  if (s.grid.subTileX == 39) s.player.playerX += 1;
  if (s.grid.subTileX == 1) s.player.playerX -= 1;
}

void StartJump(GameState& s) {
  if (!JumpKeyFresh(s) || !Playing(s) || s.player.playerY <= 0) return;
  s.run.timerStarted = 1;
  // The height is fixed by Ctrl in the pass the jump starts.
  s.move.jumpHeight = CtrlHeld(s) ? kLowJump : kHighJump;
  const int phase = JumpRule(s);
  if (phase == kGround) return;
  s.player.jumpApexY = s.player.playerY - s.move.jumpHeight < 0 ? 0 : s.player.playerY - s.move.jumpHeight;
  s.player.jumpPhase = phase;
  ApplyJumpStartSprite(s);
}

// A jump rises in the pass it starts; the apex pass turns the phase and the
// fall begins in that same pass.
void RiseJump(GameState& s) {
  const bool rising = s.player.jumpPhase == kRiseFirst || s.player.jumpPhase == kRiseSecond;
  if (rising && s.player.playerY > s.player.jumpApexY && Playing(s)) {
    s.player.playerY -= kRiseStep;
  } else if (s.player.jumpPhase == kRiseFirst && s.player.playerY == s.player.jumpApexY) {
    s.player.jumpPhase = kFallFirst;
    ApplyRiseEndSprite(s);
  } else if (s.player.jumpPhase == kRiseSecond && s.player.playerY == s.player.jumpApexY) {
    s.player.jumpPhase = kFallSecond;
    ApplyRiseEndSprite(s);
  }
}

// Tests the row of the box's top edge at the pass start, so a rising box
// overlaps a ceiling by 5 pixels before it is stopped. The second test sees
// the first one's result.
void CheckCeiling(GameState& s) {
  CeilingTest(s, kRiseFirst, kFallFirst);
  CeilingTest(s, kRiseSecond, kFallSecond);
}

// A first-jump fall goes on after death or clear; a second-jump fall stops.
void FallAfterJump(GameState& s) {
  if (!(s.player.jumpPhase == kFallFirst || (s.player.jumpPhase == kFallSecond && Playing(s)))) return;
  const int below = s.grid.tileRow + 1;
  if (s.player.playerY > kLowestFallStart) {
    s.player.jumpPhase = kGround;
  } else if (!Solid(s, below, s.grid.tileCol) && (!Solid(s, below, s.grid.tileCol + 1) || s.grid.subTileX == 0)) {
    s.player.playerY += kFallStep;
  } else {
    s.player.jumpPhase = kGround;  // landed; the sprite stays
  }
}
