/*
 * Runs one pass of the rules and then draws it. Step takes the menu and player just after the tile
 * cycles and scripts. On the title screen (stage 0) it returns after the menu runs. Otherwise it
 * also keeps the run state after the goal test and after the hazard test. Draw reads the map from
 * the state and everything else from those copies, so later rule steps of the pass do not reach
 * those parts of the picture.
 */
#include "game/frame.h"

#include "core/keyboard.h"
#include "mechanics/mechanics.h"
#include "player/player.h"
#include "stage/draw_map.h"
#include "stage/tile_map.h"
#include "title/title_menu.h"

FrameShown Step(GameState& s, KeySet keys) {
  FrameShown shown;
  ApplyKeyState(s, keys);
  // Cleared first, so the events handed back are this pass's alone.
  s.events = PassEvents{};
  LoadStageMap(s);
  // Every later rule of the pass uses these frame-start tile coordinates.
  ComputePlayerTile(s);
  ApplyTileCycles(s);
  AdvanceStageScripts(s);
  // Taken before any movement rule, so the player is drawn where the previous pass left him.
  shown.menu = s.menu;
  shown.player = s.player;

  // Stage 0 is the title: none of the movement or run rules apply.
  if (s.menu.stageNumber == 0) {
    RunTitleMenu(s);
    shown.menuAfter = s.menu;
    shown.events = s.events;
    return shown;
  }

  StepRight(s);
  StepLeft(s);
  ApplyGravity(s);
  NudgeCorners(s);
  ApplyGridRules(s);
  StartJump(s);
  RiseJump(s);
  CheckCeiling(s);
  FallAfterJump(s);

  GiveUp(s);
  ToggleDebugOverlay(s);
  AdvanceTimer(s);
  shown.texts = RunTextsOf(s);
  CheckGoal(s);
  shown.afterGoal = s.run;
  CheckHazards(s);
  shown.afterHazards = s.run;
  RetryOrNextStage(s);
  BackToTitle(s);
  StoreCheckpoint(s);
  ClampScroll(s);
  shown.events = s.events;
  return shown;
}

void Draw(const GameState& s, const FrameShown& shown, const Look& look, const GameState* ghost) {
  // The map is the state's own, but the scene and scroll come from the pass's start.
  DrawMap(s.stage, shown.menu, shown.player.scrollX, look);
  if (shown.menu.stageNumber == 0) {
    DrawTitlePicture(look);
    DrawTitleMenu(shown.menuAfter, look);
    return;
  }
  // The ghost in the stage, behind the panels and the player.
  if (ghost != nullptr) DrawGhost(shown.menu, shown.player, *ghost, look, kGhostOpacity);
  DrawInterfacePictures(shown.menu, look);
  DrawPlayer(shown.player, look);
  // Each overlay as the rule before it left the run.
  DrawRunTexts(shown.texts, look);
  DrawClearPicture(shown.afterGoal, look);
  DrawGameOverPictures(shown.afterHazards, shown.events, look);
  DrawCheckpointBanner(shown.events, look);
}
