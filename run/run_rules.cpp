#include "run/run_rules.h"

#include <cmath>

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

// How far the box must reach into a hazard cell before it kills.
constexpr int kHazardReach = 30;
constexpr int kHazardEdge = 10;

bool Ended(const GameState& s) { return s.isDead != 0 || s.isCleared != 0; }

void DrawRunTexts(const GameState& s) {
  if (s.speedRunMode == 1) {
    // isCleared is still the value from before this pass's goal test, so the
    // time turns yellow one pass after the clear.
    DrawFormattedText(kTimeX, kTimeY, s.isCleared == 0 ? s.colourWhite : s.colourYellow,
                      "Time:%.1f", s.elapsedSeconds);
    const double best = s.BestTime[s.stageNumber];
    if (HasBestTime(best)) {
      DrawFormattedText(kBestTimeX, kBestTimeY, s.colourYellow, "BestTime:%.1f", best);
    } else {
      DrawFormattedText(kBestTimeX, kBestTimeY, s.colourYellow, "BestTime:-.-");
    }
  }
  DrawFormattedText(kRetryX, kRetryY, s.colourBlack, "リトライ回数:%d", s.retryCount);
  if (s.debugOverlay == 1) {
    DrawFormattedText(kDebugX, kDebugCellY, s.colourRed, "map配列:[%d],[%d],a:%d", s.tileRow,
                      s.tileCol, s.scrollX);
    DrawFormattedText(kDebugX, kDebugPixelY, s.colourRed, "y座標:%d,x座標:%d,x%%40:%d,y%%40:%d",
                      s.playerY, s.playerX, s.subTileX, s.subTileY);
  }
}

// The four cells the box can overlap, each with its own reach test. The
// bottom-right cell kills only at an overlap of exactly 30 pixels across.
bool TouchesHazard(const GameState& s, int hazard) {
  const int row = s.tileRow, col = s.tileCol, x = s.subTileX, y = s.subTileY;
  if (CellAt(s, row + 1, col + 1) == hazard && y >= kHazardReach && x == kHazardReach) return true;
  if (CellAt(s, row + 1, col) == hazard && y >= kHazardReach && x <= kHazardReach) return true;
  if (CellAt(s, row, col) == hazard && x <= kHazardReach && y <= kHazardEdge) return true;
  if (CellAt(s, row, col + 1) == hazard && x >= kHazardEdge && y <= kHazardEdge) return true;
  return false;
}

bool Aligned(const GameState& s) { return s.subTileX == 0 && s.subTileY == 0; }

template <std::size_t N>
bool PressedAny(const GameState& s, const int (&keys)[N]) {
  for (int k : keys)
    if (Pressed(s, k)) return true;
  return false;
}

}  // namespace

bool HasBestTime(double stored) { return std::isfinite(stored) && stored > 0.0; }

void DrawInterfacePictures(const GameState& s) {
  SetBlendMode(1, kPanelOpacity);
  if (s.speedRunMode == 1) DrawImage(0, 0, s.imgTimeUi);
  DrawImage(0, 0, s.imgRetryUi);
  SetBlendMode(0, 0);
}

void ApplyBestTimeRule(GameState& s) {
  double& best = s.BestTime[s.stageNumber];
  const double time = s.elapsedSeconds;
  // A value that is no finite positive number (a damaged file) counts as no time.
  const bool store = HasBestTime(best) ? best > time : s.speedRunMode == 1;
  if (!store) return;
  best = time;
  for (int i = 0; i < kBestTimeCount; ++i) s.Data[i] = s.BestTime[i];
  s.events.bestStage = s.stageNumber;
  s.events.bestMode = s.speedRunMode;
}

void ApplyRunRules(GameState& s, bool draw) {
  // Give up.
  if (Pressed(s, key::Esc) && !Ended(s)) {
    s.isDead = 1;
    s.retryCount += 1;
    s.events.died = true;
    ApplyOutSprite(s);
  }

  // Debug toggle.
  if (Pressed(s, key::F)) s.debugOverlay = s.debugOverlay == 0 ? 1 : 0;

  // Timer: counts from the pass of the first move and stops for good at the end of the run.
  if (!Ended(s) && s.timerStarted == 1) {
    s.frameCount += 1;
    s.elapsedSeconds = s.frameCount / static_cast<double>(kPassesPerSecond);
  }

  if (draw) DrawRunTexts(s);

  // Goal: only the top-left cell, only when the box covers it exactly.
  for (int i = 0; i < s.clearblankCount; ++i) {
    if (CellAt(s, s.tileRow, s.tileCol) == s.clearblank[i] && Aligned(s) && !Ended(s)) {
      ApplyBestTimeRule(s);
      s.isCleared = 1;
      s.events.cleared = true;
    }
  }

  if (draw && s.isCleared == 1) DrawImage(0, 0, s.imgClear);

  // Hazards. The game-over picture goes down once per remaining entry.
  for (int i = 0; i < s.enemyCount; ++i) {
    if (!Ended(s) && TouchesHazard(s, s.enemy[i])) {
      s.isDead = 1;
      s.events.died = true;
      ApplyOutSprite(s);
    }
    if (draw && s.isDead == 1) DrawImage(0, 0, s.imgGameOver);
  }

  // Retry, or the next stage after a clear.
  if (PressedAny(s, kRetryKeys)) ApplyRetrySet(s);

  // Back to the title; the rest of this pass still runs.
  if (PressedAny(s, kTitleKeys)) ApplyBackToTitleSet(s);

  // Checkpoint: compared against the stored scroll, stored with this pass's scroll.
  if (CellAt(s, s.tileRow, s.tileCol) == Checkpoint && Aligned(s) && s.speedRunMode == 0 &&
      s.checkpointX != s.tileCol * kTileSize + s.checkpointScroll) {
    s.checkpointX = s.tileCol * kTileSize + s.scrollX;
    s.checkpointY = s.tileRow * kTileSize;
    s.checkpointScroll = s.scrollX;
    if (draw) {
      DrawFormattedText(kBannerTopX, kBannerTopY, s.colourYellow, "%s", kBannerEdge);
      DrawFormattedText(kBannerMiddleX, kBannerMiddleY, s.colourRed, "%s", kBannerMiddle);
      DrawFormattedText(kBannerBottomX, kBannerBottomY, s.colourYellow, "%s", kBannerEdge);
    }
  }
}
