#include "app/pass.h"

#include "core/keyboard.h"
#include "mechanics/mechanics.h"
#include "player/player.h"
#include "replay/replay_state.h"
#include "run/run_rules.h"
#include "stage/draw_map.h"
#include "stage/tile_map.h"
#include "title/title_menu.h"

void RunSteps(GameState& s, bool draw, const GameState* ghost) {
  s.events = PassEvents{};
  LoadStageMap(s);
  // Every later rule of the pass uses these frame-start tile coordinates.
  ComputePlayerTile(s);
  ApplyTileCycles(s);
  AdvanceStageScripts(s);
  if (draw) DrawMap(s);

  if (s.menu.stageNumber == 0) {
    if (draw) DrawTitlePicture(s);
    RunTitleMenu(s);
    if (draw) DrawTitleMenu(s);
    return;
  }

  if (draw) {
    if (ghost != nullptr) DrawGhost(s, *ghost, kGhostOpacity);  // in the stage, behind the panels and the player
    DrawInterfacePictures(s);
    DrawPlayer(s);  // where the previous pass left the player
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
  if (draw) DrawRunTexts(s);
  CheckGoal(s);
  if (draw) DrawClearPicture(s);
  CheckHazards(s);
  if (draw) DrawGameOverPictures(s);
  RetryOrNextStage(s);
  BackToTitle(s);
  StoreCheckpoint(s);
  if (draw) DrawCheckpointBanner(s);
  ClampScroll(s);
}

namespace {

// Everything of the recorded pass after the keyboard update.
void RecordedSteps(GameState& s, vrp::RunRecorder& recorder, bool draw, const vrp::Replay* start,
                   const GameState* ghost) {
  recorder.BeforePass(s);
  RunSteps(s, draw, ghost);
  if (start != nullptr) vrp::ApplyStart(s, *start);
  recorder.AfterPass(s);
}

}  // namespace

void RunGamePass(GameState& s, vrp::RunRecorder& recorder, bool draw, const GameState* ghost) {
  UpdateKeyHold(s);
  RecordedSteps(s, recorder, draw, nullptr, ghost);
}

void RunGamePassWithKeys(GameState& s, vrp::RunRecorder& recorder, KeySet keys, bool draw,
                         const vrp::Replay* start) {
  ApplyKeyState(s, keys);
  RecordedSteps(s, recorder, draw, start, nullptr);
}

void RunPass(GameState& s) {
  UpdateKeyHold(s);
  RunSteps(s, true);
}

void RunPassWithKeys(GameState& s, KeySet keys, bool draw) {
  ApplyKeyState(s, keys);
  RunSteps(s, draw);
}
