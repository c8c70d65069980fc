#include <gtest/gtest.h>

#include "player/player.h"
#include "tests/player_fixture.h"

namespace {

using namespace player_test;

struct Frame {
  int frame;  // 1-based pass number of the script
  int playerY;
  int jumpPhase;
};

// keysAt(frame) gives the keys held in that pass; the listed frames are checked.
template <typename Keys>
void ExpectJump(GameState& s, Keys keysAt, const std::vector<Frame>& table) {
  int done = 0;
  for (const Frame& f : table) {
    while (done < f.frame) {
      ++done;
      PassWith(s, keysAt(done));
    }
    EXPECT_EQ(s.player.playerY, f.playerY) << "frame " << f.frame;
    EXPECT_EQ(s.player.jumpPhase, f.jumpPhase) << "frame " << f.frame;
  }
}

auto PressedOn(std::vector<int> frames, KeySet keys = {Key::Z}) {
  return [frames, keys](int frame) {
    for (int f : frames)
      if (f == frame) return keys;
    return KeySet{};
  };
}

auto HeldAlways(KeySet keys) {
  return [keys](int) { return keys; };
}

TEST(Jump, HighJumpRises18FramesAndLandsOnThe37th) {
  // Pressed once, and held throughout: the 18-frame rise outlasts the
  // 15-frame window, so holding gives no second jump.
  for (bool held : {false, true}) {
    auto s = OnFloor(80);
    auto keys = [held](int frame) { return held || frame == 1 ? KeySet{Key::Space} : KeySet{}; };
    ExpectJump(*s, keys,
               {{1, 395, 1}, {17, 315, 1}, {18, 310, 1}, {19, 315, 3}, {20, 320, 3}, {35, 395, 3}, {36, 400, 3},
                {37, 400, 0}, {45, 400, 0}});
    EXPECT_EQ(s->player.jumpApexY, 310);
    EXPECT_EQ(s->move.jumpHeight, 90);
    EXPECT_EQ(s->run.timerStarted, 1);
  }
}

TEST(Jump, EveryJumpKeyJumps) {
  for (Key k : {Key::Z, Key::W, Key::Up, Key::Space}) {
    auto s = OnFloor(80);
    Pass(*s, {k});
    EXPECT_EQ(s->player.jumpPhase, 1) << KeyName(k);
  }
}

TEST(Jump, LowJumpHeldWithCtrlGivesTheAutomaticSecondJump) {
  auto s = OnFloor(80);
  ExpectJump(*s, HeldAlways({Key::Z, Key::LCtrl}),
             {{1, 395, 1}, {8, 360, 1}, {9, 355, 1}, {10, 360, 3}, {11, 355, 2}, {12, 350, 2}, {18, 320, 2},
              {19, 315, 2}, {20, 320, 4}, {35, 395, 4}, {36, 400, 4}, {37, 400, 0}, {50, 400, 0}});
  EXPECT_EQ(s->player.jumpApexY, 315);
  EXPECT_EQ(s->move.jumpHeight, 45);
}

TEST(Jump, RightCtrlAlsoMakesALowJump) {
  auto s = OnFloor(80);
  ExpectJump(*s, PressedOn({1}, {Key::W, Key::RCtrl}), {{9, 355, 1}, {10, 360, 3}, {11, 365, 3}});
}

TEST(Jump, SecondPressStartsTheSecondJumpAndAThirdDoesNothing) {
  auto s = OnFloor(80);
  // Apex 310 at frame 18, falling at 340 when frame 25 starts: the second
  // jump takes its own 90 pixels from there; the press on frame 30 changes nothing.
  ExpectJump(*s, PressedOn({1, 25, 30}),
             {{24, 340, 3}, {25, 335, 2}, {30, 310, 2}, {42, 250, 2}, {43, 255, 4}, {72, 400, 4}, {73, 400, 0}});
  EXPECT_EQ(s->player.jumpApexY, 250);
}

TEST(Jump, AKeyHeldInTheAirStartsAJumpOnlyWithinItsFirst15Frames) {
  struct Case {
    int startY;
    int landFrame;  // the pass in which FallAfterJump lands the box
    bool jumps;     // a held key starts a first jump on the pass after
  } cases[] = {{380, 5, true}, {335, 14, true}, {330, 15, false}, {300, 21, false}};
  for (const Case& c : cases) {
    auto s = OnFloor(80);
    s->player.playerY = c.startY;
    s->player.jumpPhase = 4;  // falling after a second jump: the key can't start one in the air
    auto keys = HeldAlways({Key::Up});
    ExpectJump(*s, keys, {{c.landFrame, 400, 0}});
    PassWith(*s, keys(0));
    EXPECT_EQ(s->player.jumpPhase, c.jumps ? 1 : 0) << c.startY;
    EXPECT_EQ(s->player.playerY, c.jumps ? 395 : 400) << c.startY;
  }
}

TEST(Jump, WalkingOffALedgeLeavesOneAirJump) {
  // Floor only under columns 0-3; below the ledge the bottom of the screen.
  auto s = StageWithMap({}, 80, 400);
  for (int c = 0; c < 4; ++c) s->stage.map[11][c] = Wall;
  // Frame 16 ends flush over column 4; frame 17 starts the fall.
  Passes(*s, 16, {Key::Right});
  EXPECT_EQ(s->player.playerY, 400);
  Passes(*s, 3, {Key::Right});
  EXPECT_EQ(s->player.playerY, 415);
  ExpectJump(*s, PressedOn({1, 6}),
             {{1, 415, 2}, {6, 390, 2}, {18, 330, 2}, {19, 335, 4}, {39, 435, 4}, {40, 440, 4}, {41, 440, 0}});
  // Gravity moved the box to 420 before the jump started in the same pass.
  EXPECT_EQ(s->player.jumpApexY, 330);
}

TEST(Jump, FirstOrSecondJumpFromTheCellsBelowAtTheFrameStart) {
  // Box in the air with its top flush with row 9 (y 360), column 2 or off it;
  // it falls this pass, but the jump is decided on the frame-start cells.
  struct Case {
    const char* name;
    int mapX;
    int below[3];  // row 10, columns 1, 2, 3
    int phase;
  } cases[] = {
      {"flush over a harmless block", 80, {Empty, BlockOff, Empty}, 1},
      {"flush over empty", 80, {Empty, Empty, Empty}, 2},
      {"flush with a wall to the lower right", 80, {Empty, Empty, Wall}, 1},
      {"flush with a wall to the lower left", 80, {Wall, Empty, Empty}, 2},
      {"off the column over a harmless block", 85, {Empty, BlockOff, Empty}, 2},
  };
  for (const Case& c : cases) {
    auto s = StageWithMap({}, c.mapX, 360);
    for (int i = 0; i < 3; ++i) s->stage.map[10][1 + i] = c.below[i];
    Pass(*s, {Key::Z});
    EXPECT_EQ(s->player.jumpPhase, c.phase) << c.name;
  }
}

TEST(Jump, HeadCellsDecideWhetherAJumpStarts) {
  struct Case {
    const char* name;
    int mapX;
    int wallCol;  // in row 9, over the standing box's top row
    bool jumps;
  } cases[] = {
      {"wall over the own column", 80, 2, false},
      {"wall over the own column, off the edge", 85, 2, false},
      {"wall over the next column, flush", 80, 3, true},
      {"wall over the next column, off the edge", 85, 3, false},
      {"wall over the column behind", 80, 1, true},
  };
  for (const Case& c : cases) {
    auto s = OnFloor(c.mapX);
    s->stage.map[9][c.wallCol] = Wall;
    Pass(*s, {Key::Z});
    EXPECT_EQ(s->player.jumpPhase, c.jumps ? 1 : 0) << c.name;
    EXPECT_EQ(s->player.playerY, c.jumps ? 395 : 400) << c.name;
    EXPECT_EQ(s->run.timerStarted, 1) << c.name;  // even when no jump starts
  }
}

TEST(Jump, CeilingOverTheOwnColumnEndsWithoutASecondJump) {
  // Wall at (7, 2): the rise crosses into row 7 on frame 17 and is stopped on
  // frame 18; the box shows 5 pixels inside the block on two frames.
  auto s = OnFloor(80);
  s->stage.map[7][2] = Wall;
  ExpectJump(*s, PressedOn({1, 20}), {{16, 320, 1}, {17, 315, 1}, {18, 315, 4}, {19, 320, 4}, {20, 325, 4}});
  EXPECT_EQ(s->player.spriteIndex, 1);
  // A rise whose apex is exactly 5 pixels inside is shown there once.
  auto t = OnFloor(80);
  t->player.playerY = 360;
  t->stage.map[10][2] = Wall;
  t->stage.map[7][2] = Wall;
  ExpectJump(*t, PressedOn({1}, {Key::Z, Key::LCtrl}), {{8, 320, 1}, {9, 315, 1}, {10, 320, 4}});
}

TEST(Jump, CeilingOverTheNextColumnOnly) {
  struct Case {
    const char* name;
    int mapX;
    int startPhase;  // 0: a first jump from the floor; 3: a second jump after the apex
    int phaseAfter;  // at the end of the pass that meets the ceiling
    int yAfter;
  } cases[] = {
      {"first jump, box over both columns", 85, 0, 3, 315},
      {"second jump, box over both columns", 85, 3, 4, 315},
      {"first jump, flush: the box passes the block", 80, 0, 1, 310},
  };
  for (const Case& c : cases) {
    auto s = OnFloor(c.mapX);
    s->stage.map[7][3] = Wall;
    if (c.startPhase == 3) {
      s->player.playerY = 360;
      s->player.jumpPhase = 3;
      s->player.jumpApexY = 360;
    }
    // Rise until the box's top has just crossed into row 7 ...
    const int firstFrames = c.startPhase == 3 ? 9 : 17;
    Pass(*s, {Key::Z});
    Passes(*s, firstFrames - 1);
    EXPECT_EQ(s->player.playerY, 315) << c.name;
    Pass(*s);  // ... and meet the block in the next pass
    EXPECT_EQ(s->player.jumpPhase, c.phaseAfter) << c.name;
    EXPECT_EQ(s->player.playerY, c.yAfter) << c.name;
  }
}

TEST(Jump, AfterANextColumnCeilingASecondJumpIsLeft) {
  auto s = OnFloor(85);
  s->stage.map[7][3] = Wall;
  // While the block is over the head row the box is off its column edge and
  // cannot jump; once below it, the second jump starts.
  ExpectJump(*s, PressedOn({1, 20, 28}), {{18, 315, 3}, {19, 320, 3}, {20, 325, 3}, {27, 360, 3}, {28, 355, 2}});
}

TEST(Jump, TopOfTheScreen) {
  // Standing at y 0 on a wall in row 1: no jump, and the key is not taken.
  auto s = StageWithMap({"", "###"}, 40, 0);
  Pass(*s, {Key::Z});
  EXPECT_EQ(s->player.jumpPhase, 0);
  EXPECT_EQ(s->player.playerY, 0);
  EXPECT_EQ(s->run.timerStarted, 0);
  // From y 60 a 90-pixel jump rises only to 0.
  auto t = StageWithMap({}, 40, 60);
  t->player.jumpPhase = 3;
  t->player.jumpApexY = 60;
  ExpectJump(*t, PressedOn({1}), {{1, 55, 2}, {12, 0, 2}, {13, 5, 4}});
  EXPECT_EQ(t->player.jumpApexY, 0);
  // In the top row the head row lies above the map and counts as open.
  auto u = StageWithMap({"", "###"}, 40, 20);
  u->player.jumpPhase = 3;
  Pass(*u, {Key::Z});
  EXPECT_EQ(u->player.jumpPhase, 2);
  EXPECT_EQ(u->player.playerY, 15);
}

TEST(Jump, TheBottomRowIsAFloor) {
  // No cell at all: the box falls to 440 and stays; it walks and jumps there.
  auto s = StageWithMap({}, 80, 400);
  ExpectJump(*s, PressedOn({}), {{7, 435, 0}, {8, 440, 0}, {20, 440, 0}});
  Passes(*s, 4, {Key::Right});
  EXPECT_EQ(s->player.playerX, 100);
  EXPECT_EQ(s->player.playerY, 440);
  // The row under the map reads as empty, so this is an air jump.
  ExpectJump(*s, PressedOn({1}), {{1, 435, 2}, {18, 350, 2}, {19, 355, 4}, {35, 435, 4}, {36, 440, 4},
                                  {37, 440, 0}});
}

TEST(Jump, GravityPullsAnUnsupportedBoxAndStopsOnTheCellsBelow) {
  struct Case {
    int mapX, wallCol;
    int restY;
  } cases[] = {
      {80, 2, 400},   // flush over the wall
      {85, 3, 400},   // the wall under the right part only
      {80, 3, 440},   // flush: the next column does not hold it
      {75, 2, 400},   // overlapping the wall's column by 35 pixels
  };
  for (const Case& c : cases) {
    auto s = StageWithMap({}, c.mapX, 385);
    s->stage.map[11][c.wallCol] = Wall;
    Passes(*s, 15);
    EXPECT_EQ(s->player.playerY, c.restY) << c.mapX << " over " << c.wallCol;
  }
}

TEST(Corners, FallingWalkPastABlockCornerIsPushedOut) {
  // A walking step and a fall decided on the same frame-start cells can sink
  // the box's lower corner 5 pixels into a block; it is pushed flush beside it.
  struct Case {
    Key key;
    int blockCol;
    int mapXAfterStep;
  } cases[] = {{Key::Left, 2, 115}, {Key::Right, 4, 125}};
  for (const Case& c : cases) {
    auto s = OnFloor(120);
    s->player.playerY = 360;
    s->stage.map[10][c.blockCol] = Wall;
    Pass(*s, {c.key});
    EXPECT_EQ(MapX(*s), c.mapXAfterStep);
    EXPECT_EQ(s->player.playerY, 365);
    Pass(*s, {c.key});  // the block also stops the walking step
    EXPECT_EQ(MapX(*s), 120);
    EXPECT_EQ(s->player.playerY, 370);
    Passes(*s, 6, {c.key});
    EXPECT_EQ(MapX(*s), 120);
    EXPECT_EQ(s->player.playerY, 400);
  }
}

TEST(Corners, OnePixelNudgesAreUndoneByTheGridRules) {
  // At subTileY 5 a box 1 pixel over a column edge is nudged flush and the
  // grid rule of the same pass moves it back; mid-jump only the grid rule runs.
  struct Case {
    int mapX, jumpPhase, after;
  } cases[] = {{119, 0, 119}, {81, 0, 81}, {119, 3, 118}, {81, 3, 82}};
  for (const Case& c : cases) {
    auto s = StageWithMap({}, c.mapX, 365);
    s->player.jumpPhase = c.jumpPhase;
    Pass(*s);
    EXPECT_EQ(MapX(*s), c.after) << c.mapX << " phase " << c.jumpPhase;
  }
}

TEST(Jump, DeathAndClearStopTheRiseNotTheFirstFall) {
  struct Case {
    const char* name;
    int phase;
    int isDead, isCleared;
    int yAfter;
  } cases[] = {
      {"dead, rising in a first jump", 1, 1, 0, 300},
      {"dead, rising in a second jump", 2, 1, 0, 300},
      {"dead, falling after a first jump", 3, 1, 0, 305},
      {"dead, falling after a second jump", 4, 1, 0, 300},
      {"dead, no jump: gravity goes on", 0, 1, 0, 305},
      {"cleared, no jump: gravity stops", 0, 0, 1, 300},
      {"cleared, falling after a first jump", 3, 0, 1, 305},
  };
  for (const Case& c : cases) {
    auto s = StageWithMap({}, 80, 300);
    s->player.jumpPhase = c.phase;
    s->player.jumpApexY = 200;
    s->run.isDead = c.isDead;
    s->run.isCleared = c.isCleared;
    Pass(*s, {Key::Z});
    EXPECT_EQ(s->player.playerY, c.yAfter) << c.name;
    EXPECT_EQ(s->player.jumpPhase, c.phase) << c.name;
  }
}

}  // namespace

namespace {

TEST(Gravity, EveryStoredStageStartsWithAFallOntoRow11) {
  // The start box is 25 pixels into row 9; the first pass on the stage loads
  // the layout and starts the fall, the third ends it at 400. Stage 4 has a
  // wall in the start cell itself: the ceiling test turns its first pass into
  // a second-jump fall on top of gravity, so it drops 10 pixels at once.
  for (int stage = 1; stage <= kStageCount; ++stage) {
    auto s = StartGame();
    EnterStage(*s, stage);
    Pass(*s);
    EXPECT_EQ(s->player.playerY, stage == 4 ? 395 : 390) << stage;
    EXPECT_EQ(s->player.jumpPhase, stage == 4 ? 4 : 0) << stage;
    Pass(*s);
    EXPECT_EQ(s->player.playerY, stage == 4 ? 400 : 395) << stage;
    Passes(*s, 10);
    EXPECT_EQ(s->player.playerY, 400) << stage;
    EXPECT_EQ(s->player.playerX, 80) << stage;
    EXPECT_EQ(s->player.jumpPhase, 0) << stage;
    EXPECT_EQ(s->player.spriteIndex, 1) << stage;
    EXPECT_EQ(s->run.timerStarted, 0) << stage;
  }
}

}  // namespace
