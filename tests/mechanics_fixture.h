// Helpers for the stage mechanics tests: whole-map expectations built from the
// stored layout plus the cells that should have changed.
#pragma once

#include <array>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/game_state.h"
#include "mechanics/cell_list.h"
#include "mechanics/mechanics.h"
#include "stage/layouts.h"
#include "stage/tile_map.h"

namespace mech_test {

using Map = std::array<std::array<int, kMapStorageCols>, kMapRows>;
using Cell = std::pair<int, int>;
using CellCode = std::tuple<int, int, int>;  // row, col, code

// What a fresh load of the stage leaves in a fresh map: its stored layout,
// and 0 past its width.
inline Map StoredMap(int stage) {
  const StageLayout& layout = StoredLayout(stage);
  Map m{};
  for (int row = 0; row < kMapRows; ++row)
    for (int col = 0; col < StageCols(stage); ++col) m[row][col] = layout.cells[row][col];
  return m;
}

inline int StoredCode(int stage, int row, int col) { return StoredMap(stage)[row][col]; }

inline Map MapOf(const GameState& s) {
  Map m{};
  for (int row = 0; row < kMapRows; ++row)
    for (int col = 0; col < kMapStorageCols; ++col) m[row][col] = s.stage.map[row][col];
  return m;
}

inline void Set(Map& m, std::string_view cells, int code) {
  cell_list::ForEach(cells, [&](int row, int col) { m[row][col] = code; });
}

inline std::set<Cell> Cells(std::string_view cells) {
  std::set<Cell> out;
  cell_list::ForEach(cells, [&](int row, int col) { out.insert({row, col}); });
  return out;
}

// "" when equal, otherwise the first differing cells.
inline std::string Diff(const Map& expected, const Map& actual) {
  std::ostringstream out;
  int shown = 0;
  for (int row = 0; row < kMapRows; ++row)
    for (int col = 0; col < kMapStorageCols; ++col)
      if (expected[row][col] != actual[row][col] && shown++ < 16)
        out << "(" << row << "," << col << ") expected " << expected[row][col] << " got " << actual[row][col]
            << "; ";
  if (shown > 16) out << shown - 16 << " more";
  return out.str();
}

// The cells whose code differs between two maps, with their new code.
inline std::set<CellCode> Changes(const Map& before, const Map& after) {
  std::set<CellCode> out;
  for (int row = 0; row < kMapRows; ++row)
    for (int col = 0; col < kMapStorageCols; ++col)
      if (before[row][col] != after[row][col]) out.insert({row, col, after[row][col]});
  return out;
}

inline std::set<CellCode> CellCodes(std::initializer_list<std::pair<std::string_view, int>> groups) {
  std::set<CellCode> out;
  for (const auto& [cells, code] : groups)
    cell_list::ForEach(cells, [&](int row, int col) { out.insert({row, col, code}); });
  return out;
}

// A stage just loaded, timer not started.
inline std::unique_ptr<GameState> LoadedStage(int stage) {
  auto s = std::make_unique<GameState>();
  s->menu.stageNumber = stage;
  LoadStageMap(*s);
  return s;
}

// The two mechanics steps of one pass at the given frameCount.
inline void Frame(GameState& s, int frameCount) {
  s.run.frameCount = frameCount;
  ApplyTileCycles(s);
  AdvanceStageScripts(s);
}

// Every frame after the current frameCount up to `last`, as a running timer gives them.
inline void FramesTo(GameState& s, int last) {
  for (int f = s.run.frameCount + 1; f <= last; ++f) Frame(s, f);
}

inline void CycleFramesTo(GameState& s, int last) {
  for (int f = s.run.frameCount + 1; f <= last; ++f) {
    s.run.frameCount = f;
    ApplyTileCycles(s);
  }
}

inline void ScriptFramesTo(GameState& s, int last) {
  for (int f = s.run.frameCount + 1; f <= last; ++f) {
    s.run.frameCount = f;
    AdvanceStageScripts(s);
  }
}

}  // namespace mech_test
