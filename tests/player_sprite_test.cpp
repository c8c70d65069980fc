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
    Key key;
    int first, second;
  } cases[] = {{Key::Right, 1, 7}, {Key::D, 1, 7}, {Key::Left, 0, 6}, {Key::A, 0, 6}};
  for (const Case& c : cases) {
    auto s = OnFloor(200);
    for (int frame = 1; frame <= 45; ++frame) {
      Pass(*s, {c.key});
      ASSERT_EQ(s->player.spriteIndex, WalkCell(frame, c.first, c.second)) << KeyName(c.key) << " frame " << frame;
    }
  }
}

TEST(Sprite, AFaceStaysAfterTheKeyIsReleased) {
  struct Case {
    Key key;
    int frames, cell;
  } cases[] = {{Key::Left, 5, 0}, {Key::Left, 15, 6}, {Key::Right, 15, 7}, {Key::Right, 20, 7}};
  for (const Case& c : cases) {
    auto s = OnFloor(200);
    for (int i = 0; i < c.frames; ++i) Pass(*s, {c.key});
    Passes(*s, 10);
    EXPECT_EQ(s->player.spriteIndex, c.cell) << KeyName(c.key) << " for " << c.frames;
  }
}

TEST(Sprite, BothArrowsFaceLeftEvenAgainstAWall) {
  // The left rule runs last, whether or not either step moved.
  auto s = OnFloor(80);
  s->stage.map[10][1] = Wall;
  s->stage.map[10][3] = Wall;
  Passes(*s, 12, {Key::Right, Key::Left});
  EXPECT_EQ(MapX(*s), 80);
  EXPECT_EQ(s->player.spriteIndex, 6);
}

TEST(Sprite, JumpCells) {
  // Keys per frame and the cell after it, from a right-facing stand (cell 1).
  struct Frame {
    KeySet keys;
    int cell;
  };
  const std::vector<Frame> rising = {{{Key::Z}, 3}, {{}, 3}};
  auto s = OnFloor(200);
  for (const Frame& f : rising) {
    PassWith(*s, f.keys);
    EXPECT_EQ(s->player.spriteIndex, f.cell);
  }
  Passes(*s, 16);
  EXPECT_EQ(s->player.spriteIndex, 3);  // frame 18, at the apex
  Pass(*s);
  EXPECT_EQ(s->player.spriteIndex, 1);  // the rise has ended
  Pass(*s, {Key::Left});
  EXPECT_EQ(s->player.spriteIndex, 0);  // walking cells while falling
  Pass(*s, {Key::Z});
  EXPECT_EQ(s->player.spriteIndex, 2);  // second jump from a left-facing cell
  Pass(*s, {Key::Right});
  EXPECT_EQ(s->player.spriteIndex, 3);  // walking while rising picks the rising cell
  Passes(*s, 60);
  EXPECT_EQ(s->player.jumpPhase, 0);
  EXPECT_EQ(s->player.spriteIndex, 1);  // landing changes nothing
}

TEST(Sprite, ASecondWalkingCellKeepsThroughAJump) {
  auto s = OnFloor(200);
  Passes(*s, 15, {Key::Right});
  ASSERT_EQ(s->player.spriteIndex, 7);
  Pass(*s, {Key::Z});
  EXPECT_EQ(s->player.jumpPhase, 1);
  Passes(*s, 30);
  EXPECT_EQ(s->player.spriteIndex, 7);
  // A walking key held while rising turns it into a rising cell from the
  // next pass on: the walking rule reads the phase before StartJump.
  auto t = OnFloor(200);
  Passes(*t, 15, {Key::Left});
  ASSERT_EQ(t->player.spriteIndex, 6);
  Pass(*t, {Key::Left, Key::Z});
  EXPECT_EQ(t->player.spriteIndex, 6);
  Pass(*t, {Key::Left});
  EXPECT_EQ(t->player.spriteIndex, 2);
}

TEST(Sprite, RightDriftFreezesTheCellLeftDriftKeepsChoosing) {
  // The slow step comes on count 10 (first walking cell); counts 11-14 fall
  // in the drift, where the walking steps would choose the second cell.
  struct Case {
    Key key, shift;
    int first, afterDrift;
  } cases[] = {{Key::D, Key::RShift, 1, 1}, {Key::Right, Key::LShift, 1, 1}, {Key::Left, Key::LShift, 0, 6},
               {Key::A, Key::RShift, 0, 6}};
  for (const Case& c : cases) {
    auto s = OnFloor(200);
    Passes(*s, 9, {c.key});
    Pass(*s, {c.key, c.shift});
    ASSERT_EQ(s->player.spriteIndex, c.first) << KeyName(c.key);
    ASSERT_NE(s->move.alignDirection, 0) << KeyName(c.key);
    Passes(*s, 4, {c.key});
    EXPECT_EQ(s->player.spriteIndex, c.afterDrift) << KeyName(c.key);
  }
}

TEST(Sprite, LeftDriftAfterDeathReplacesTheOutCell) {
  struct Case {
    KeySet keys;
    int jumpPhase;
    int cell;
  } cases[] = {{{}, 0, 4}, {{Key::Left}, 0, 0}, {{Key::A}, 0, 0}, {{Key::Left}, 2, 2}};
  for (const Case& c : cases) {
    auto s = OnFloor(200);
    Pass(*s, {Key::Left, Key::LShift});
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
  Pass(*s, {Key::Left, Key::Z});
  const int x1 = s->player.playerX, y1 = s->player.playerY, cell1 = s->player.spriteIndex;
  ASSERT_NE(x1, x0);
  ASSERT_NE(cell1, cell0);
  std::vector<DrawCall> seen;
  for (int pass = 0; pass < 2; ++pass) {
    fake::ClearCalls();
    Pass(*s);
    for (const DrawCall& c : fake::Calls())
      if (c.kind == CallKind::DrawImage && c.handle == TestLook().Character[pass == 0 ? cell1 : s->player.spriteIndex])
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
    for (int h : TestLook().Character) EXPECT_FALSE(c.kind == CallKind::DrawImage && c.handle == h);
}

}  // namespace
