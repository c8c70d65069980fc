#include <gtest/gtest.h>

#include "core/game_state.h"

namespace {

GameState MidRun(int stage) {
  GameState s;
  s.stageNumber = stage;
  s.menuStage = 3;
  s.menuRow = 1;
  s.speedRunMode = 1;
  s.debugOverlay = 1;
  s.playerX = 200;
  s.playerY = 120;
  s.scrollX = -300;
  s.walkSpeed = 1;
  s.alignDirection = 2;
  s.jumpHeight = 45;
  s.jumpPhase = 3;
  s.jumpApexY = 50;
  s.spriteIndex = 6;
  s.timerStarted = 1;
  s.frameCount = 77;
  s.elapsedSeconds = 77 / 60.0;
  s.retryCount = 4;
  s.checkpointX = 160;
  s.checkpointY = 280;
  s.checkpointScroll = -400;
  s.mapLoaded = 1;
  s.scriptStepA = 3;
  s.scriptStepB = 4;
  s.scriptStepC = 5;
  return s;
}

void ExpectRunFieldsReset(const GameState& s) {
  EXPECT_EQ(s.isDead, 0);
  EXPECT_EQ(s.isCleared, 0);
  EXPECT_EQ(s.jumpPhase, 0);
  EXPECT_EQ(s.jumpApexY, 0);
  EXPECT_EQ(s.mapLoaded, 0);
  EXPECT_EQ(s.frameCount, 0);
  EXPECT_EQ(s.elapsedSeconds, 0.0);
  EXPECT_EQ(s.spriteIndex, 1);
  EXPECT_EQ(s.scriptStepA, 0);
  EXPECT_EQ(s.scriptStepB, 0);
  EXPECT_EQ(s.scriptStepC, 0);
  EXPECT_EQ(s.timerStarted, 0);
}

void ExpectUntouchedSettings(const GameState& s) {
  EXPECT_EQ(s.walkSpeed, 1);
  EXPECT_EQ(s.alignDirection, 2);
  EXPECT_EQ(s.jumpHeight, 45);
  EXPECT_EQ(s.debugOverlay, 1);
  EXPECT_EQ(s.speedRunMode, 1);
  EXPECT_EQ(s.menuRow, 1);
}

TEST(ResetSets, RetryRestartsFromTheCheckpointAndCounts) {
  GameState s = MidRun(6);
  s.isDead = 1;
  ApplyRetrySet(s);
  EXPECT_EQ(s.stageNumber, 6);
  EXPECT_EQ(s.retryCount, 5);
  EXPECT_EQ(s.playerX, 160);
  EXPECT_EQ(s.playerY, 280);
  EXPECT_EQ(s.scrollX, -400);
  EXPECT_EQ(s.checkpointX, 160);
  ExpectRunFieldsReset(s);
  ExpectUntouchedSettings(s);
}

TEST(ResetSets, RetryAfterAClearMovesOnWithoutCountingAndWraps) {
  for (int stage : {6, 20}) {
    GameState s = MidRun(stage);
    s.isCleared = 1;
    ApplyRetrySet(s);
    EXPECT_EQ(s.stageNumber, stage == 20 ? 1 : stage + 1);
    EXPECT_EQ(s.retryCount, 4);
    EXPECT_EQ(s.playerX, 80);
    EXPECT_EQ(s.playerY, 385);
    EXPECT_EQ(s.scrollX, 0);
    EXPECT_EQ(s.checkpointX, 80);
    EXPECT_EQ(s.checkpointY, 385);
    EXPECT_EQ(s.checkpointScroll, 0);
    ExpectRunFieldsReset(s);
    ExpectUntouchedSettings(s);
  }
}

TEST(ResetSets, BackToTitleKeepsTheStageInTheMenu) {
  GameState s = MidRun(7);
  s.map[3][3] = 9;
  ApplyBackToTitleSet(s);
  EXPECT_EQ(s.stageNumber, 0);
  EXPECT_EQ(s.menuStage, 7);
  EXPECT_EQ(s.retryCount, 0);
  EXPECT_EQ(s.playerX, 80);
  EXPECT_EQ(s.playerY, 385);
  EXPECT_EQ(s.scrollX, 0);
  EXPECT_EQ(s.checkpointX, 80);
  EXPECT_EQ(s.checkpointY, 385);
  EXPECT_EQ(s.checkpointScroll, 0);
  EXPECT_EQ(s.map[3][3], 9);  // the map keeps the last stage until the next load
  ExpectRunFieldsReset(s);
  ExpectUntouchedSettings(s);
}

TEST(ResetSets, RetryThenTitleInOnePassAfterAClearShowsTheNextStage) {
  GameState s = MidRun(20);
  s.isCleared = 1;
  ApplyRetrySet(s);
  ApplyBackToTitleSet(s);
  EXPECT_EQ(s.menuStage, 1);
  EXPECT_EQ(s.stageNumber, 0);
}

TEST(ResetSets, StartFromTitleResetsTheCheckpointOnly) {
  GameState s = MidRun(0);
  s.menuStage = 12;
  ApplyStartFromTitleSet(s);
  EXPECT_EQ(s.stageNumber, 12);
  EXPECT_EQ(s.checkpointX, 80);
  EXPECT_EQ(s.checkpointY, 385);
  EXPECT_EQ(s.checkpointScroll, 0);
  EXPECT_EQ(s.retryCount, 4);
  EXPECT_EQ(s.playerX, 200);
}

}  // namespace
