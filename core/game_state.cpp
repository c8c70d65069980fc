#include "core/game_state.h"

void ApplyRetrySet(GameState& s) {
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
}
