#include "core/game_state.h"

namespace {

// A new run of the stage: the map is loaded again by the next pass and its
// scripts start over. The cells stay: columns past a narrower stage's width
// keep what a wider one left.
void RestartStage(StageState& stage) {
  stage.mapLoaded = 0;
  stage.scriptStepA = 0;
  stage.scriptStepB = 0;
  stage.scriptStepC = 0;
}

}  // namespace

void ApplyRetrySet(GameState& s) {
  const bool cleared = s.run.isCleared == 1;
  s.events.left = cleared ? RunExit::Next : RunExit::Retry;
  s.events.entered = cleared ? RunEntry::Next : RunEntry::Retry;
  if (cleared) {
    s.visit.checkpointX = kStartX;
    s.visit.checkpointY = kStartY;
    s.visit.checkpointScroll = 0;
    s.menu.stageNumber = s.menu.stageNumber == kStageCount ? 1 : s.menu.stageNumber + 1;
  } else {
    s.visit.retryCount += 1;
  }
  s.player = PlayerState{};
  s.player.playerX = s.visit.checkpointX;
  s.player.playerY = s.visit.checkpointY;
  s.player.scrollX = s.visit.checkpointScroll;
  s.run = RunState{};
  RestartStage(s.stage);
}

void ApplyBackToTitleSet(GameState& s) {
  // After a retry in the same pass the run was already left, and no run begins.
  if (s.events.left == RunExit::None) s.events.left = RunExit::Title;
  s.events.entered = RunEntry::None;
  s.player = PlayerState{};
  s.run = RunState{};
  s.visit = VisitState{};
  RestartStage(s.stage);
  s.menu.menuStage = s.menu.stageNumber;
  s.menu.stageNumber = 0;
}

void ApplyStartFromTitleSet(GameState& s) {
  s.visit.checkpointX = kStartX;
  s.visit.checkpointY = kStartY;
  s.visit.checkpointScroll = 0;
  s.menu.stageNumber = s.menu.menuStage;
  s.events.entered = RunEntry::Title;
}
