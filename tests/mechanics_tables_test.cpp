// The cycle and script tables against the level notes: sizes, phases, the
// stored codes under every cell they touch, and the rules that let the writes
// of one frame land in any order.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "mechanics/stage_script_data.h"
#include "mechanics/tile_cycle_data.h"
#include "tests/mechanics_fixture.h"

namespace {

using namespace mech_test;

std::set<Cell> CycleCells(const TileCycle& cycle) {
  std::set<Cell> out;
  for (const CycleWrite& w : cycle.writes) out.insert({w.row, w.col});
  return out;
}

struct ScriptWrite {
  int k;
  int row;
  int col;
  int code;
};

std::vector<ScriptWrite> AllStepWrites(const StageScript& script) {
  std::vector<ScriptWrite> out;
  for (int k = 0; k < script.limit; ++k)
    ScriptStepWrites(script, k, [&](int row, int col, int code) { out.push_back({k, row, col, code}); });
  return out;
}

std::set<Cell> ScriptCells(const StageScript& script) {
  std::set<Cell> out;
  for (const ScriptWrite& w : AllStepWrites(script)) out.insert({w.row, w.col});
  return out;
}

std::set<int> Multiples(int step, int from, int to) {
  std::set<int> out;
  for (int p = from; p <= to; p += step) out.insert(p);
  return out;
}

std::set<int> Union(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

TEST(MechanicsTables, CyclesComeInOrderWithTheirPeriodsPhasesAndCellCounts) {
  const std::set<int> fifths = {1, 40, 80, 120, 160};
  const std::set<int> halves = {1, 50};
  struct Expected {
    int stage;
    int period;
    std::set<int> phases;
    std::size_t cells;
  };
  const std::vector<Expected> expected = {
      {5, 200, fifths, 22},
      {15, 200, fifths, 22},
      {9, 100, halves, 3},
      {19, 100, halves, 4},
      {20, 100, halves, 1},
      {6, 200, fifths, 47},
      {16, 100, {1, 25, 50, 75}, 113},
      {12, 100, halves, 4},
      {9, 105, {1, 5, 10, 40, 45, 50, 55, 60, 90, 95, 100}, 6},
      {19, 105, Union({1}, Multiples(5, 5, 100)), 11},
      {10, 100, Union(Union({1}, Multiples(5, 5, 35)), Multiples(5, 50, 85)), 21},
      {20, 100, Union(Union({1}, Multiples(5, 5, 40)), Multiples(5, 50, 90)), 24},
  };
  const auto cycles = TileCycles();
  ASSERT_EQ(cycles.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("cycle " + std::to_string(i) + " (stage " + std::to_string(expected[i].stage) + ")");
    EXPECT_EQ(cycles[i].stage, expected[i].stage);
    EXPECT_EQ(cycles[i].period, expected[i].period);
    std::set<int> phases;
    for (const CycleWrite& w : cycles[i].writes) phases.insert(w.phase);
    EXPECT_EQ(phases, expected[i].phases);
    EXPECT_EQ(CycleCells(cycles[i]).size(), expected[i].cells);
  }
}

// Each cell switches between an active code and its off partner, once each per
// period; Wall/SpikeUp only at the two cells of stages 6 and 16 that turn to wall.
TEST(MechanicsTables, EveryCycleCellSwitchesBetweenOnePairOfCodesInsideItsStage) {
  const std::set<std::pair<int, int>> pairs = {
      {Wall, BlockOff}, {SpikeUp, SpikeUpOff}, {SpikeDown, SpikeDownOff}, {SpikeLeft, SpikeLeftOff}};
  std::set<std::tuple<int, int, int>> wallAndSpike;
  for (const TileCycle& cycle : TileCycles()) {
    SCOPED_TRACE("stage " + std::to_string(cycle.stage));
    std::map<Cell, std::vector<CycleWrite>> byCell;
    for (const CycleWrite& w : cycle.writes) {
      EXPECT_GT(w.phase, 0);
      EXPECT_LT(w.phase, cycle.period);
      EXPECT_GE(w.row, 0);
      EXPECT_LE(w.row, 10);
      EXPECT_GE(w.col, 0);
      EXPECT_LT(w.col, StageCols(cycle.stage));
      byCell[{w.row, w.col}].push_back(w);
    }
    for (const auto& [cell, writes] : byCell) {
      ASSERT_EQ(writes.size(), 2u) << "(" << cell.first << "," << cell.second << ")";
      EXPECT_NE(writes[0].phase, writes[1].phase);
      const int lo = std::min(writes[0].code, writes[1].code), hi = std::max(writes[0].code, writes[1].code);
      if (lo == Wall && hi == SpikeUp)
        wallAndSpike.insert({cycle.stage, cell.first, cell.second});
      else
        EXPECT_TRUE(pairs.count({lo, hi})) << "(" << cell.first << "," << cell.second << ") " << lo << "/" << hi;
    }
  }
  EXPECT_EQ(wallAndSpike, (std::set<std::tuple<int, int, int>>{{6, 7, 21}, {6, 7, 22}, {16, 7, 21}, {16, 7, 22}}));
}

// Stage 15 shares stage 5's blocks and the phase each appears at, but takes
// each away one phase earlier in the cyclic order 1, 40, 80, 120, 160.
TEST(MechanicsTables, Stage15BlocksLeaveOnePhaseBeforeStage5s) {
  const auto cycles = TileCycles();
  const int order[] = {1, 40, 80, 120, 160};
  auto previous = [&](int phase) {
    for (int i = 0; i < 5; ++i)
      if (order[i] == phase) return order[(i + 4) % 5];
    return -1;
  };
  std::map<Cell, std::map<int, int>> stage5, stage15;  // cell -> code -> phase
  for (const CycleWrite& w : cycles[0].writes) stage5[{w.row, w.col}][w.code] = w.phase;
  for (const CycleWrite& w : cycles[1].writes) stage15[{w.row, w.col}][w.code] = w.phase;
  ASSERT_EQ(stage5.size(), stage15.size());
  for (const auto& [cell, phases] : stage5) {
    ASSERT_TRUE(stage15.count(cell));
    EXPECT_EQ(stage15[cell][Wall], phases.at(Wall));
    EXPECT_EQ(stage15[cell][BlockOff], previous(phases.at(BlockOff)));
  }
}

TEST(MechanicsTables, WavesSwitchOnLeftToRightAndStayLiveFiftyFrames) {
  struct Run {
    int stage;
    int firstCol;
    std::set<int> written;
  };
  std::set<int> stage9 = {36, 37, 38, 44, 45, 46};
  const std::vector<Run> runs = {
      {9, 36, stage9},          {19, 36, Multiples(1, 36, 46)}, {10, 98, Multiples(1, 98, 103)},
      {10, 106, Multiples(1, 106, 112)}, {10, 115, Multiples(1, 115, 122)}, {20, 96, Multiples(1, 96, 102)},
      {20, 104, Multiples(1, 104, 111)}, {20, 113, Multiples(1, 113, 121)},
  };
  const auto cycles = TileCycles();
  std::map<int, std::set<Cell>> seen;
  for (const Run& run : runs) {
    const TileCycle* wave = nullptr;
    for (std::size_t i = 8; i < cycles.size(); ++i)
      if (cycles[i].stage == run.stage) wave = &cycles[i];
    ASSERT_NE(wave, nullptr);
    for (int col : run.written) {
      const int i = col - run.firstCol;
      std::set<std::tuple<int, int>> writes;  // phase, code
      for (const CycleWrite& w : wave->writes)
        if (w.row == 10 && w.col == col) writes.insert({w.phase, w.code});
      EXPECT_EQ(writes, (std::set<std::tuple<int, int>>{{i == 0 ? 1 : 5 * i, SpikeUp}, {50 + 5 * i, SpikeUpOff}}))
          << "stage " << run.stage << " column " << col;
      seen[run.stage].insert({10, col});
    }
  }
  for (std::size_t i = 8; i < cycles.size(); ++i) EXPECT_EQ(CycleCells(cycles[i]), seen[cycles[i].stage]);
}

TEST(MechanicsTables, ScriptsComeInOrderWithTheirCountersPeriodsAndLimits) {
  using C = int GameState::*;
  const C A = &GameState::scriptStepA, B = &GameState::scriptStepB, Cc = &GameState::scriptStepC;
  struct Expected {
    int stage;
    C counter;
    int period;
    int limit;
    bool cycling;
    ScriptKind kind;
  };
  const std::vector<Expected> expected = {
      {7, A, 35, 48, false, ScriptKind::AdvancingWall},  {17, A, 35, 48, false, ScriptKind::AdvancingWall},
      {8, A, 8, 18, true, ScriptKind::Runner},           {18, A, 8, 18, true, ScriptKind::Runner},
      {9, A, 8, 10, true, ScriptKind::Runner},           {19, A, 8, 10, true, ScriptKind::Runner},
      {10, A, 12, 46, false, ScriptKind::AdvancingWall}, {10, B, 8, 17, true, ScriptKind::Runner},
      {10, Cc, 16, 7, true, ScriptKind::SpikeLift},      {20, A, 12, 46, false, ScriptKind::AdvancingWall},
      {20, B, 8, 17, true, ScriptKind::Runner},          {20, Cc, 16, 7, true, ScriptKind::SpikeLift},
  };
  const auto scripts = StageScripts();
  ASSERT_EQ(scripts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("script " + std::to_string(i));
    EXPECT_EQ(scripts[i].stage, expected[i].stage);
    EXPECT_TRUE(scripts[i].counter == expected[i].counter);
    EXPECT_EQ(scripts[i].period, expected[i].period);
    EXPECT_EQ(scripts[i].limit, expected[i].limit);
    EXPECT_EQ(scripts[i].cycling, expected[i].cycling);
    EXPECT_EQ(scripts[i].kind, expected[i].kind);
  }
}

// Runner paths as listed: first and last cell, length, head pointing the way it runs.
TEST(MechanicsTables, RunnerPathsMatchTheirListedEndsAndLengths) {
  struct Path {
    int fromRow, fromCol, toRow, toCol, length, head;
  };
  const std::map<int, std::vector<Path>> expected = {
      {8,
       {{0, 30, 0, 16, 15, SpikeLeft}, {1, 30, 1, 16, 15, SpikeLeft}, {4, 16, 4, 30, 15, SpikeRight},
        {0, 1, 0, 14, 14, SpikeRight}, {1, 1, 1, 14, 14, SpikeRight}, {5, 29, 5, 16, 14, SpikeLeft},
        {9, 13, 9, 1, 13, SpikeLeft},  {5, 14, 5, 2, 13, SpikeLeft},   {2, 18, 2, 30, 13, SpikeRight},
        {6, 16, 6, 28, 13, SpikeRight}, {6, 14, 6, 3, 12, SpikeLeft},  {2, 12, 2, 1, 12, SpikeLeft},
        {7, 27, 7, 16, 12, SpikeLeft}, {10, 18, 10, 28, 11, SpikeRight}}},
      {18,
       {{0, 1, 0, 14, 14, SpikeRight}, {1, 1, 1, 14, 14, SpikeRight}, {10, 29, 10, 16, 14, SpikeLeft},
        {9, 13, 9, 1, 13, SpikeLeft},  {5, 2, 5, 14, 13, SpikeRight}, {2, 18, 2, 30, 13, SpikeRight},
        {6, 28, 6, 16, 13, SpikeLeft}, {6, 3, 6, 14, 12, SpikeRight}, {2, 12, 2, 1, 12, SpikeLeft},
        {9, 19, 9, 27, 9, SpikeRight}}},
      {9, {{1, 38, 8, 38, 8, SpikeDown}, {3, 40, 6, 40, 4, SpikeDown}}},
      {19,
       {{1, 38, 8, 38, 8, SpikeDown}, {8, 38, 8, 44, 7, SpikeRight}, {3, 40, 6, 40, 4, SpikeDown},
        {6, 40, 6, 42, 3, SpikeRight}}},
      {10, {{8, 65, 8, 79, 15, SpikeRight}, {4, 65, 4, 79, 15, Wall}}},
      {20, {{8, 65, 8, 79, 15, SpikeRight}, {4, 65, 4, 79, 15, Wall}}},
  };
  std::map<int, int> checked;
  for (const StageScript& script : StageScripts()) {
    if (script.kind != ScriptKind::Runner) continue;
    const auto& paths = expected.at(script.stage);
    ASSERT_EQ(script.runners.size(), paths.size()) << "stage " << script.stage;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const RunnerPath& p = script.runners[i];
      const Path& e = paths[i];
      SCOPED_TRACE("stage " + std::to_string(script.stage) + " runner " + std::to_string(i + 1));
      EXPECT_EQ(p.row, e.fromRow);
      EXPECT_EQ(p.col, e.fromCol);
      EXPECT_EQ(p.row + (p.length - 1) * p.rowStep, e.toRow);
      EXPECT_EQ(p.col + (p.length - 1) * p.colStep, e.toCol);
      EXPECT_EQ(p.length, e.length);
      EXPECT_EQ(p.headCode, e.head);
      EXPECT_EQ(p.trailingBlock, e.head != Wall);  // the sliding block alone has no trail
      const int pointing = p.colStep > 0 ? SpikeRight : p.colStep < 0 ? SpikeLeft : SpikeDown;
      if (p.trailingBlock) {
        EXPECT_EQ(p.headCode, pointing);
      }
    }
    ++checked[script.stage];
  }
  EXPECT_EQ(checked.size(), expected.size());
}

// Within one step of a runner script no two runners meet, so their order is free.
TEST(MechanicsTables, NoRunnerStepWritesACellTwice) {
  for (const StageScript& script : StageScripts()) {
    if (script.kind != ScriptKind::Runner) continue;
    for (int k = 0; k < script.limit; ++k) {
      std::set<Cell> cells;
      ScriptStepWrites(script, k, [&](int row, int col, int) {
        EXPECT_TRUE(cells.insert({row, col}).second)
            << "stage " << script.stage << " step " << k << " (" << row << "," << col << ")";
      });
    }
  }
}

// Every reachable step writes inside rows 0-10 and the stage's own columns,
// except the stage 7/17 wall's last step: its spikes land in column 48.
TEST(MechanicsTables, ScriptWritesStayInsideTheStageSaveTheLastWallStep) {
  for (const StageScript& script : StageScripts()) {
    std::set<std::tuple<int, int, int>> outside;  // k, row, col
    for (const ScriptWrite& w : AllStepWrites(script)) {
      EXPECT_GE(w.row, 0);
      EXPECT_LE(w.row, 10);
      EXPECT_GE(w.col, 0);
      EXPECT_LT(w.col, kMapStorageCols);
      if (w.col >= StageCols(script.stage)) {
        EXPECT_EQ(w.code, SpikeRight);
        outside.insert({w.k, w.row, w.col});
      }
    }
    std::set<std::tuple<int, int, int>> expected;
    if (script.stage == 7 || script.stage == 17)
      for (int row = 0; row <= 10; ++row) expected.insert({47, row, 48});
    EXPECT_EQ(outside, expected) << "stage " << script.stage;
  }
}

TEST(MechanicsTables, NoCellBelongsToTwoCyclesOrScriptsOfOneStage) {
  for (int stage = 1; stage <= kStageCount; ++stage) {
    std::vector<std::pair<std::string, std::set<Cell>>> owners;
    for (const TileCycle& cycle : TileCycles())
      if (cycle.stage == stage) owners.push_back({"cycle P" + std::to_string(cycle.period), CycleCells(cycle)});
    for (const StageScript& script : StageScripts())
      if (script.stage == stage) owners.push_back({"script P" + std::to_string(script.period), ScriptCells(script)});
    for (std::size_t i = 0; i < owners.size(); ++i)
      for (std::size_t j = i + 1; j < owners.size(); ++j)
        for (const Cell& cell : owners[i].second)
          EXPECT_FALSE(owners[j].second.count(cell))
              << "stage " << stage << ": (" << cell.first << "," << cell.second << ") in " << owners[i].first
              << " and " << owners[j].first;
  }
}

// The stored codes under every cycle cell, as the level notes give them.
struct StoredCells {
  int stage;
  std::string_view cells;
  int code;
};

constexpr std::string_view kBlinkCells =
    "3:1,4,6,14,24; 4:12,20,28,33,38,43; 6:4; 9:6,38; 10:15,20,25,29,34,41,45";
constexpr std::string_view kStage16UpOff =
    "1:44; 2:13,15,21,23,29,31,32,36,37,39,40; 3:46; 5:6,30; 7:9,10,17,18,25,26,41,46; 9:6,14,22,30,38; "
    "10:5,7,9,11,13,15,17,19,21,23,25,27,29,31,33,35,37,39,41,43";
constexpr std::string_view kStage16DownOff =
    "2:6,14,22,30,38; 4:13,14; 9:5,7,9,11,13,15,17,19,21,23,25,27,29,31,33,35,37,39,41,43; 10:10,18,26,34,42";

const StoredCells kCycleStoredCodes[] = {
    {5, kBlinkCells, BlockOff},
    {5, "4:17", Empty},
    {15, kBlinkCells, BlockOff},
    {15, "4:17", Empty},
    {9, "8:46; 5:46,44", Empty},
    {19, "8:46; 5:46,44; 2:46", Empty},
    {20, "3:84", BlockOff},
    {6, "1:3; 3:1; 5:2; 7:1", SpikeUp},
    {6, "3:46; 5:45; 7:46", SpikeUpOff},
    {6, "1:10,18,26,34,44; 9:6,14,22,30,38; 5:6; 5:30; 7:9,10,17,18,25,26,33,41,43", SpikeUpOff},
    {6, "2:6,14,22,30,38; 10:10,18,26,34,42; 4:13,14", SpikeDownOff},
    {6, "8:4", SpikeLeftOff},
    {6, "7:21,22", SpikeUp},
    {6, "6:21,22; 4:37,38", Empty},
    {16, "5:2; 7:21,22; 1:3", SpikeUp},
    {16, kStage16UpOff, SpikeUpOff},
    {16, "6:21,22; 4:37,38", Empty},
    {16, kStage16DownOff, SpikeDownOff},
    {16, "8:4", SpikeLeftOff},
    {16, "3:1; 7:1; 5:45", SpikeUpOff},
    {16, "1:4,5,7,8,9,11,12,13,15,16,17,19,20,24,25,27,28,32,33,35,41", SpikeDownOff},
    {12, "1:5,7,9,11", SpikeDownOff},
    {9, "10:36,37,38,44,45,46", SpikeUpOff},
    {19, "10:36,37,38,39,40,41,42,43,44,45,46", SpikeUpOff},
    {10, "10:98,99,100,101,102,103,106,107,108,109,110,111,112,115,116,117,118,119,120,121,122", SpikeUpOff},
    {20, "10:96,97,98,99,100,101,102,104,105,106,107,108,109,110,111,113,114,115,116,117,118,119,120,121",
     SpikeUpOff},
};

TEST(MechanicsTables, CycleCellsSitOnTheirListedStoredCodes) {
  std::map<int, std::set<Cell>> listed;
  for (const StoredCells& group : kCycleStoredCodes) {
    const Map stored = StoredMap(group.stage);
    cell_list::ForEach(group.cells, [&](int row, int col) {
      EXPECT_EQ(stored[row][col], group.code) << "stage " << group.stage << " (" << row << "," << col << ")";
      listed[group.stage].insert({row, col});
    });
  }
  std::map<int, std::set<Cell>> inCycles;
  for (const TileCycle& cycle : TileCycles())
    for (const Cell& cell : CycleCells(cycle)) inCycles[cycle.stage].insert(cell);
  EXPECT_EQ(listed, inCycles);
}

TEST(MechanicsTables, ScriptCellsSitOnTheirListedStoredCodes) {
  for (const StageScript& script : StageScripts()) {
    const Map stored = StoredMap(script.stage);
    SCOPED_TRACE("stage " + std::to_string(script.stage));
    if (script.kind == ScriptKind::Runner) {
      // Paths are empty between passages.
      for (const Cell& cell : ScriptCells(script)) EXPECT_EQ(stored[cell.first][cell.second], Empty);
    } else if (script.kind == ScriptKind::AdvancingWall && !script.wall->clearsBehind) {
      for (int row = 0; row <= 10; ++row) EXPECT_EQ(stored[row][0], SpikeRight);
      EXPECT_EQ(stored[7][46], Goal);
    } else if (script.kind == ScriptKind::SpikeLift) {
      const std::set<int> rising(script.lift->rising.begin(), script.lift->rising.end());
      const std::set<int> descending(script.lift->descending.begin(), script.lift->descending.end());
      EXPECT_EQ(rising.size(), script.stage == 10 ? 22u : 21u);
      EXPECT_EQ(descending.size(), script.stage == 10 ? 0u : 24u);
      for (int col : Union(rising, descending)) {
        SCOPED_TRACE("column " + std::to_string(col));
        const bool up = rising.count(col) > 0, down = descending.count(col) > 0;
        EXPECT_EQ(stored[1][col], down && col != 102 ? SpikeDownOff : Empty);
        for (int row = 2; row <= 5; ++row) EXPECT_EQ(stored[row][col], Empty);
        EXPECT_EQ(stored[6][col], up || col == 102 ? SpikeUpOff : Empty);
      }
    }
  }
}

// Every switched-off spike and every block-off cell of a layout is there to be
// switched by something; one left out would never come alive.
TEST(MechanicsTables, EveryStoredOffCodeIsRewrittenByItsStage) {
  for (int stage = 1; stage <= kStageCount; ++stage) {
    std::set<Cell> rewritten;
    for (const TileCycle& cycle : TileCycles())
      if (cycle.stage == stage)
        for (const Cell& cell : CycleCells(cycle)) rewritten.insert(cell);
    for (const StageScript& script : StageScripts())
      if (script.stage == stage)
        for (const Cell& cell : ScriptCells(script)) rewritten.insert(cell);
    const Map stored = StoredMap(stage);
    for (int row = 0; row < kMapRows; ++row)
      for (int col = 0; col < StageCols(stage); ++col)
        if (stored[row][col] >= SpikeUpOff && stored[row][col] <= BlockOff) {
          EXPECT_TRUE(rewritten.count({row, col}))
              << "stage " << stage << " (" << row << "," << col << ") holds " << stored[row][col];
        }
  }
}

}  // namespace
