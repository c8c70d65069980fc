// Loading stages into the working map, the safe cell accessor, and map drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/tile_codes.h"
#include "stage/draw_map.h"
#include "stage/layouts.h"
#include "stage/tile_map.h"
#include "tests/game_fixture.h"

namespace {

// Number of cells in columns [from, to) of map that differ from the stage's stored layout.
int DiffersFromStored(const GameState& s, int stage, int from, int to) {
  // Counts cells whose working-map code differs from the stored layout in the column range.
  // Callers use ranges past a stage's width to see what an earlier stage left behind.
  const StageLayout& layout = StoredLayout(stage);
  int n = 0;
  for (int row = 0; row < kMapRows; ++row)
    for (int col = from; col < to; ++col) n += s.stage.map[row][col] != layout.cells[row][col];
  return n;
}

// The stage number moves on the way the run rules move it after a clear.
void GoToNextStageAfterClear(GameState& s) {
  // Marking the run as cleared makes ApplyRetrySet advance to the next stage instead of restarting
  // this one; the tests below rely on 10 leading to 11 and 20 leading to 1.
  s.run.isCleared = 1;
  ApplyRetrySet(s);
}

TEST(StageLoading, EnteringAStageCopiesItsLayoutAndSetsItsSize) {
  for (int stage : {1, 10, 20}) {
    SCOPED_TRACE(stage);
    auto s = StartGame();
    EnterStage(*s, stage);
    EXPECT_EQ(s->stage.mapLoaded, 0);  // Enter only picks the stage; the next pass loads it
    // Only this pass copies the layout, and it turns mapLoaded from 0 to 1.
    Pass(*s);
    EXPECT_EQ(s->stage.mapLoaded, 1);
    EXPECT_EQ(s->stage.mapCols, StageCols(stage));
    EXPECT_EQ(DiffersFromStored(*s, stage, 0, StageCols(stage)), 0);
  }
}

TEST(StageLoading, NarrowStageAfterStageTenKeepsTheWideColumnsItDoesNotUse) {
  auto s = StartGame();
  EnterStage(*s, 10);
  Pass(*s);
  s->stage.map[5][100] = BlockOff;  // as a stage script might have left it
  GoToNextStageAfterClear(*s);
  ASSERT_EQ(s->menu.stageNumber, 11);
  Pass(*s);
  EXPECT_EQ(s->stage.mapCols, 48);
  EXPECT_EQ(DiffersFromStored(*s, 11, 0, 48), 0);
  // Stage 10 stores no BlockOff cells, so the single difference in columns 48–127 is the write at
  // column 100. Loading stage 11 touched only columns 0–47.
  EXPECT_EQ(DiffersFromStored(*s, 10, 48, 128), 1);
  EXPECT_EQ(s->stage.map[5][100], BlockOff);
}

TEST(StageLoading, WrapFromStageTwentyToOneCopiesFortyEightColumns) {
  auto s = StartGame();
  EnterStage(*s, 20);
  Pass(*s);
  GoToNextStageAfterClear(*s);
  ASSERT_EQ(s->menu.stageNumber, 1);
  Pass(*s);
  EXPECT_EQ(s->stage.mapCols, 48);
  EXPECT_EQ(DiffersFromStored(*s, 1, 0, 48), 0);
  // Columns 48–127 still match stage 20 exactly, which shows that loading stage 1 copied just 48
  // columns.
  EXPECT_EQ(DiffersFromStored(*s, 20, 48, 128), 0);
}

TEST(StageLoading, ChangesStayWhileLoadedAndARetryRestoresTheLayout) {
  auto s = StartGame();
  EnterStage(*s, 5);
  Pass(*s);
  // Stand-ins for what the stage scripts write while the stage runs.
  s->stage.map[3][1] = Wall;
  s->stage.map[5][10] = SpikeUpOff;
  s->stage.map[7][47] = SpikeLeft;
  s->stage.map[2][60] = Goal;  // beyond the stage's width
  Pass(*s);
  EXPECT_EQ(s->stage.map[3][1], Wall);  // loaded once per start, not every pass
  // A retry clears mapLoaded, so the next pass copies the stored layout again over the edited
  // cells. Column 60 lies past the width, is not copied, and keeps its Goal.
  ApplyRetrySet(*s);
  Pass(*s);
  EXPECT_EQ(s->stage.mapLoaded, 1);
  EXPECT_EQ(DiffersFromStored(*s, 5, 0, 48), 0);
  EXPECT_EQ(s->stage.map[2][60], Goal);
}

TEST(StageLoading, NumbersThatAreNotStagesLoadNothing) {
  for (int stage : {0, -3, 21}) {
    SCOPED_TRACE(stage);
    GameState s;
    s.stage.map[4][4] = SpikeDown;
    s.menu.stageNumber = stage;
    // Called directly on a fresh state. For these numbers it changes no cell, leaves mapLoaded at
    // 0 and leaves mapCols at its default of 48.
    LoadStageMap(s);
    EXPECT_EQ(s.stage.mapLoaded, 0);
    EXPECT_EQ(s.stage.map[4][4], SpikeDown);
    EXPECT_EQ(s.stage.mapCols, 48);
  }
}

TEST(CellAccess, OutsideTheStorageReadsEmptyInsideReadsTheCell) {
  GameState s;
  for (auto& row : s.stage.map)
    for (int& cell : row) cell = Wall;
  s.stage.map[0][0] = Goal;
  s.stage.map[11][127] = SpikeUp;
  s.stage.map[6][48] = SpikeDown;
  s.stage.mapCols = 48;

  struct Case {
    int row, col, expected;
  };
  // The storage is 12 rows by 128 columns. Any index outside it reads Empty, and any index inside
  // it returns the stored cell even past mapCols, as (6, 48) shows.
  const Case cases[] = {
      {-1, 0, Empty},     {-1, 5, Empty},      {12, 5, Empty},   {12, 127, Empty}, {5, -1, Empty},
      {0, -1, Empty},     {5, 128, Empty},     {11, 128, Empty}, {-1, -1, Empty},  {12, 128, Empty},
      {-100000, 3, Empty}, {3, 100000, Empty}, {0, 0, Goal},     {11, 127, SpikeUp},
      {6, 48, SpikeDown},  // past the stage's width but inside the storage
      {6, 47, Wall},      {6, 100, Wall},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CellAt(s, c.row, c.col), c.expected) << "(" << c.row << ", " << c.col << ")";
}

// --- Drawing -------------------------------------------------------------

std::vector<DrawCall> CellDraws() {
  // Keeps only tile draws: plain and turned images, minus the two background pictures.
  std::vector<DrawCall> cells;
  for (const DrawCall& c : fake::Calls()) {
    const bool background =
        c.kind == CallKind::DrawImage && (c.handle == TestLook().imgBackA || c.handle == TestLook().imgBackB);
    if ((c.kind == CallKind::DrawImage || c.kind == CallKind::DrawTurnedTile) && !background) cells.push_back(c);
  }
  return cells;
}

// A started game showing a map four columns wide, the cell under test last, at (row 11, column 3).
std::unique_ptr<GameState> OneCellGame(int stage, int code, int speedRunMode = 0) {
  // Fills the whole storage with walls, then empties the first 4 columns and puts the code under
  // test at (11, 3). A scrollX of -10 shifts every cell 10 pixels left. Clearing the call log
  // leaves only the drawing done later by the test.
  auto s = StartGame();
  s->menu.stageNumber = stage;
  s->menu.speedRunMode = speedRunMode;
  s->stage.mapCols = 4;
  for (auto& row : s->stage.map)
    for (int& cell : row) cell = Wall;  // outside the 4 columns: must not be drawn
  for (int row = 0; row < kMapRows; ++row)
    for (int col = 0; col < 4; ++col) s->stage.map[row][col] = Empty;
  s->stage.map[11][3] = code;
  s->player.scrollX = -10;
  fake::ClearCalls();
  return s;
}

TEST(MapDrawing, EveryCodeDrawsItsTilePictureAtItsCell) {
  struct Case {
    int code;
    int speedRunMode;
    int tile;          // index into the tile set
    int quarterTurns;  // clockwise; 0: drawn upright
  };
  const Case cases[] = {
      {Empty, 0, 0, 0},
      {Wall, 0, 1, 0},
      {SpikeUp, 0, 2, 0},
      {Goal, 0, 3, 0},
      {SpikeLeft, 0, 2, 3},
      {SpikeRight, 0, 2, 1},
      {SpikeDown, 0, 2, 2},
      {Checkpoint, 0, 4, 0},
      {Checkpoint, 1, 0, 0},  // speed-run: looks exactly like an empty cell
      {SpikeUpOff, 0, 5, 0},
      {SpikeDownOff, 0, 5, 2},
      {SpikeLeftOff, 0, 5, 3},
      {SpikeRightOff, 0, 5, 1},
      {BlockOff, 0, 6, 0},
      {13, 0, 1, 0},  // never stored; shown as a wall
      {-1, 0, 1, 0},
      {12345, 1, 1, 0},
  };
  for (int stage : {3, 15}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "stage " << stage << " code " << c.code << " mode " << c.speedRunMode);
      auto s = OneCellGame(stage, c.code, c.speedRunMode);
      DrawMap(*s, TestLook());
      const auto draws = CellDraws();
      // 48 draws means empty cells are drawn too, as tile 0, while the wall-filled columns from 4
      // on are skipped.
      ASSERT_EQ(draws.size(), 48u);  // 12 rows of 4 columns
      const DrawCall& d = draws.back();  // (11, 3) is the last cell drawn
      // Stages up to 10 use the first tile set and later stages the second; the loop checks stage
      // 3 and stage 15.
      const int* tiles = stage <= 10 ? TestLook().Tile : TestLook().Tile2;
      EXPECT_EQ(d.handle, tiles[c.tile]);
      EXPECT_EQ(d.kind, c.quarterTurns == 0 ? CallKind::DrawImage : CallKind::DrawTurnedTile);
      EXPECT_EQ(d.quarterTurns, c.quarterTurns);
      // Column 3 at scrollX -10 gives x = 120 - 10 = 110, and row 11 gives y = 440.
      EXPECT_EQ(d.x, 3 * 40 - 10);  // turned or not, the tile covers its cell
      EXPECT_EQ(d.y, 11 * 40);
    }
  }
}

TEST(MapDrawing, CellsAreDrawnRowByRowLeftToRight) {
  auto s = OneCellGame(1, Goal);
  DrawMap(*s, TestLook());
  const auto draws = CellDraws();
  ASSERT_EQ(draws.size(), 48u);
  for (int i = 0; i < 48; ++i) {
    // Draw i is at row i / 4 and column i % 4; draw 5 lands at x = 40 - 10 = 30, y = 40.
    EXPECT_EQ(draws[i].x, 40 * (i % 4) - 10);
    EXPECT_EQ(draws[i].y, 40 * (i / 4));
  }
}

TEST(MapDrawing, GroupAHasPlainBackgroundGroupBAndTitleBlendTheSecondOne) {
  struct Case {
    int stage;
    bool groupB;
  };
  for (const Case& c : {Case{1, false}, Case{10, false}, Case{11, true}, Case{20, true}, Case{0, true}}) {
    SCOPED_TRACE(c.stage);
    auto s = OneCellGame(c.stage, Wall);
    DrawMap(*s, TestLook());
    const auto& calls = fake::Calls();
    ASSERT_GE(calls.size(), 4u);
    // Group B, and the title screen at stage 0, draw background B between two blend-mode calls:
    // mode 1 with parameter 150 before, and mode 0 with parameter 0 after. Group A draws
    // background A with no blend calls.
    if (c.groupB) {
      EXPECT_EQ(calls[0].kind, CallKind::SetBlendMode);
      EXPECT_EQ(calls[0].mode, 1);
      EXPECT_EQ(calls[0].param, 150);
      EXPECT_EQ(calls[1].kind, CallKind::DrawImage);
      EXPECT_EQ(calls[1].handle, TestLook().imgBackB);
      EXPECT_EQ(calls[2].kind, CallKind::SetBlendMode);
      EXPECT_EQ(calls[2].mode, 0);
      EXPECT_EQ(calls[2].param, 0);
    } else {
      EXPECT_EQ(calls[0].kind, CallKind::DrawImage);
      EXPECT_EQ(calls[0].handle, TestLook().imgBackA);
    }
    const DrawCall& back = calls[c.groupB ? 1 : 0];
    EXPECT_EQ(back.x, 0);  // the background does not scroll
    EXPECT_EQ(back.y, 0);
    int blends = 0;
    for (const DrawCall& call : calls) blends += call.kind == CallKind::SetBlendMode;
    EXPECT_EQ(blends, c.groupB ? 2 : 0);
    const int* tiles = c.groupB ? TestLook().Tile2 : TestLook().Tile;
    // The cells are only empty or wall, so every tile drawn must be picture 0 or 1 of the expected
    // set.
    for (const DrawCall& d : CellDraws()) EXPECT_TRUE(d.handle == tiles[0] || d.handle == tiles[1]);
  }
}

TEST(MapDrawing, StageNumberPastTheLastStageDrawsNothing) {
  auto s = OneCellGame(21, Wall);
  DrawMap(*s, TestLook());
  // No calls at all, not even a background.
  EXPECT_TRUE(fake::Calls().empty());
}

TEST(MapDrawing, ColumnsFromTheStageWidthOnAreNeverDrawn) {
  auto s = StartGame();
  EnterStage(*s, 10);
  Pass(*s);
  GoToNextStageAfterClear(*s);  // to stage 11; columns 48-127 still hold stage 10
  Pass(*s);
  ASSERT_EQ(s->stage.mapCols, 48);
  for (int row = 0; row < kMapRows; ++row)
    for (int col = 48; col < kMapStorageCols; ++col) s->stage.map[row][col] = Goal;
  // A scrollX of -1600 puts column 40 at x = 0. Column 48 would start at x = 320, so every drawn x
  // must be below that.
  s->player.scrollX = -1600;  // columns 40-55 would fill the window
  fake::ClearCalls();
  DrawMap(*s, TestLook());
  const auto draws = CellDraws();
  EXPECT_EQ(draws.size(), 12u * 8u);  // columns 40-47 only
  for (const DrawCall& d : draws) {
    EXPECT_LT(d.x, 320);
    // Tile2[3] is the goal picture, which sits only in the columns past the width.
    EXPECT_NE(d.handle, TestLook().Tile2[3]);
  }
}

TEST(MapDrawing, OnlyCellsReachingIntoTheWindowAreDrawn) {
  struct Case {
    int stage;
    int scrollX;
    int firstCol;
    int lastCol;
  };
  const Case cases[] = {
      {1, 0, 0, 15},          {1, -20, 0, 16},   {1, -40, 1, 16},   {1, -1280, 32, 47},
      {10, -4480, 112, 127},  {20, -4470, 111, 127}, {11, -39, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stage " << c.stage << " scrollX " << c.scrollX);
    auto s = StartGame();
    EnterStage(*s, c.stage);
    Pass(*s);
    s->player.scrollX = c.scrollX;
    fake::ClearCalls();
    DrawMap(*s, TestLook());
    const auto draws = CellDraws();
    const int cols = c.lastCol - c.firstCol + 1;
    ASSERT_EQ(draws.size(), static_cast<std::size_t>(12 * cols));
    // Only the first row's draws are checked; since drawing goes row by row, these are the first
    // cols draws.
    for (int i = 0; i < cols; ++i) {
      const DrawCall& d = draws[i];
      const int expectedLeft = 40 * (c.firstCol + i) + c.scrollX;
      EXPECT_EQ(d.x, expectedLeft);
    }
  }
}

TEST(MapDrawing, AStagePassShowsTheLoadedLayoutOverItsBackground) {
  auto s = StartGame();
  EnterStage(*s, 1);
  fake::ClearCalls();
  Pass(*s);
  // Stage 1's window at scrollX 0: row 0 all walls, (10, 2) empty, (11, 13) a spike.
  int walls = 0, spikes = 0;
  for (const DrawCall& d : CellDraws()) {
    if (d.y == 0 && d.handle == TestLook().Tile[1]) ++walls;
    if (d.y == 440 && d.x == 520 && d.handle == TestLook().Tile[2]) ++spikes;
  }
  EXPECT_EQ(walls, 16);
  EXPECT_EQ(spikes, 1);
  const auto& calls = fake::Calls();
  auto firstImage = std::find_if(calls.begin(), calls.end(),
                                 [](const DrawCall& c) { return c.kind == CallKind::DrawImage; });
  ASSERT_NE(firstImage, calls.end());
  // The first image drawn in a stage-1 pass must be background A, so the tiles end up drawn over
  // it.
  EXPECT_EQ(firstImage->handle, TestLook().imgBackA);
}

}  // namespace
