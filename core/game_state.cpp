#include "core/game_state.h"

void ApplyRetrySet(GameState& s) {
  const RunEntry entry = s.isCleared == 1 ? RunEntry::Next : RunEntry::Retry;
  s.events.left = s.isCleared == 1 ? RunExit::Next : RunExit::Retry;
  s.events.entered = entry;
  if (s.isCleared == 1) {
    s.mapLoaded = 0;
    s.checkpointX = kStartX;
    s.checkpointY = kStartY;
    s.checkpointScroll = 0;
    s.stageNumber = s.stageNumber == kStageCount ? 1 : s.stageNumber + 1;
  }
  if (s.isCleared == 0) s.retryCount += 1;
  s.playerX = s.checkpointX;
  s.playerY = s.checkpointY;
  s.scrollX = s.checkpointScroll;
  s.isDead = 0;
  s.isCleared = 0;
  s.jumpPhase = 0;
  s.jumpApexY = 0;
  s.mapLoaded = 0;
  s.frameCount = 0;
  s.spriteIndex = 1;
  s.scriptStepA = 0;
  s.scriptStepB = 0;
  s.scriptStepC = 0;
  s.elapsedSeconds = 0.0;
  s.timerStarted = 0;
}

void ApplyBackToTitleSet(GameState& s) {
  // After a retry in the same pass the run was already left, and no run begins.
  if (s.events.left == RunExit::None) s.events.left = RunExit::Title;
  s.events.entered = RunEntry::None;
  s.playerX = kStartX;
  s.playerY = kStartY;
  s.scrollX = 0;
  s.isDead = 0;
  s.isCleared = 0;
  s.jumpPhase = 0;
  s.jumpApexY = 0;
  s.frameCount = 0;
  s.spriteIndex = 1;
  s.elapsedSeconds = 0.0;
  s.timerStarted = 0;
  s.menuStage = s.stageNumber;
  s.mapLoaded = 0;
  s.stageNumber = 0;
  s.retryCount = 0;
  s.scriptStepA = 0;
  s.scriptStepC = 0;
  s.scriptStepB = 0;
  s.checkpointX = kStartX;
  s.checkpointY = kStartY;
  s.checkpointScroll = 0;
}

void ApplyStartFromTitleSet(GameState& s) {
  s.checkpointX = kStartX;
  s.checkpointY = kStartY;
  s.checkpointScroll = 0;
  s.stageNumber = s.menuStage;
  s.events.entered = RunEntry::Title;
}
