// Timed tile cycles on the loaded stages: whole maps compared with the stored
// layout plus the cells that should have switched.
#include <gtest/gtest.h>

#include "tests/mechanics_fixture.h"

namespace {

using namespace mech_test;

TEST(MechanicsTileCycles, NothingChangesAnywhereWhileTheTimerHasNotStarted) {
  for (int stage = 0; stage <= kStageCount; ++stage) {
    auto s = LoadedStage(stage);
    const Map before = MapOf(*s);
    for (int i = 0; i < 300; ++i) Frame(*s, 0);
    EXPECT_EQ(Diff(before, MapOf(*s)), "") << "stage " << stage;
    EXPECT_EQ(s->stage.scriptStepA + s->stage.scriptStepB + s->stage.scriptStepC, 0) << "stage " << stage;
  }
}

TEST(MechanicsTileCycles, Stage5SwitchesItsPhase1BlocksAtFrames1And201) {
  auto s = LoadedStage(5);
  Frame(*s, 1);
  Map expected = StoredMap(5);
  Set(expected, "9:6; 4:12; 3:14; 10:45,25", Wall);  // (3,1), (4,33), (4,38), (10,34) get the 12 they hold
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");

  CycleFramesTo(*s, 200);
  const Map before = MapOf(*s);
  CycleFramesTo(*s, 201);
  // After a whole period every block has been written: the four that were
  // only rewritten at frame 1 now really go off.
  EXPECT_EQ(Changes(before, MapOf(*s)),
            CellCodes({{"9:6; 4:12; 3:14; 10:45,25", Wall}, {"3:1; 4:33,38; 10:34", BlockOff}}));
}

// (4, 17) is stored empty and only becomes a block-off cell at its first off phase.
TEST(MechanicsTileCycles, TheEmptyBlinkCellTurnsOffFirstThenBlinks) {
  struct Case {
    int stage;
    int firstOff;
  };
  for (const Case c : {Case{5, 40}, Case{15, 1}}) {
    auto s = LoadedStage(c.stage);
    for (int f = 1; f <= 200; ++f) {
      const int before = s->stage.map[4][17];
      Frame(*s, f);
      const int now = s->stage.map[4][17];
      const int expected = f < c.firstOff ? Empty : f == c.firstOff ? BlockOff : f == 80 ? Wall : before;
      EXPECT_EQ(now, expected) << "stage " << c.stage << " frame " << f;
    }
  }
}

TEST(MechanicsTileCycles, Stage9FiresBothItsCyclesAtFrame50) {
  auto s = LoadedStage(9);
  CycleFramesTo(*s, 49);
  const Map before = MapOf(*s);
  CycleFramesTo(*s, 50);
  // (10, 36) goes off and (10, 46) on; the blocks swap.
  EXPECT_EQ(Changes(before, MapOf(*s)),
            CellCodes({{"8:46", BlockOff}, {"5:46,44", Wall}, {"10:36", SpikeUpOff}, {"10:46", SpikeUp}}));
  Map expected = StoredMap(9);
  Set(expected, "8:46", BlockOff);
  Set(expected, "5:46,44", Wall);
  Set(expected, "10:37,38,44,45,46", SpikeUp);  // the middle of the run is never switched
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");
}

TEST(MechanicsTileCycles, Stage19WaveRestartsAt106WhileTheBlocksHold) {
  auto s = LoadedStage(19);
  CycleFramesTo(*s, 105);
  Map expected = StoredMap(19);
  Set(expected, "8:46; 2:46", Wall);  // phase 1 of frame 101
  Set(expected, "5:46,44", BlockOff);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "") << "the whole wave is off from frame 100";
  CycleFramesTo(*s, 106);
  Set(expected, "10:36", SpikeUp);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");
}

TEST(MechanicsTileCycles, Stage6HeldAtFrame40StaysLiveUntilTheRetryReloads) {
  auto s = LoadedStage(6);
  CycleFramesTo(*s, 40);
  s->run.isDead = 1;  // the timer holds frameCount while the player is dead
  for (int i = 0; i < 500; ++i) Frame(*s, 40);
  Map expected = StoredMap(6);
  Set(expected, "1:3; 3:1,46; 5:2,45; 7:1,46", SpikeUpOff);
  Set(expected, "1:10,18,26,34,44; 9:6,14,22,30,38", SpikeUp);
  Set(expected, "2:6,14,22,30,38; 10:10,18,26,34,42", SpikeDown);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");

  ApplyRetrySet(*s);
  LoadStageMap(*s);
  EXPECT_EQ(s->run.frameCount, 0);
  EXPECT_EQ(Diff(StoredMap(6), MapOf(*s)), "");
}

// Stage 16's big groups go off at phase 1 and live at 50; the row-1 ceiling
// group is live from 75 to the next 25.
TEST(MechanicsTileCycles, Stage16GroupsAlternateOnTheirOwnPhases) {
  auto s = LoadedStage(16);
  CycleFramesTo(*s, 100);
  Map atPhase0 = MapOf(*s);
  EXPECT_EQ(atPhase0[10][5], SpikeUp);
  EXPECT_EQ(atPhase0[9][5], SpikeDown);
  EXPECT_EQ(atPhase0[1][4], SpikeDown);
  EXPECT_EQ(atPhase0[5][45], SpikeUpOff);
  EXPECT_EQ(atPhase0[7][21], Wall);
  CycleFramesTo(*s, 125);
  EXPECT_EQ(s->stage.map[10][5], SpikeUpOff);
  EXPECT_EQ(s->stage.map[9][5], SpikeDownOff);
  EXPECT_EQ(s->stage.map[1][4], SpikeDownOff);
  EXPECT_EQ(s->stage.map[3][1], SpikeUp);
  EXPECT_EQ(s->stage.map[7][21], SpikeUp);
  CycleFramesTo(*s, 200);
  EXPECT_EQ(Diff(atPhase0, MapOf(*s)), "") << "one period later the map is the same";
}

}  // namespace
