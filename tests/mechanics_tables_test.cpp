// What the cycle and script tables must keep: how cells switch, what they
// start as, that scripts finish before they start over, and the rules that
// let the writes of one frame land in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

std::set<int> Union(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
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

// A wave: spikes along the floor row that come alive one column to the right
// every 5 frames and stay alive 50 frames (the first column from frame 1).
TEST(MechanicsTables, WavesSwitchOnLeftToRightAndStayLiveFiftyFrames) {
  int waves = 0;
  for (const TileCycle& cycle : TileCycles()) {
    bool wave = !cycle.writes.empty();
    for (const CycleWrite& w : cycle.writes) wave = wave && w.row == 10 && (w.code == SpikeUp || w.code == SpikeUpOff);
    if (!wave) continue;
    ++waves;
    std::map<int, std::map<int, int>> phases;  // column -> code -> phase
    for (const CycleWrite& w : cycle.writes) phases[w.col][w.code] = w.phase;
    for (const auto& [col, at] : phases) {
      SCOPED_TRACE("stage " + std::to_string(cycle.stage) + " column " + std::to_string(col));
      ASSERT_EQ(at.size(), 2u);
      const int on = at.at(SpikeUp);
      EXPECT_EQ(at.at(SpikeUpOff), on == 1 ? 50 : on + 50);
      if (phases.count(col + 1)) {
        EXPECT_EQ(phases[col + 1][SpikeUp], on == 1 ? 5 : on + 5);
      }
    }
  }
  EXPECT_GT(waves, 0);
}

// Stages 11-20 repeat the scripts of stages 1-10 with the same kinds,
// counters and timing; within a stage each script has a counter of its own.
TEST(MechanicsTables, ScriptsOfAStageAndItsTwinTenStagesOnAgree) {
  std::map<int, std::vector<const StageScript*>> byStage;
  for (const StageScript& script : StageScripts()) byStage[script.stage].push_back(&script);
  ASSERT_FALSE(byStage.empty());
  for (const auto& [stage, scripts] : byStage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    const int twin = stage > 10 ? stage - 10 : stage + 10;
    ASSERT_TRUE(byStage.count(twin));
    const auto& other = byStage.at(twin);
    ASSERT_EQ(scripts.size(), other.size());
    std::vector<int StageState::*> counters;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      const StageScript& a = *scripts[i];
      const StageScript& b = *other[i];
      EXPECT_EQ(std::count(counters.begin(), counters.end(), a.counter), 0) << "script " << i << " shares a counter";
      counters.push_back(a.counter);
      EXPECT_TRUE(a.counter == b.counter);
      EXPECT_EQ(a.kind, b.kind);
      EXPECT_EQ(a.period, b.period);
      EXPECT_EQ(a.limit, b.limit);
      EXPECT_GT(a.period, 0);
      // The wall stops at its limit; runners and lifts start over.
      EXPECT_EQ(a.cycling, a.kind != ScriptKind::AdvancingWall);
      EXPECT_EQ(a.wall != nullptr, a.kind == ScriptKind::AdvancingWall);
      EXPECT_EQ(a.lift != nullptr, a.kind == ScriptKind::SpikeLift);
      EXPECT_EQ(a.runners.empty(), a.kind != ScriptKind::Runner);
    }
  }
}

// A runner is a straight path whose head points the way it runs (a sliding
// block alone has no trail), and it has left its path empty before its
// script starts over; a lift likewise ends before it starts again.
TEST(MechanicsTables, RunnersAndLiftsFinishBeforeTheirScriptStartsOver) {
  for (const StageScript& script : StageScripts()) {
    SCOPED_TRACE("stage " + std::to_string(script.stage));
    if (script.kind == ScriptKind::SpikeLift) {
      EXPECT_GE(script.limit, kLiftTravel + 2);
    }
    for (std::size_t i = 0; i < script.runners.size(); ++i) {
      const RunnerPath& p = script.runners[i];
      SCOPED_TRACE("runner " + std::to_string(i + 1));
      EXPECT_EQ(std::abs(p.rowStep) + std::abs(p.colStep), 1);
      EXPECT_GE(p.length, 2);
      EXPECT_EQ(p.trailingBlock, p.headCode != Wall);
      if (p.trailingBlock) {
        const int pointing = p.colStep > 0 ? SpikeRight : p.colStep < 0 ? SpikeLeft : p.rowStep > 0 ? SpikeDown : SpikeUp;
        EXPECT_EQ(p.headCode, pointing);
      }
      const int lag = p.trailingBlock ? 2 : 1;  // steps from the head's last cell to the path's last clearing
      EXPECT_LE(p.length + lag, script.limit);
    }
  }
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

// A cycle cell starts out as one of the two codes it switches between, or
// empty until its first switch.
TEST(MechanicsTables, CycleCellsStartAsOneOfTheirCodesOrEmpty) {
  for (const TileCycle& cycle : TileCycles()) {
    const Map stored = StoredMap(cycle.stage);
    std::map<Cell, std::set<int>> codes;
    for (const CycleWrite& w : cycle.writes) codes[{w.row, w.col}].insert(w.code);
    for (const auto& [cell, written] : codes) {
      const int start = stored[cell.first][cell.second];
      EXPECT_TRUE(start == Empty || written.count(start))
          << "stage " << cycle.stage << " (" << cell.first << "," << cell.second << ") holds " << start;
    }
  }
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
