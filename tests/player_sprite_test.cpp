#include <gtest/gtest.h>

#include "player/player.h"
#include "tests/player_fixture.h"

namespace {

using namespace player_test;

// Cell expected after each of the first 45 passes of holding one walking key:
// counts 1-10 pick the first walking cell, 11-19 the second, 20 keeps it.
int WalkCell(int frame, int first, int second) {
  const int h = frame % 20;
  if (h >= 1 && h <= 10) return first;
  return second;  // 11-19 choose it; 0 keeps the cell frame 19 chose
}

TEST(Sprite, WalkingCellsAlternateEveryTenFrames) {
  struct Case {
    int key, first, second;
  } cases[] = {{key::Right, 1, 7}, {key::D, 1, 7}, {key::Left, 0, 6}, {key::A, 0, 6}};
  for (const Case& c : cases) {
    auto s = OnFloor(200);
    for (int frame = 1; frame <= 45; ++frame) {
      Pass(*s, {c.key});
      ASSERT_EQ(s->player.spriteIndex, WalkCell(frame, c.first, c.second)) << c.key << " frame " << frame;
    }
  }
}

TEST(Sprite, AFaceStaysAfterTheKeyIsReleased) {
  struct Case {
    int key, frames, cell;
  } cases[] = {{key::Left, 5, 0}, {key::Left, 15, 6}, {key::Right, 15, 7}, {key::Right, 20, 7}};
  for (const Case& c : cases) {
    auto s = OnFloor(200);
    for (int i = 0; i < c.frames; ++i) Pass(*s, {c.key});
    Passes(*s, 10);
    EXPECT_EQ(s->player.spriteIndex, c.cell) << c.key << " for " << c.frames;
  }
}

TEST(Sprite, BothArrowsFaceLeftEvenAgainstAWall) {
  // The left rule runs last, whether or not either step moved.
  auto s = OnFloor(80);
  s->stage.map[10][1] = Wall;
  s->stage.map[10][3] = Wall;
  Passes(*s, 12, {key::Right, key::Left});
  EXPECT_EQ(MapX(*s), 80);
  EXPECT_EQ(s->player.spriteIndex, 6);
}

TEST(Sprite, JumpCells) {
  // Keys per frame and the cell after it, from a right-facing stand (cell 1).
  struct Frame {
    std::vector<int> keys;
    int cell;
  };
  const std::vector<Frame> rising = {{{key::Z}, 3}, {{}, 3}};
  auto s = OnFloor(200);
  for (const Frame& f : rising) {
    PassWith(*s, f.keys);
    EXPECT_EQ(s->player.spriteIndex, f.cell);
  }
  Passes(*s, 16);
  EXPECT_EQ(s->player.spriteIndex, 3);  // frame 18, at the apex
  Pass(*s);
  EXPECT_EQ(s->player.spriteIndex, 1);  // the rise has ended
  Pass(*s, {key::Left});
  EXPECT_EQ(s->player.spriteIndex, 0);  // walking cells while falling
  Pass(*s, {key::Z});
  EXPECT_EQ(s->player.spriteIndex, 2);  // second jump from a left-facing cell
  Pass(*s, {key::Right});
  EXPECT_EQ(s->player.spriteIndex, 3);  // walking while rising picks the rising cell
  Passes(*s, 60);
  EXPECT_EQ(s->player.jumpPhase, 0);
  EXPECT_EQ(s->player.spriteIndex, 1);  // landing changes nothing
}

TEST(Sprite, ASecondWalkingCellKeepsThroughAJump) {
  auto s = OnFloor(200);
  Passes(*s, 15, {key::Right});
  ASSERT_EQ(s->player.spriteIndex, 7);
  Pass(*s, {key::Z});
  EXPECT_EQ(s->player.jumpPhase, 1);
  Passes(*s, 30);
  EXPECT_EQ(s->player.spriteIndex, 7);
  // A walking key held while rising turns it into a rising cell from the
  // next pass on: the walking rule reads the phase before StartJump.
  auto t = OnFloor(200);
  Passes(*t, 15, {key::Left});
  ASSERT_EQ(t->player.spriteIndex, 6);
  Pass(*t, {key::Left, key::Z});
  EXPECT_EQ(t->player.spriteIndex, 6);
  Pass(*t, {key::Left});
  EXPECT_EQ(t->player.spriteIndex, 2);
}

TEST(Sprite, RightDriftFreezesTheCellLeftDriftKeepsChoosing) {
  // The slow step comes on count 10 (first walking cell); counts 11-14 fall
  // in the drift, where the walking steps would choose the second cell.
  struct Case {
    int key, shift, first, afterDrift;
  } cases[] = {{key::D, key::RightShift, 1, 1}, {key::Right, key::LeftShift, 1, 1}, {key::Left, key::LeftShift, 0, 6},
               {key::A, key::RightShift, 0, 6}};
  for (const Case& c : cases) {
    auto s = OnFloor(200);
    Passes(*s, 9, {c.key});
    Pass(*s, {c.key, c.shift});
    ASSERT_EQ(s->player.spriteIndex, c.first) << c.key;
    ASSERT_NE(s->move.alignDirection, 0) << c.key;
    Passes(*s, 4, {c.key});
    EXPECT_EQ(s->player.spriteIndex, c.afterDrift) << c.key;
  }
}

TEST(Sprite, LeftDriftAfterDeathReplacesTheOutCell) {
  struct Case {
    std::vector<int> keys;
    int jumpPhase;
    int cell;
  } cases[] = {{{}, 0, 4}, {{key::Left}, 0, 0}, {{key::A}, 0, 0}, {{key::Left}, 2, 2}};
  for (const Case& c : cases) {
    auto s = OnFloor(200);
    Pass(*s, {key::Left, key::LeftShift});
    s->run.isDead = 1;
    ApplyOutSprite(*s);
    ASSERT_EQ(s->player.spriteIndex, 4);
    s->player.jumpPhase = c.jumpPhase;
    s->player.jumpApexY = 0;
    PassWith(*s, c.keys);
    EXPECT_EQ(MapX(*s), 198);
    EXPECT_EQ(s->player.spriteIndex, c.cell);
  }
}

TEST(Sprite, OutCellKeepsTheFacing) {
  const int out[8] = {4, 5, 4, 5, 4, 5, 4, 5};
  for (int cell = 0; cell < 8; ++cell) {
    GameState s;
    s.player.spriteIndex = cell;
    ApplyOutSprite(s);
    EXPECT_EQ(s.player.spriteIndex, out[cell]) << cell;
  }
}

TEST(Sprite, DrawnWhereThePreviousPassLeftThePlayer) {
  auto s = OnFloor(200);
  const int x0 = s->player.playerX, cell0 = s->player.spriteIndex;
  EXPECT_EQ(cell0, 1);  // a new stage faces right
  Pass(*s, {key::Left, key::Z});
  const int x1 = s->player.playerX, y1 = s->player.playerY, cell1 = s->player.spriteIndex;
  ASSERT_NE(x1, x0);
  ASSERT_NE(cell1, cell0);
  std::vector<DrawCall> seen;
  for (int pass = 0; pass < 2; ++pass) {
    fake::ClearCalls();
    Pass(*s);
    for (const DrawCall& c : fake::Calls())
      if (c.kind == CallKind::DrawImage && c.handle == s->Character[pass == 0 ? cell1 : s->player.spriteIndex])
        seen.push_back(c);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].x, x1);
  EXPECT_EQ(seen[0].y, y1);
  EXPECT_NE(seen[0].handle, kNoImage);
  EXPECT_EQ(seen[1].y, y1 - 5);
}

TEST(Sprite, NothingIsDrawnForThePlayerOnTheTitle) {
  auto s = StartGame();
  Passes(*s, 3);
  for (const DrawCall& c : fake::Calls())
    for (int h : s->Character) EXPECT_FALSE(c.kind == CallKind::DrawImage && c.handle == h);
}

}  // namespace
