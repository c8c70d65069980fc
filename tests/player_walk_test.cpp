#include <gtest/gtest.h>

#include "player/player.h"
#include "tests/player_fixture.h"

namespace {

using namespace player_test;

struct Frame {
  int frame;  // 1-based pass number of the script
  int playerX;
  int scrollX;
};

// Runs `last` passes with `keys` held and checks the listed frames.
void ExpectWalk(GameState& s, KeySet keys, const std::vector<Frame>& table) {
  int done = 0;
  for (const Frame& f : table) {
    while (done < f.frame) {
      PassWith(s, keys);
      ++done;
    }
    EXPECT_EQ(s.player.playerX, f.playerX) << "frame " << f.frame;
    EXPECT_EQ(s.player.scrollX, f.scrollX) << "frame " << f.frame;
  }
}

TEST(Walk, CrossesTheScreenFor48FramesThenScrolls) {
  auto s = OnFloor(80);
  ExpectWalk(*s, {Key::Right},
             {{1, 85, 0}, {47, 315, 0}, {48, 320, 0}, {49, 320, -5}, {50, 320, -10}, {100, 320, -260}});
  EXPECT_EQ(s->run.timerStarted, 1);
  EXPECT_EQ(s->player.playerY, 400);
}

TEST(Walk, DKeyWalksLikeRightArrow) {
  auto s = OnFloor(80);
  ExpectWalk(*s, {Key::D}, {{48, 320, 0}, {49, 320, -5}});
}

TEST(Walk, ScrollsToTheMapsEndThenWalksOnToTheRightWall) {
  auto s = OnFloor(80);
  for (int r = 0; r < 11; ++r) s->stage.map[r][47] = Wall;
  // 48 frames to the scroll line, 256 of scrolling to -1280, 48 more to the
  // wall's column 47 (map x 1840 = screen 560).
  ExpectWalk(*s, {Key::Right},
             {{303, 320, -1275}, {304, 320, -1280}, {305, 325, -1280}, {352, 560, -1280}, {360, 560, -1280}});
}

TEST(Walk, WideStageScrollsToItsOwnEnd) {
  // Stage 10 is 128 columns wide. Its scripts rewrite cells once the walk
  // starts the timer, but none near the player within these three passes.
  auto s = StageWithMap({}, 320, 400, -4470, 10);
  for (int c = 0; c < 128; ++c) s->stage.map[11][c] = Wall;
  EXPECT_EQ(MinScrollX(*s), -4480);
  ExpectWalk(*s, {Key::Right}, {{1, 320, -4475}, {2, 320, -4480}, {3, 325, -4480}});
}

TEST(Walk, TurningLeftAtTheScrollLineStepsToThe315ThenScrolls) {
  auto s = OnFloor(320, -100);
  ExpectWalk(*s, {Key::Left}, {{1, 315, -100}, {2, 315, -95}, {20, 315, -5}, {21, 315, 0}, {22, 310, 0}});
}

TEST(Walk, LeftWithTheMapAtItsLeftEndMovesThePlayer) {
  auto s = OnFloor(200);
  ExpectWalk(*s, {Key::A}, {{1, 195, 0}, {10, 150, 0}});
}

TEST(Walk, BothArrowsKeepTheMapXAndFaceLeft) {
  struct Case {
    int playerX, scrollX;
  } cases[] = {{200, 0}, {320, -100}, {315, -100}, {500, -1280}};
  for (const Case& c : cases) {
    auto s = OnFloor(c.playerX, c.scrollX);
    const int mapX = MapX(*s);
    for (int i = 0; i < 7; ++i) {
      Pass(*s, {Key::Right, Key::Left});
      EXPECT_EQ(MapX(*s), mapX) << c.playerX << " frame " << i + 1;
    }
    EXPECT_EQ(s->player.spriteIndex, 0) << c.playerX;
  }
}

TEST(Walk, WallsBlockFromTheFrameStartCells) {
  // Wall at column 4 of row 10; the player stands on row 11.
  struct Case {
    int mapX;
    KeySet keys;
    int expectedMapX;
  } cases[] = {
      {120, {Key::Right}, 120},  // flush in column 3: column 4 ahead is a wall
      {115, {Key::Right}, 120},  // column 3 ahead is free: the step ends flush against the wall
      {200, {Key::Left}, 200},   // flush in column 5: column 4 behind is a wall
      {205, {Key::Left}, 200},   // off the column edge only the own column 5 is tested
      {160, {Key::Left}, 160},   // box over the wall's own column: the own-column test blocks
  };
  for (const Case& c : cases) {
    auto s = OnFloor(c.mapX);
    s->stage.map[10][4] = Wall;
    PassWith(*s, c.keys);
    EXPECT_EQ(MapX(*s), c.expectedMapX) << c.mapX;
    EXPECT_EQ(s->run.timerStarted, 1) << c.mapX;
  }
}

TEST(Walk, LowerWallBlocksOnlyWhileTheBoxStraddlesTwoRows) {
  // Box in the air at y 365 (rows 9 and 10); wall at (10, 4), beside the lower half.
  auto s = StageWithMap({}, 120, 365);
  s->stage.map[10][4] = Wall;
  s->player.jumpPhase = 3;  // in the air, falling after a jump
  Pass(*s, {Key::Right});
  EXPECT_EQ(MapX(*s), 120);
  auto t = StageWithMap({}, 120, 360);
  t->stage.map[10][4] = Wall;
  t->player.jumpPhase = 3;
  Pass(*t, {Key::Right});
  EXPECT_EQ(MapX(*t), 125);  // flush with row 9: only row 9 is tested
}

TEST(Walk, ClampScrollTakesBackAnOvershootAndTheGridRuleNudgesOnce) {
  // A scroll step begun off the grid overshoots the end by 4; the clamp
  // leaves the box at map x 1 mod 5, which moves once to 2 mod 5 and stays.
  auto s = OnFloor(321, -1279);
  ExpectWalk(*s, {Key::Right}, {{1, 321, -1280}});
  ExpectWalk(*s, {}, {{1, 322, -1280}, {2, 322, -1280}, {5, 322, -1280}});
  auto t = OnFloor(317, -3);
  ExpectWalk(*t, {Key::Left}, {{1, 317, 0}});
}

TEST(Walk, GridRulesMoveOffGridBoxesOneStep) {
  struct Case {
    int mapX, after;
  } cases[] = {{81, 82}, {84, 83}, {82, 82}, {83, 83}, {85, 85}, {119, 118}};
  for (const Case& c : cases) {
    auto s = OnFloor(c.mapX);
    Passes(*s, 3);
    EXPECT_EQ(MapX(*s), c.after) << c.mapX;
  }
}

TEST(Walk, DeadOrClearedPlayersIgnoreTheWalkingKeys) {
  for (int field = 0; field < 2; ++field) {
    auto s = OnFloor(200);
    (field == 0 ? s->run.isDead : s->run.isCleared) = 1;
    s->player.spriteIndex = field == 0 ? 5 : 1;
    const int sprite = s->player.spriteIndex;
    Passes(*s, 5, {Key::Right, Key::A});
    EXPECT_EQ(MapX(*s), 200) << field;
    EXPECT_EQ(s->player.spriteIndex, sprite) << field;
    EXPECT_EQ(s->run.timerStarted, 0) << field;
  }
}

// Slow steps: frame-by-frame map x and pending drift.
struct SlowFrame {
  KeySet keys;
  int mapX;
  int alignDirection;
};

void ExpectSlow(GameState& s, const std::vector<SlowFrame>& frames) {
  int n = 0;
  for (const SlowFrame& f : frames) {
    ++n;
    PassWith(s, f.keys);
    EXPECT_EQ(MapX(s), f.mapX) << "frame " << n;
    EXPECT_EQ(s.move.alignDirection, f.alignDirection) << "frame " << n;
  }
}

const KeySet kShiftRight = {Key::LShift, Key::Right};

TEST(SlowStep, FivePixelsInFiveFramesThenOneStill) {
  auto s = OnFloor(80);
  ExpectSlow(*s, {{kShiftRight, 81, 1}, {kShiftRight, 82, 1}, {kShiftRight, 83, 1}, {kShiftRight, 84, 1},
                  {kShiftRight, 85, 1}, {kShiftRight, 85, 0}, {kShiftRight, 86, 1}});
  EXPECT_EQ(s->move.walkSpeed, 1);
}

TEST(SlowStep, DriftGoesOnAfterTheKeysAreReleased) {
  auto s = OnFloor(80);
  ExpectSlow(*s, {{kShiftRight, 81, 1}, {{}, 82, 1}, {{}, 83, 1}, {{}, 84, 1}, {{}, 85, 1}, {{}, 85, 0}, {{}, 85, 0}});
  // Leftwards with the right Shift, and through the scroll: the drift uses the camera rule too.
  auto t = OnFloor(300, -100);
  const KeySet shiftLeft = {Key::RShift, Key::Left};
  ExpectSlow(*t, {{shiftLeft, 399, 2}, {{}, 398, 2}, {{}, 397, 2}, {{}, 396, 2}, {{}, 395, 2}, {{}, 395, 0}});
  EXPECT_EQ(t->player.playerX, 300);
  EXPECT_EQ(t->player.scrollX, -95);
}

TEST(SlowStep, ShiftWithBothArrowsStepsRightOnlyUntilTheDriftEnds) {
  // The rightward step sets the drift before StepLeft runs; in the pass the
  // drift ends, StepLeft already walks (slowly) to the left.
  auto s = OnFloor(80);
  const KeySet k = {Key::LShift, Key::Right, Key::Left};
  ExpectSlow(*s, {{k, 81, 1}, {k, 82, 1}, {k, 83, 1}, {k, 84, 1}, {k, 85, 1}, {k, 84, 2}, {k, 83, 2}, {k, 82, 2},
                  {k, 81, 2}, {k, 80, 2}, {k, 80, 0}, {k, 81, 1}});
}

TEST(SlowStep, ABlockedDriftStaysPendingAndBlocksWalking) {
  // Box at map x 81 touching a wall in column 3 with a right drift pending.
  auto s = OnFloor(81);
  s->stage.map[10][3] = Wall;
  s->move.alignDirection = 1;
  s->move.walkSpeed = 1;
  ExpectSlow(*s, {{{}, 81, 1}, {{Key::Left}, 81, 1}, {{Key::Right}, 81, 1}});
  // A jump still starts while the drift is stuck (it rises 5 pixels; the wall
  // beside the box's top row then ends the rise at once and it lands).
  Pass(*s, {Key::Z});
  EXPECT_EQ(s->player.playerY, 395);
  EXPECT_EQ(MapX(*s), 81);
  // Clear the way: the drift resumes where it stood.
  s->stage.map[10][3] = Empty;
  ExpectSlow(*s, {{{}, 82, 1}, {{}, 83, 1}, {{}, 84, 1}, {{}, 85, 1}, {{}, 85, 0}});
}

TEST(SlowStep, DriftContinuesAfterDeathAndClear) {
  for (int field = 0; field < 2; ++field) {
    auto s = OnFloor(80);
    PassWith(*s, kShiftRight);
    (field == 0 ? s->run.isDead : s->run.isCleared) = 1;
    ExpectSlow(*s, {{{}, 82, 1}, {{}, 83, 1}, {{}, 84, 1}, {{}, 85, 1}, {{}, 85, 0}, {kShiftRight, 85, 0}});
  }
}

}  // namespace
