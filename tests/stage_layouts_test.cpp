// The stored layouts against their summary and count tables. A failure here
// means a layout file is mistyped: fix the file, not the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "core/tile_codes.h"
#include "stage/layouts.h"
#include "stage/tile_map.h"

namespace {

using Cell = std::pair<int, int>;  // (row, column)

struct LayoutFacts {
  // One entry per stage: expected width, goal cell, checkpoint cells and the cell count for each
  // code.
  int stage;
  int cols;
  Cell goal;
  std::vector<Cell> checkpoints;
  // Cells of each code, in the order . # 2 3 4 5 6 7 8 9 A C.
  int counts[12];
};

// Entry i is the code whose count sits in column i of the counts table. SpikeRightOff is
// deliberately absent, so any cell holding it makes the totals fall short.
const int kCountedCodes[12] = {Empty,      Wall,       SpikeUp,    Goal,         SpikeLeft,    SpikeRight,
                               SpikeDown,  Checkpoint, SpikeUpOff, SpikeDownOff, SpikeLeftOff, BlockOff};

const std::vector<LayoutFacts>& Facts() {
  // Built once on first call. Each row's counts must add up to the map size; for stage 1,
  // 323+240+7+1+3+2 = 576 = 12 rows × 48 columns.
  static const std::vector<LayoutFacts> facts = {
      {1, 48, {1, 39}, {{10, 31}, {10, 36}}, {323, 240, 7, 1, 3, 0, 0, 2, 0, 0, 0, 0}},
      {2, 48, {3, 1}, {{6, 45}}, {412, 114, 48, 1, 0, 0, 0, 1, 0, 0, 0, 0}},
      {3, 48, {11, 45}, {{2, 36}, {10, 21}}, {301, 235, 8, 1, 11, 9, 9, 2, 0, 0, 0, 0}},
      {4, 48, {2, 46}, {{8, 4}, {8, 42}}, {245, 266, 18, 1, 5, 4, 35, 2, 0, 0, 0, 0}},
      {5, 48, {10, 8}, {{1, 7}, {1, 45}}, {345, 100, 70, 1, 0, 0, 37, 2, 0, 0, 0, 21}},
      {6, 48, {4, 43}, {{1, 45}, {7, 5}}, {251, 259, 13, 1, 0, 2, 11, 2, 24, 12, 1, 0}},
      {7, 48, {7, 46}, {{10, 19}, {10, 46}}, {373, 185, 2, 1, 0, 11, 2, 2, 0, 0, 0, 0}},
      {8, 48, {1, 46}, {{2, 15}, {9, 31}}, {337, 198, 11, 1, 6, 6, 15, 2, 0, 0, 0, 0}},
      {9, 48, {5, 42}, {{1, 17}, {1, 35}}, {219, 286, 18, 1, 13, 12, 19, 2, 6, 0, 0, 0}},
      {10, 128, {1, 81}, {{3, 64}, {3, 123}, {9, 47}, {10, 80}}, {940, 303, 95, 1, 26, 30, 94, 4, 43, 0, 0, 0}},
      {11, 48, {1, 39}, {{5, 16}, {10, 31}}, {291, 212, 14, 1, 29, 17, 10, 2, 0, 0, 0, 0}},
      {12, 48, {3, 1}, {{6, 45}}, {315, 83, 73, 1, 11, 4, 84, 1, 0, 4, 0, 0}},
      {13, 48, {10, 43}, {{1, 5}, {10, 22}, {10, 33}}, {245, 234, 25, 1, 14, 17, 37, 3, 0, 0, 0, 0}},
      {14, 48, {2, 46}, {{8, 4}, {8, 42}}, {230, 227, 30, 1, 22, 18, 46, 2, 0, 0, 0, 0}},
      {15, 48, {10, 8}, {{1, 7}, {1, 45}}, {304, 53, 80, 1, 18, 15, 82, 2, 0, 0, 0, 21}},
      {16, 48, {4, 43}, {{1, 45}, {7, 5}, {7, 28}, {10, 24}}, {149, 259, 19, 1, 4, 7, 28, 4, 51, 53, 1, 0}},
      {17, 48, {7, 46}, {{10, 26}, {10, 32}, {10, 46}}, {299, 211, 13, 1, 11, 26, 12, 3, 0, 0, 0, 0}},
      {18, 48, {1, 46}, {{2, 15}, {9, 32}}, {317, 181, 41, 1, 5, 5, 24, 2, 0, 0, 0, 0}},
      {19, 48, {5, 42}, {{1, 17}, {1, 35}}, {195, 287, 19, 1, 14, 17, 30, 2, 11, 0, 0, 0}},
      {20, 128, {1, 81}, {{3, 64}, {3, 123}, {9, 47}, {10, 80}}, {848, 325, 111, 1, 35, 29, 113, 4, 46, 23, 0, 1}},
  };
  return facts;
}

// Scans row by row, left to right, and only up to the layout's own width, so results come out
// sorted by (row, column).
std::vector<Cell> CellsHolding(const StageLayout& layout, int code) {
  std::vector<Cell> found;
  for (int row = 0; row < kMapRows; ++row)
    for (int col = 0; col < layout.cols; ++col)
      if (layout.cells[row][col] == code) found.emplace_back(row, col);
  return found;
}

TEST(StageLayouts, WidthGoalAndCheckpointsMatchTheSummary) {
  for (const LayoutFacts& f : Facts()) {
    SCOPED_TRACE(f.stage);
    const StageLayout& layout = StoredLayout(f.stage);
    EXPECT_EQ(layout.cols, f.cols);
    EXPECT_EQ(layout.cols, StageCols(f.stage));
    // Comparing against a one-element vector requires exactly one goal cell, at the listed place.
    EXPECT_EQ(CellsHolding(layout, Goal), std::vector<Cell>{f.goal});
    std::vector<Cell> expected = f.checkpoints;
    // The table lists checkpoints in any order; sorting them matches the row-major order
    // CellsHolding returns.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CellsHolding(layout, Checkpoint), expected);
  }
}

TEST(StageLayouts, CellsOfEachCodeMatchTheCountTable) {
  for (const LayoutFacts& f : Facts()) {
    SCOPED_TRACE(f.stage);
    const StageLayout& layout = StoredLayout(f.stage);
    int counted = 0;
    for (int i = 0; i < 12; ++i) {
      const int n = static_cast<int>(CellsHolding(layout, kCountedCodes[i]).size());
      // The message names the code, so a failing count points at the column of the table to check.
      EXPECT_EQ(n, f.counts[i]) << "code " << kCountedCodes[i];
      counted += n;
    }
    // Every cell holds one of the counted codes: no SpikeRightOff and nothing out of range.
    EXPECT_EQ(counted, kMapRows * f.cols);
  }
}

TEST(StageLayouts, EveryStageStartsOnAnEmptyCellAboveAWallInColumnTwo) {
  for (int stage = 1; stage <= kStageCount; ++stage) {
    SCOPED_TRACE(stage);
    // Row 10, column 2 must be free and row 11, column 2 solid, for every stage.
    EXPECT_EQ(StoredLayout(stage).cells[10][2], Empty);
    EXPECT_EQ(StoredLayout(stage).cells[11][2], Wall);
  }
}

TEST(StageLayouts, EdgeColumnsHoldOnlyWallsAndOutwardFacingSpikes) {
  for (int stage = 1; stage <= kStageCount; ++stage) {
    SCOPED_TRACE(stage);
    const StageLayout& layout = StoredLayout(stage);
    for (int row = 0; row < kMapRows; ++row) {
      SCOPED_TRACE(row);
      const int first = layout.cells[row][0];
      // The only allowed exception is a downward spike in column 0 of row 6 on stage 12.
      const bool downSpikeAllowed = stage == 12 && row == 6;
      EXPECT_TRUE(first == Wall || first == SpikeRight || (first == SpikeDown && downSpikeAllowed))
          << "first column holds " << first;
      const int last = layout.cells[row][layout.cols - 1];
      EXPECT_TRUE(last == Wall || last == SpikeLeft) << "last column holds " << last;
    }
  }
  // Confirms the exception is actually used, so the allowance above cannot outlive the cell it was
  // made for.
  EXPECT_EQ(StoredLayout(12).cells[6][0], SpikeDown);
}

TEST(StageLayouts, EachSecondRoundStageDiffersFromItsFirstRoundStageByTheKnownCells) {
  // The expected number of differing cells between stage n and stage n+10, for n = 1..10.
  const int differing[10] = {78, 145, 108, 75, 169, 115, 158, 121, 31, 150};
  for (int stage = 1; stage <= 10; ++stage) {
    SCOPED_TRACE(stage);
    const StageLayout& a = StoredLayout(stage);
    const StageLayout& b = StoredLayout(stage + 10);
    // ASSERT ends the whole test when the widths differ, because the cell comparison below walks
    // a.cols columns of both layouts.
    ASSERT_EQ(a.cols, b.cols);
    int n = 0;
    for (int row = 0; row < kMapRows; ++row)
      for (int col = 0; col < a.cols; ++col) n += a.cells[row][col] != b.cells[row][col];
    EXPECT_EQ(n, differing[stage - 1]);
  }
}

TEST(StageLayouts, NumbersThatAreNotStagesGiveAnEmptyLayout) {
  // Covers zero, a negative, the first number past the last stage and a far-off value.
  for (int stage : {0, -1, 21, 1000}) {
    const StageLayout& layout = StoredLayout(stage);
    EXPECT_EQ(layout.cols, 0);
    int nonEmpty = 0;
    // Checks the entire storage array, not only the first cols columns, because an empty layout
    // has zero width.
    for (const auto& row : layout.cells)
      for (int cell : row) nonEmpty += cell != Empty;
    EXPECT_EQ(nonEmpty, 0);
  }
}

}  // namespace
