// Walking, scrolling, jumping, gravity and the player's sprite.
//
// Every rule of a pass tests the tile coordinates ComputePlayerTile set at the
// start of the pass, never values recomputed after a move: several odd effects
// (the left test looking at the box's own column, the one-pixel nudges undone
// by the grid rules) follow from that and are part of how the game plays.
#pragma once

#include "core/game_state.h"
#include "core/look.h"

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

void DrawPlayer(const PlayerState& player, const Look& look);
// Another run's character (a ghost) at its own place in the stage, seen
// through the view's scroll, blended at opacity / 255. Nothing when the ghost
// is on another scene than `viewMenu`'s or off screen.
void DrawGhost(const MenuState& viewMenu, const PlayerState& viewPlayer, const GameState& ghost, const Look& look,
               int opacity);
constexpr int kGhostOpacity = 112;

// The leftmost scroll of the current stage: its last column ends at the
// screen's right edge.
int MinScrollX(const GameState& s);

// Sprite changes. spriteIndex is stored, not derived: each rule maps the
// current cell to the next (even cells face left, odd face right).
void ApplyRightWalkSprite(GameState& s);
void ApplyLeftWalkSprite(GameState& s);
void ApplyJumpStartSprite(GameState& s);  // 0 -> 2, 1 -> 3
void ApplyRiseEndSprite(GameState& s);    // 2 -> 0, 3 -> 1
// For the run rules, at the moment isDead is set: left-facing cells become 4,
// right-facing ones 5.
void ApplyOutSprite(GameState& s);
