#include "app/pass.h"

#include "core/keyboard.h"
#include "mechanics/mechanics.h"
#include "player/player.h"
#include "replay/replay_state.h"
#include "run/run_rules.h"
#include "stage/draw_map.h"
#include "stage/tile_map.h"
#include "title/title_menu.h"

void RunSteps(GameState& s, const Look* look, const GameState* ghost) {
  s.events = PassEvents{};
  LoadStageMap(s);
  // Every later rule of the pass uses these frame-start tile coordinates.
  ComputePlayerTile(s);
  ApplyTileCycles(s);
  AdvanceStageScripts(s);
  if (look) DrawMap(s, *look);

  if (s.menu.stageNumber == 0) {
    if (look) DrawTitlePicture(*look);
    RunTitleMenu(s);
    if (look) DrawTitleMenu(s, *look);
    return;
  }

  if (look) {
    if (ghost != nullptr) DrawGhost(s, *ghost, *look, kGhostOpacity);  // in the stage, behind the panels and the player
    DrawInterfacePictures(s, *look);
    DrawPlayer(s, *look);  // where the previous pass left the player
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

  // The run rules, each overlay drawn right after the rule it shows.
  GiveUp(s);
  ToggleDebugOverlay(s);
  AdvanceTimer(s);
  if (look) DrawRunTexts(s, *look);
  CheckGoal(s);
  if (look) DrawClearPicture(s, *look);
  CheckHazards(s);
  if (look) DrawGameOverPictures(s, *look);
  RetryOrNextStage(s);
  BackToTitle(s);
  StoreCheckpoint(s);
  if (look) DrawCheckpointBanner(s, *look);
  ClampScroll(s);
}

namespace {

// Everything of the recorded pass after the keyboard update.
void RecordedSteps(GameState& s, vrp::RunRecorder& recorder, const Look* look, const vrp::Replay* start,
                   const GameState* ghost) {
  recorder.BeforePass(s);
  RunSteps(s, look, ghost);
  if (start != nullptr) vrp::ApplyStart(s, *start);
  recorder.AfterPass(s);
}

}  // namespace

void RunGamePass(GameState& s, vrp::RunRecorder& recorder, const Look* look, const GameState* ghost) {
  UpdateKeyHold(s);
  RecordedSteps(s, recorder, look, nullptr, ghost);
}

void RunGamePassWithKeys(GameState& s, vrp::RunRecorder& recorder, KeySet keys, const Look* look,
                         const vrp::Replay* start) {
  ApplyKeyState(s, keys);
  RecordedSteps(s, recorder, look, start, nullptr);
}

void RunPass(GameState& s, const Look& look) {
  UpdateKeyHold(s);
  RunSteps(s, &look);
}

void RunPassWithKeys(GameState& s, KeySet keys, const Look* look) {
  ApplyKeyState(s, keys);
  RunSteps(s, look);
}
