#include "run/run_rules.h"

#include <cmath>
#include <iterator>

#include "core/cells.h"
#include "player/player.h"

namespace {

constexpr int kPanelOpacity = 200;

constexpr int kTimeX = 10, kTimeY = 10;
constexpr int kBestTimeX = 250, kBestTimeY = 10;
constexpr int kRetryX = 10, kRetryY = 455;
constexpr int kDebugX = 10, kDebugCellY = 30, kDebugPixelY = 50;
constexpr int kBannerTopX = -3, kBannerTopY = 222;
constexpr int kBannerMiddleX = -8, kBannerMiddleY = 235;
constexpr int kBannerBottomX = -3, kBannerBottomY = 248;

// The cells that end a run: the goal, and the spikes that are on.
constexpr int kGoalCells[] = {Goal};
constexpr int kHazardCells[] = {SpikeUp, SpikeLeft, SpikeRight, SpikeDown};

// How far the box must reach into a hazard cell before it kills.
constexpr int kHazardReach = 30;
constexpr int kHazardEdge = 10;

bool Ended(const GameState& s) { return s.run.isDead != 0 || s.run.isCleared != 0; }

// The four cells the box can overlap, each with its own reach test. The
// bottom-right cell kills only at an overlap of exactly 30 pixels across.
bool TouchesHazard(const GameState& s, int hazard) {
  const int row = s.grid.tileRow, col = s.grid.tileCol, x = s.grid.subTileX, y = s.grid.subTileY;
  if (CellAt(s, row + 1, col + 1) == hazard && y >= kHazardReach && x == kHazardReach) return true;
  if (CellAt(s, row + 1, col) == hazard && y >= kHazardReach && x <= kHazardReach) return true;
  if (CellAt(s, row, col) == hazard && x <= kHazardReach && y <= kHazardEdge) return true;
  if (CellAt(s, row, col + 1) == hazard && x >= kHazardEdge && y <= kHazardEdge) return true;
  return false;
}

bool Aligned(const GameState& s) { return s.grid.subTileX == 0 && s.grid.subTileY == 0; }

}  // namespace

bool HasBestTime(double stored) { return std::isfinite(stored) && stored > 0.0; }

bool BeatsBestTime(double time, double other) {
  return HasBestTime(time) && (!HasBestTime(other) || time < other);
}

void DrawInterfacePictures(const MenuState& menu, const Look& look) {
  SetBlendMode(1, kPanelOpacity);
  if (menu.speedRunMode == 1) DrawImage(0, 0, look.imgTimeUi);
  DrawImage(0, 0, look.imgRetryUi);
  SetBlendMode(0, 0);
}

void ApplyBestTimeRule(GameState& s) {
  double& best = s.saved.BestTime[s.menu.stageNumber];
  const double time = s.run.elapsedSeconds;
  // A value that is no finite positive number (a damaged file) counts as no time.
  const bool store = HasBestTime(best) ? best > time : s.menu.speedRunMode == 1;
  if (!store) return;
  best = time;
  s.events.bestStage = s.menu.stageNumber;
  s.events.bestMode = s.menu.speedRunMode;
}

void GiveUp(GameState& s) {
  if (!PressedAny(s, kGiveUpKeys) || Ended(s)) return;
  s.run.isDead = 1;
  s.visit.retryCount += 1;
  s.events.died = true;
  ApplyOutSprite(s);
}

void ToggleDebugOverlay(GameState& s) {
  if (PressedAny(s, kDebugKeys)) s.menu.debugOverlay = s.menu.debugOverlay == 0 ? 1 : 0;
}

void AdvanceTimer(GameState& s) {
  // Stops for good at the end of the run.
  if (Ended(s) || s.run.timerStarted != 1) return;
  s.run.frameCount += 1;
  s.run.elapsedSeconds = s.run.frameCount / static_cast<double>(kPassesPerSecond);
}

RunTexts RunTextsOf(const GameState& s) {
  RunTexts t;
  t.speedRunMode = s.menu.speedRunMode;
  t.isCleared = s.run.isCleared;
  t.elapsedSeconds = s.run.elapsedSeconds;
  t.bestTime = s.saved.BestTime[s.menu.stageNumber];
  t.retryCount = s.visit.retryCount;
  t.debugOverlay = s.menu.debugOverlay;
  t.grid = s.grid;
  t.playerX = s.player.playerX;
  t.playerY = s.player.playerY;
  t.scrollX = s.player.scrollX;
  return t;
}

void DrawRunTexts(const RunTexts& t, const Look& look) {
  if (t.speedRunMode == 1) {
    // isCleared is still the value from before this pass's goal test, so the
    // time turns yellow one pass after the clear.
    DrawFormattedText(kTimeX, kTimeY, t.isCleared == 0 ? look.colourWhite : look.colourYellow,
                      "Time:%.1f", t.elapsedSeconds);
    if (HasBestTime(t.bestTime)) {
      DrawFormattedText(kBestTimeX, kBestTimeY, look.colourYellow, "BestTime:%.1f", t.bestTime);
    } else {
      DrawFormattedText(kBestTimeX, kBestTimeY, look.colourYellow, "BestTime:-.-");
    }
  }
  DrawFormattedText(kRetryX, kRetryY, look.colourBlack, "リトライ回数:%d", t.retryCount);
  if (t.debugOverlay == 1) {
    DrawFormattedText(kDebugX, kDebugCellY, look.colourRed, "map配列:[%d],[%d],a:%d", t.grid.tileRow,
                      t.grid.tileCol, t.scrollX);
    DrawFormattedText(kDebugX, kDebugPixelY, look.colourRed, "y座標:%d,x座標:%d,x%%40:%d,y%%40:%d",
                      t.playerY, t.playerX, t.grid.subTileX, t.grid.subTileY);
  }
}

void CheckGoal(GameState& s) {
  // Only the top-left cell, only when the box covers it exactly.
  for (int goal : kGoalCells) {
    if (CellAt(s, s.grid.tileRow, s.grid.tileCol) == goal && Aligned(s) && !Ended(s)) {
      ApplyBestTimeRule(s);
      s.run.isCleared = 1;
      s.events.cleared = true;
    }
  }
}

void DrawClearPicture(const RunState& run, const Look& look) {
  if (run.isCleared == 1) DrawImage(0, 0, look.imgClear);
}

void CheckHazards(GameState& s) {
  for (int i = 0; i < static_cast<int>(std::size(kHazardCells)); ++i) {
    if (!Ended(s) && TouchesHazard(s, kHazardCells[i])) {
      s.run.isDead = 1;
      s.events.died = true;
      s.events.deathEntry = i;
      ApplyOutSprite(s);
    }
  }
}

void DrawGameOverPictures(const RunState& run, const PassEvents& events, const Look& look) {
  if (run.isDead != 1) return;
  // Once per hazard entry tested while dead: from the entry that killed in
  // this pass, or every entry when the run had already ended.
  for (int i = events.deathEntry < 0 ? 0 : events.deathEntry; i < static_cast<int>(std::size(kHazardCells)); ++i)
    DrawImage(0, 0, look.imgGameOver);
}

void RetryOrNextStage(GameState& s) {
  if (PressedAny(s, kRetryKeys)) ApplyRetrySet(s);
}

void BackToTitle(GameState& s) {
  if (PressedAny(s, kTitleKeys)) ApplyBackToTitleSet(s);
}

void StoreCheckpoint(GameState& s) {
  // Compared against the stored scroll, stored with this pass's scroll.
  if (CellAt(s, s.grid.tileRow, s.grid.tileCol) != Checkpoint || !Aligned(s) || s.menu.speedRunMode != 0 ||
      s.visit.checkpointX == s.grid.tileCol * kTileSize + s.visit.checkpointScroll)
    return;
  s.visit.checkpointX = s.grid.tileCol * kTileSize + s.player.scrollX;
  s.visit.checkpointY = s.grid.tileRow * kTileSize;
  s.visit.checkpointScroll = s.player.scrollX;
  s.events.checkpointStored = true;
}

void DrawCheckpointBanner(const PassEvents& events, const Look& look) {
  if (!events.checkpointStored) return;
  DrawFormattedText(kBannerTopX, kBannerTopY, look.colourYellow, "%s", kBannerEdge);
  DrawFormattedText(kBannerMiddleX, kBannerMiddleY, look.colourRed, "%s", kBannerMiddle);
  DrawFormattedText(kBannerBottomX, kBannerBottomY, look.colourYellow, "%s", kBannerEdge);
}
