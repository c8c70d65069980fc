// The built-in font holds every character the game can print: each of its
// texts drawn through the real platform with the widest values its fields
// can hold, and not one glyph asked for is missing from the font.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <memory>

#include "app/startup.h"
#include "core/game_state.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_test_hooks.h"
#include "run/run_rules.h"
#include "tests/platform/sdl_session.h"
#include "title/title_menu.h"

namespace {

class TextFont : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl_session::UseOffscreenSoftware();
    ChangeWindowMode(1);
    ASSERT_EQ(PlatformInit(), 0);
    missingBefore_ = sdl_test::GlyphsMissing();
    s_ = std::make_unique<GameState>();
    StartUp(*s_, look_, "/nonexistent");  // the colours; no pictures needed
  }
  void TearDown() override { PlatformEnd(); }
  int Missing() const { return sdl_test::GlyphsMissing() - missingBefore_; }

  int missingBefore_ = 0;
  std::unique_ptr<GameState> s_;
  Look look_;
};

TEST_F(TextFont, TheBuiltInFontIsUsed) { EXPECT_STREQ(sdl_test::FontFile(), "built-in"); }

TEST_F(TextFont, EveryTextTheGameDrawsHasItsGlyphs) {
  GameState& s = *s_;
  // The title: every stage number in both modes.
  for (int mode : {0, 1}) {
    for (int stage = 1; stage <= 20; ++stage) {
      s.menu.menuStage = stage;
      s.menu.speedRunMode = mode;
      DrawTitleMenu(s.menu, look_);
    }
  }
  // A stage: the timer, the best time (or none), the retry count and the
  // debug lines, with values at their extremes, and the checkpoint banner.
  const double times[] = {0.0, -1e308, 1e308, INFINITY, -INFINITY, NAN};
  const int ints[] = {0, INT_MIN, INT_MAX};
  for (double time : times) {
    for (int n : ints) {
      s = GameState{};
      s.menu.stageNumber = 1;
      s.menu.speedRunMode = 1;
      s.menu.debugOverlay = 1;
      s.run.elapsedSeconds = time;
      s.saved.BestTime[1] = time;
      s.visit.retryCount = s.grid.tileRow = s.grid.tileCol = s.player.scrollX = s.player.playerX = s.player.playerY = s.grid.subTileX = s.grid.subTileY = n;
      DrawRunTexts(RunTextsOf(s), look_);
    }
  }
  s.events.checkpointStored = true;
  DrawCheckpointBanner(s.events, look_);

  EXPECT_GT(sdl_test::GlyphsRasterised(), 100);
  EXPECT_EQ(Missing(), 0);
}

TEST_F(TextFont, ACharacterOutsideTheGameIsCountedMissing) {
  // The check above can fail: a character the game never draws is not in the font.
  DrawFormattedText(0, 0, MakeColour(255, 255, 255), "%s", "ゲーム");
  EXPECT_EQ(Missing(), 3);
}

}  // namespace
