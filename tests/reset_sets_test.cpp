/*
 * Checks the three reset sets (retry, back to title, start from title) by building a mid-run
 * state, applying a set and comparing fields. Two shared checks say which run fields each set
 * clears and which player settings it leaves alone. The last two tests show how one set feeds the
 * next when they run in sequence.
 */
#include <gtest/gtest.h>

#include "core/game_state.h"

namespace {

// Each field is set away from its reset value, so a field a set forgets to reset shows up;
// elapsedSeconds is frameCount at 60 passes a second, 77 / 60.
GameState MidRun(int stage) {
  GameState s;
  s.menu.stageNumber = stage;
  s.menu.menuStage = 3;
  s.menu.menuRow = 1;
  s.menu.speedRunMode = 1;
  s.menu.debugOverlay = 1;
  s.player.playerX = 200;
  s.player.playerY = 120;
  s.player.scrollX = -300;
  s.move.walkSpeed = 1;
  s.move.alignDirection = 2;
  s.move.jumpHeight = 45;
  s.player.jumpPhase = 3;
  s.player.jumpApexY = 50;
  s.player.spriteIndex = 6;
  s.run.timerStarted = 1;
  s.run.frameCount = 77;
  s.run.elapsedSeconds = 77 / 60.0;
  s.visit.retryCount = 4;
  s.visit.checkpointX = 160;
  s.visit.checkpointY = 280;
  s.visit.checkpointScroll = -400;
  s.stage.mapLoaded = 1;
  s.stage.scriptStepA = 3;
  s.stage.scriptStepB = 4;
  s.stage.scriptStepC = 5;
  return s;
}

// The run fields every set clears; spriteIndex goes back to 1, not 0.
void ExpectRunFieldsReset(const GameState& s) {
  EXPECT_EQ(s.run.isDead, 0);
  EXPECT_EQ(s.run.isCleared, 0);
  EXPECT_EQ(s.player.jumpPhase, 0);
  EXPECT_EQ(s.player.jumpApexY, 0);
  EXPECT_EQ(s.stage.mapLoaded, 0);
  EXPECT_EQ(s.run.frameCount, 0);
  EXPECT_EQ(s.run.elapsedSeconds, 0.0);
  EXPECT_EQ(s.player.spriteIndex, 1);
  EXPECT_EQ(s.stage.scriptStepA, 0);
  EXPECT_EQ(s.stage.scriptStepB, 0);
  EXPECT_EQ(s.stage.scriptStepC, 0);
  EXPECT_EQ(s.run.timerStarted, 0);
}

// The settings MidRun gave, expected unchanged after any set, menuRow included.
void ExpectUntouchedSettings(const GameState& s) {
  EXPECT_EQ(s.move.walkSpeed, 1);
  EXPECT_EQ(s.move.alignDirection, 2);
  EXPECT_EQ(s.move.jumpHeight, 45);
  EXPECT_EQ(s.menu.debugOverlay, 1);
  EXPECT_EQ(s.menu.speedRunMode, 1);
  EXPECT_EQ(s.menu.menuRow, 1);
}

// After a death the retry count goes from 4 to 5 and the player is put at the checkpoint (160,
// 280, scroll -400), which itself stays.
TEST(ResetSets, RetryRestartsFromTheCheckpointAndCounts) {
  GameState s = MidRun(6);
  s.run.isDead = 1;
  ApplyRetrySet(s);
  EXPECT_EQ(s.menu.stageNumber, 6);
  EXPECT_EQ(s.visit.retryCount, 5);
  EXPECT_EQ(s.player.playerX, 160);
  EXPECT_EQ(s.player.playerY, 280);
  EXPECT_EQ(s.player.scrollX, -400);
  EXPECT_EQ(s.visit.checkpointX, 160);
  ExpectRunFieldsReset(s);
  ExpectUntouchedSettings(s);
}

// Stage 20 wraps to 1; the count stays at 4 and both player and checkpoint go back to the start
// (80, 385, scroll 0).
TEST(ResetSets, RetryAfterAClearMovesOnWithoutCountingAndWraps) {
  for (int stage : {6, 20}) {
    GameState s = MidRun(stage);
    s.run.isCleared = 1;
    ApplyRetrySet(s);
    EXPECT_EQ(s.menu.stageNumber, stage == 20 ? 1 : stage + 1);
    EXPECT_EQ(s.visit.retryCount, 4);
    EXPECT_EQ(s.player.playerX, 80);
    EXPECT_EQ(s.player.playerY, 385);
    EXPECT_EQ(s.player.scrollX, 0);
    EXPECT_EQ(s.visit.checkpointX, 80);
    EXPECT_EQ(s.visit.checkpointY, 385);
    EXPECT_EQ(s.visit.checkpointScroll, 0);
    ExpectRunFieldsReset(s);
    ExpectUntouchedSettings(s);
  }
}

// menuStage takes the stage being left (7), stageNumber 0 marks the title, and the retry count
// drops to 0.
TEST(ResetSets, BackToTitleKeepsTheStageInTheMenu) {
  GameState s = MidRun(7);
  s.stage.map[3][3] = 9;
  ApplyBackToTitleSet(s);
  EXPECT_EQ(s.menu.stageNumber, 0);
  EXPECT_EQ(s.menu.menuStage, 7);
  EXPECT_EQ(s.visit.retryCount, 0);
  EXPECT_EQ(s.player.playerX, 80);
  EXPECT_EQ(s.player.playerY, 385);
  EXPECT_EQ(s.player.scrollX, 0);
  EXPECT_EQ(s.visit.checkpointX, 80);
  EXPECT_EQ(s.visit.checkpointY, 385);
  EXPECT_EQ(s.visit.checkpointScroll, 0);
  EXPECT_EQ(s.stage.map[3][3], 9);  // the map keeps the last stage until the next load
  ExpectRunFieldsReset(s);
  ExpectUntouchedSettings(s);
}

// The retry set first moves stage 20 on to 1, so the title set then shows 1, not 20.
TEST(ResetSets, RetryThenTitleInOnePassAfterAClearShowsTheNextStage) {
  GameState s = MidRun(20);
  s.run.isCleared = 1;
  ApplyRetrySet(s);
  ApplyBackToTitleSet(s);
  EXPECT_EQ(s.menu.menuStage, 1);
  EXPECT_EQ(s.menu.stageNumber, 0);
}

// Only stageNumber and the checkpoint change; the retry count and playerX keep MidRun's values.
TEST(ResetSets, StartFromTitleResetsTheCheckpointOnly) {
  GameState s = MidRun(0);
  s.menu.menuStage = 12;
  ApplyStartFromTitleSet(s);
  EXPECT_EQ(s.menu.stageNumber, 12);
  EXPECT_EQ(s.visit.checkpointX, 80);
  EXPECT_EQ(s.visit.checkpointY, 385);
  EXPECT_EQ(s.visit.checkpointScroll, 0);
  EXPECT_EQ(s.visit.retryCount, 4);
  EXPECT_EQ(s.player.playerX, 200);
}

}  // namespace
