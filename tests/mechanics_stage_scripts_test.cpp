// Walls, runners and spike lifts on the loaded stages: whole maps compared with
// the stored layout plus the cells each step should have written.
#include <gtest/gtest.h>

#include <algorithm>

#include "stage/draw_map.h"
#include "tests/fake_platform.h"
#include "tests/mechanics_fixture.h"

namespace {

using namespace mech_test;

// Rows 0-10 of columns 0..lastWall are Wall, and column lastWall + 1 is SpikeRight.
void SetFullWall(Map& m, int lastWall) {
  // Only rows 0-10 are written, so row 11 keeps its stored codes; lastWall + 1 must stay inside
  // the storage columns, e.g. lastWall 47 puts the spikes in column 48.
  for (int row = 0; row <= 10; ++row) {
    for (int col = 0; col <= lastWall; ++col) m[row][col] = Wall;
    m[row][lastWall + 1] = SpikeRight;
  }
}

// Rows 1-10: empty behind, a Wall at column k, SpikeRight at k + 1.
void SetClearingWall(Map& m, int k) {
  // Unlike SetFullWall, row 0 is left alone, and the cells left of k become Empty, so a call with
  // a larger k also clears what a smaller one walled, e.g. k 1 empties column 0.
  for (int row = 1; row <= 10; ++row) {
    for (int col = 0; col < k; ++col) m[row][col] = Empty;
    m[row][k] = Wall;
    m[row][k + 1] = SpikeRight;
  }
}

// Keeps the changes whose column, the tuple's middle element, lies in from..to inclusive, so
// another script's columns can be left out of a comparison.
std::set<CellCode> InColumns(const std::set<CellCode>& changes, int from, int to) {
  std::set<CellCode> out;
  for (const CellCode& c : changes)
    if (std::get<1>(c) >= from && std::get<1>(c) <= to) out.insert(c);
  return out;
}

// Step k lands on frame 1 + 35k: frame 1 walls column 0, frames 2-35 change nothing, and frame 36
// is step 1; the counter already reads 1 after step 0, so it counts the steps done.
TEST(MechanicsWall, Stages7And17StepEvery35FramesFromFrame1) {
  for (int stage : {7, 17}) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    auto s = LoadedStage(stage);
    ScriptFramesTo(*s, 1);
    Map expected = StoredMap(stage);
    SetFullWall(expected, 0);
    EXPECT_EQ(Diff(expected, MapOf(*s)), "");
    // Each frame is checked on its own, so a step taken early names its frame.
    for (int f = 2; f <= 35; ++f) {
      ScriptFramesTo(*s, f);
      ASSERT_EQ(Diff(expected, MapOf(*s)), "") << "frame " << f;
    }
    EXPECT_EQ(s->stage.scriptStepA, 1);
    ScriptFramesTo(*s, 36);
    SetFullWall(expected, 1);
    EXPECT_EQ(Diff(expected, MapOf(*s)), "");
  }
}

// The goal goes under the wall too; the last step's spikes land in column 48,
// past the stage, and nothing draws them.
TEST(MechanicsWall, Stage7LastStepWritesColumn48AndTheWallStops) {
  for (int stage : {7, 17}) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    auto s = LoadedStage(stage);
    // 1 + 45 * 35 = 1576 is step 45, whose spikes land in column 46 over the goal; step 46 at 1611
    // walls it, and 1646 = 1 + 47 * 35 is the last step, walling up to 47 with the counter at 48.
    ScriptFramesTo(*s, 1 + 45 * 35);
    EXPECT_EQ(s->stage.map[7][46], SpikeRight) << "the goal under the wall's spikes";
    ScriptFramesTo(*s, 1 + 46 * 35);
    EXPECT_EQ(s->stage.map[7][46], Wall);
    ScriptFramesTo(*s, 1646);
    Map expected = StoredMap(stage);
    SetFullWall(expected, 47);
    EXPECT_EQ(Diff(expected, MapOf(*s)), "");
    EXPECT_EQ(s->stage.scriptStepA, 48);
    // Four more periods later the counter is still 48 and nothing has been written.
    ScriptFramesTo(*s, 1646 + 35 * 4);
    EXPECT_EQ(Diff(expected, MapOf(*s)), "") << "stopped at its limit";
    EXPECT_EQ(s->stage.scriptStepA, 48);

    // A fresh call log, so only this DrawMap's calls are checked.
    fake::Reset();
    s->stage.mapCols = StageCols(stage);
    // Columns are drawn at col * kTileSize + scrollX, so this puts column 48's left edge exactly
    // at kScreenWidth.
    s->player.scrollX = -(48 * kTileSize - kScreenWidth);  // the stage's right end in view
    DrawMap(*s, Look{});
    const int column48Left = 48 * kTileSize + s->player.scrollX;
    int column47Draws = 0;
    // Every draw must start left of column 48, so its spikes never show, while column 47 must be
    // drawn once per row.
    for (const DrawCall& call : fake::Calls()) {
      if (call.kind == CallKind::DrawImage && call.x == 47 * kTileSize + s->player.scrollX) ++column47Draws;
      EXPECT_LT(call.x, column48Left);
    }
    EXPECT_EQ(column47Draws, kMapRows) << "the stage's last column is in view";
  }
}

TEST(MechanicsWall, Stage10WallClearsBehindItFromFrame13) {
  auto s = LoadedStage(10);
  s->stage.scriptStepB = 17;  // park the other scripts at their limits: only the wall moves
  s->stage.scriptStepC = 7;
  ScriptFramesTo(*s, 1);
  Map expected = StoredMap(10);
  SetClearingWall(expected, 0);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "") << "rows 0 and 11 untouched, nothing cleared at step 0";
  // This wall steps every 12 frames: frame 13 = 1 + 12 is step 1, and 541 = 1 + 45 * 12 is step
  // 45, after which the counter reads 46.
  ScriptFramesTo(*s, 13);
  SetClearingWall(expected, 1);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");
  ScriptFramesTo(*s, 541);
  SetClearingWall(expected, 45);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");
  EXPECT_EQ(s->stage.scriptStepA, 46);
  // Frame 700 is well past 1 + 46 * 12 = 553, yet nothing more is written.
  ScriptFramesTo(*s, 700);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "") << "stopped at its limit";
}

TEST(MechanicsWall, ADeathFreezesTheWallAndTheRetryStartsItOver) {
  auto s = LoadedStage(7);
  // Frame 701 = 1 + 20 * 35 is step 20, so columns 0-20 are Wall and column 21 holds the spikes.
  ScriptFramesTo(*s, 1 + 20 * 35);
  Map expected = StoredMap(7);
  SetFullWall(expected, 20);
  ASSERT_EQ(Diff(expected, MapOf(*s)), "");
  s->run.isDead = 1;
  // Frame 701 repeated, then 702-800, which includes the step frame 736 = 1 + 21 * 35, run cycles
  // and scripts both, yet the counter stays at 21 while isDead is set.
  for (int i = 0; i < 100; ++i) Frame(*s, 1 + 20 * 35);
  // Even a frameCount that would be a step frame moves nothing while dead.
  for (int f = 702; f <= 800; ++f) Frame(*s, f);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");
  EXPECT_EQ(s->stage.scriptStepA, 21);

  // ScriptFramesTo(1) runs only if frameCount is back below 1 after this retry; otherwise no frame
  // would run and the wall check below would fail.
  ApplyRetrySet(*s);
  LoadStageMap(*s);
  EXPECT_EQ(s->stage.scriptStepA, 0);
  EXPECT_EQ(Diff(StoredMap(7), MapOf(*s)), "");
  ScriptFramesTo(*s, 1);
  expected = StoredMap(7);
  SetFullWall(expected, 0);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");
}

TEST(MechanicsRunners, Stage8LastStepsClearTheLongestRunnersThenTheCycleRestarts) {
  auto s = LoadedStage(8);
  ScriptFramesTo(*s, 1);
  const Map afterStep0 = MapOf(*s);
  ScriptFramesTo(*s, 1 + 15 * 8);
  Map before = MapOf(*s);
  // Step 16 at frame 129 empties the last three runner cells and leaves the counter at 17; step 17
  // at 137 wraps it to 0 with the stored layout back, and 145 repeats step 0.
  ScriptFramesTo(*s, 1 + 16 * 8);
  EXPECT_EQ(Changes(before, MapOf(*s)), CellCodes({{"0:16; 1:16; 4:30", Empty}}));
  EXPECT_EQ(s->stage.scriptStepA, 17);
  ScriptFramesTo(*s, 1 + 17 * 8);
  EXPECT_EQ(s->stage.scriptStepA, 0);
  EXPECT_EQ(Diff(StoredMap(8), MapOf(*s)), "") << "every path is empty between passages";
  ScriptFramesTo(*s, 1 + 18 * 8);
  EXPECT_EQ(Diff(afterStep0, MapOf(*s)), "");
}

TEST(MechanicsRunners, Stage8MidPassageShowsHeadBlockAndClearedTail) {
  auto s = LoadedStage(8);
  // Each runner is a head spike with a Wall block behind it: moving left, the spike sits one
  // column below the block, e.g. 0:26 and 0:27; moving right, one column above, e.g. 4:20 and
  // 4:19.
  ScriptFramesTo(*s, 1 + 4 * 8);  // step 4
  Map expected = StoredMap(8);
  // Runner 1 (row 0, 30 -> 16) and runner 4 (row 0, 1 -> 14) after step 4.
  Set(expected, "0:26; 1:26; 5:25; 9:9; 5:10; 6:10; 2:8; 7:23", SpikeLeft);
  Set(expected, "0:27; 1:27; 5:26; 9:10; 5:11; 6:11; 2:9; 7:24", Wall);
  Set(expected, "4:20; 0:5; 1:5; 2:22; 6:20; 10:22", SpikeRight);
  Set(expected, "4:19; 0:4; 1:4; 2:21; 6:19; 10:21", Wall);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");
}

TEST(MechanicsRunners, Stage9FirstAndLastSteps) {
  auto s = LoadedStage(9);
  ScriptFramesTo(*s, 1);
  Map expected = StoredMap(9);
  Set(expected, "1:38; 3:40", SpikeDown);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");
  ScriptFramesTo(*s, 1 + 8 * 8);
  const Map before = MapOf(*s);
  // Frame 73 = 1 + 9 * 8 runs the final step: it empties the last cell, the stored layout is back,
  // and the counter wraps to 0.
  ScriptFramesTo(*s, 1 + 9 * 8);
  EXPECT_EQ(Changes(before, MapOf(*s)), CellCodes({{"8:38", Empty}}));
  EXPECT_EQ(Diff(StoredMap(9), MapOf(*s)), "");
  EXPECT_EQ(s->stage.scriptStepA, 0);
}

// Runner 2 starts where runner 1 ends and runner 4 where runner 3 ends; the
// shared cells are used at different steps and end every cycle empty.
TEST(MechanicsRunners, Stage19SharedCornerCellsAcrossOneCycle) {
  auto s = LoadedStage(19);
  // Entry k is the code at step k, frame 1 + 8k: at (8,38) one runner passes at steps 0-1 and
  // another at 7-8; at (6,40) at steps 0-1 and 3-4.
  const int corner1[] = {SpikeRight, Wall, Empty, Empty, Empty, Empty, Empty, SpikeDown, Wall, Empty};
  const int corner2[] = {SpikeRight, Wall, Empty, SpikeDown, Wall, Empty, Empty, Empty, Empty, Empty};
  for (int k = 0; k < 10; ++k) {
    ScriptFramesTo(*s, 1 + 8 * k);
    EXPECT_EQ(s->stage.map[8][38], corner1[k]) << "step " << k;
    EXPECT_EQ(s->stage.map[6][40], corner2[k]) << "step " << k;
  }
  EXPECT_EQ(Diff(StoredMap(19), MapOf(*s)), "");
}

TEST(MechanicsRunners, Stage10SlidingBlockVanishesAtStep15) {
  auto s = LoadedStage(10);
  s->stage.scriptStepA = 46;  // the wall parked at its limit
  ScriptFramesTo(*s, 1 + 14 * 8);
  Map expected = StoredMap(10);
  Set(expected, "8:79", SpikeRight);
  Set(expected, "8:78; 4:79", Wall);
  // The lift runs on too; leave its columns out of the comparison.
  Map actual = MapOf(*s);
  for (int row = 0; row < kMapRows; ++row)
    for (int col = 86; col < kMapStorageCols; ++col) actual[row][col] = expected[row][col];
  EXPECT_EQ(Diff(expected, actual), "");

  Map before = MapOf(*s);
  // Step 15 at 121 turns the head into Wall and empties the rest; step 16 at 129 empties the last
  // cell and wraps scriptStepB to 0.
  ScriptFramesTo(*s, 1 + 15 * 8);
  EXPECT_EQ(Changes(before, MapOf(*s)), CellCodes({{"8:79", Wall}, {"4:79; 8:78", Empty}}));
  before = MapOf(*s);
  ScriptFramesTo(*s, 1 + 16 * 8);
  // Only columns 0-85 are compared, since the lift, stepping every 16 frames, also steps at 129 =
  // 1 + 8 * 16.
  EXPECT_EQ(InColumns(Changes(before, MapOf(*s)), 0, 85), CellCodes({{"8:79", Empty}}));
  EXPECT_EQ(s->stage.scriptStepB, 0);
}

// Stage 20's lift columns split by the way their spikes move.
struct Lift20 {
  // Columns whose spike only rises, whose spike rises while another descends, and whose spike only
  // descends.
  std::set<int> risingOnly, crossing, descendingOnly;
};

// A column in both lists goes to crossing, one in rising only to risingOnly, one in descending
// only to descendingOnly; 86 is in both, so it is crossing.
Lift20 Stage20Columns() {
  const std::set<int> rising = {86, 88, 89, 90, 92, 93, 95, 96, 97, 98, 101,
                                104, 106, 109, 110, 112, 113, 117, 120, 121, 122};
  const std::set<int> descending = {86, 87, 88, 90, 91, 92, 94, 95, 96, 98, 99, 100,
                                    101, 102, 103, 105, 107, 108, 111, 114, 115, 116, 118, 119};
  Lift20 out;
  for (int c : rising) (descending.count(c) ? out.crossing : out.risingOnly).insert(c);
  for (int c : descending)
    if (!rising.count(c)) out.descendingOnly.insert(c);
  return out;
}

void SetColumns(Map& m, int row, const std::set<int>& cols, int code) {
  for (int col : cols) m[row][col] = code;
}

// Only the lift moves: the wall and the block runner are parked at their limits.
std::unique_ptr<GameState> Stage20LiftOnly() {
  auto s = LoadedStage(20);
  // 46 and 17 are the counters the other tests show as the wall's and the block runner's limits.
  s->stage.scriptStepA = 46;
  s->stage.scriptStepB = 17;
  return s;
}

TEST(MechanicsSpikeLift, Stage20CrossingSpikesVanishTogetherAtStep3) {
  const Lift20 cols = Stage20Columns();
  ASSERT_EQ(cols.crossing, (std::set<int>{86, 88, 90, 92, 95, 96, 98, 101}));
  auto s = Stage20LiftOnly();
  // Step 3 at frame 49 puts rising spikes in row 3 and descending ones in row 4; where a column
  // has both, both cells are expected Empty.
  ScriptFramesTo(*s, 1 + 3 * 16);
  Map expected = StoredMap(20);
  SetColumns(expected, 3, cols.risingOnly, SpikeUp);
  SetColumns(expected, 4, cols.descendingOnly, SpikeDown);
  expected[1][102] = SpikeDownOff;  // stored empty, switched off after its first passage starts
  EXPECT_EQ(Diff(expected, MapOf(*s)), "") << "crossing columns: rows 3 and 4 both empty";
  for (int col : cols.crossing) {
    EXPECT_EQ(s->stage.map[3][col], Empty);
    EXPECT_EQ(s->stage.map[4][col], Empty);
  }
  // Step 4 at 65: the crossing spikes reappear past each other, rising in row 2 and descending in
  // row 5.
  ScriptFramesTo(*s, 1 + 4 * 16);
  for (int col : cols.crossing) {
    EXPECT_EQ(s->stage.map[2][col], SpikeUp);
    EXPECT_EQ(s->stage.map[5][col], SpikeDown);
  }
}

TEST(MechanicsSpikeLift, Stage20Column102LosesItsFloorSpikeForGood) {
  const Lift20 cols = Stage20Columns();
  std::set<int> allRising = cols.risingOnly, allDescending = cols.descendingOnly;
  allRising.insert(cols.crossing.begin(), cols.crossing.end());
  allDescending.insert(cols.crossing.begin(), cols.crossing.end());
  auto s = Stage20LiftOnly();

  // Step 5 at frame 81: rising spikes reach row 1 and descending ones row 6, while descending-only
  // columns leave SpikeDownOff in row 1.
  ScriptFramesTo(*s, 1 + 5 * 16);
  Map expected = StoredMap(20);
  SetColumns(expected, 1, allRising, SpikeUp);
  SetColumns(expected, 1, cols.descendingOnly, SpikeDownOff);
  SetColumns(expected, 6, allDescending, SpikeDown);  // (6, 102) loses its stored 8
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");

  ScriptFramesTo(*s, 1 + 7 * 16);  // step 6, then step 0 again
  expected = StoredMap(20);
  // Back at step 0 the spikes are in their starting rows, 6 for rising and 1 for descending, but
  // (6,102) stays Empty.
  SetColumns(expected, 6, allRising, SpikeUp);
  SetColumns(expected, 1, allDescending, SpikeDown);
  expected[6][102] = Empty;
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");
  EXPECT_EQ(s->stage.scriptStepC, 1);
}

TEST(MechanicsSpikeLift, Stage10RisesOnlyAndReturnsToItsStoredRows) {
  const std::set<int> rising = {86, 88, 89, 90, 92, 93, 95, 96, 97, 98, 101,
                                102, 104, 106, 109, 110, 112, 113, 117, 120, 121, 122};
  auto s = LoadedStage(10);
  s->stage.scriptStepA = 46;
  s->stage.scriptStepB = 17;
  for (int k = 0; k <= 6; ++k) {
    // At step k, frame 1 + 16k, the rising spikes sit in row 6 - k up to k 5; step 6 at frame 97
    // leaves the stored layout.
    ScriptFramesTo(*s, 1 + 16 * k);
    Map expected = StoredMap(10);
    if (k <= 5) SetColumns(expected, 6 - k, rising, SpikeUp);
    EXPECT_EQ(Diff(expected, MapOf(*s)), "") << "step " << k;
  }
}

// Periods 8, 12 and 16 meet every 48 frames.
TEST(MechanicsScripts, WideStagesStepAllThreeScriptsAtFrames1_49_97) {
  for (int stage : {10, 20}) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    auto s = LoadedStage(stage);
    std::vector<int> allThree;
    for (int f = 1; f <= 97; ++f) {
      const int a = s->stage.scriptStepA, b = s->stage.scriptStepB, c = s->stage.scriptStepC;
      ScriptFramesTo(*s, f);
      if (a != s->stage.scriptStepA && b != s->stage.scriptStepB && c != s->stage.scriptStepC) allThree.push_back(f);
    }
    EXPECT_EQ(allThree, (std::vector<int>{1, 49, 97}));
    // By frame 97 the wall, period 12, has taken steps at 1, 13, ..., 97, nine in all; the runner,
    // period 8, thirteen; the lift, period 16, seven, wrapping it to 0.
    EXPECT_EQ(s->stage.scriptStepA, 9);
    EXPECT_EQ(s->stage.scriptStepB, 13);
    EXPECT_EQ(s->stage.scriptStepC, 0);

    Map expected = StoredMap(stage);
    // Wall step 8 leaves the wall at column 8, and runner step 12 leaves the block as spike at
    // 8:77 with walls at 8:76 and 4:77.
    SetClearingWall(expected, 8);
    Set(expected, "8:77", SpikeRight);
    Set(expected, "8:76; 4:77", Wall);
    if (stage == 20) {
      // After step 6 the crossing columns lose both their stored off spikes.
      SetColumns(expected, 1, Stage20Columns().crossing, Empty);
      SetColumns(expected, 6, Stage20Columns().crossing, Empty);
      expected[1][102] = SpikeDownOff;
      expected[6][102] = Empty;
    }
    EXPECT_EQ(Diff(expected, MapOf(*s)), "");
  }
}

TEST(MechanicsScripts, AClearedStage18KeepsItsRunnersUntilTheNextStageLoads) {
  auto s = LoadedStage(18);
  // Frame 41 = 1 + 5 * 8 is step 5, so the counter reads 6 from here on.
  ScriptFramesTo(*s, 1 + 5 * 8);
  const Map atClear = MapOf(*s);
  ASSERT_NE(Diff(StoredMap(18), atClear), "");
  s->run.isCleared = 1;
  // Frames 42-400 run cycles and scripts while isCleared is set, and neither map nor counter
  // moves.
  for (int f = 42; f <= 400; ++f) Frame(*s, f);
  EXPECT_EQ(Diff(atClear, MapOf(*s)), "");
  EXPECT_EQ(s->stage.scriptStepA, 6);

  ApplyRetrySet(*s);  // R after a clear: the next stage
  LoadStageMap(*s);
  // After a clear the retry moves to stage 19 and loads its stored layout with the counter at 0.
  EXPECT_EQ(s->menu.stageNumber, 19);
  EXPECT_EQ(s->stage.scriptStepA, 0);
  EXPECT_EQ(Diff(StoredMap(19), MapOf(*s)), "");
}

// A counter outside its steps (never set by the game) writes nothing.
TEST(MechanicsScripts, ACounterOutsideItsStepsWritesNothing) {
  // -1, -50 and 1000 lie outside every script's steps; the map stays stored and scriptStepA is not
  // advanced either.
  for (int counter : {-1, -50, 1000}) {
    auto s = LoadedStage(20);
    s->stage.scriptStepA = counter;
    s->stage.scriptStepB = counter;
    s->stage.scriptStepC = counter;
    ScriptFramesTo(*s, 1);
    EXPECT_EQ(Diff(StoredMap(20), MapOf(*s)), "") << "counter " << counter;
    EXPECT_EQ(s->stage.scriptStepA, counter);
  }
}

}  // namespace
