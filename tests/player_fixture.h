// Player tests: a stage entered from the title whose map is replaced by a
// small hand-made grid, so the tests do not depend on the stored layouts.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "core/tile_codes.h"
#include "tests/game_fixture.h"

namespace player_test {

// Grid rows from the top; a row shorter than the map leaves the rest Empty.
// '.' Empty, '#' Wall, 'b' BlockOff (harmless, not solid).
using Rows = std::initializer_list<const char*>;

// Stage 1 has no tile cycles or scripts, so nothing rewrites the grid.
inline std::unique_ptr<GameState> StageWithMap(Rows rows, int playerX, int playerY, int scrollX = 0,
                                               int stage = 1) {
  auto s = StartGame();
  EnterStage(*s, stage);
  Pass(*s);  // loads the stored layout; mapLoaded stays 1, so ours is kept
  for (auto& row : s->stage.map)
    for (int& cell : row) cell = Empty;
  int r = 0;
  for (const char* text : rows) {
    for (int c = 0; text[c] != '\0' && c < kMapStorageCols; ++c)
      s->stage.map[r][c] = text[c] == '#' ? Wall : text[c] == 'b' ? BlockOff : Empty;
    ++r;
  }
  s->player.playerX = playerX;
  s->player.playerY = playerY;
  s->player.scrollX = scrollX;
  s->player.jumpPhase = 0;
  s->player.jumpApexY = 0;
  s->move.alignDirection = 0;
  s->move.walkSpeed = 5;
  s->player.spriteIndex = 1;
  s->run.timerStarted = 0;
  fake::ClearCalls();
  return s;
}

// Open space over a full floor in row 11: a player at y 400 stands on it.
inline std::unique_ptr<GameState> OnFloor(int playerX, int scrollX = 0) {
  auto s = StageWithMap({}, playerX, 400, scrollX);
  for (int c = 0; c < s->stage.mapCols; ++c) s->stage.map[11][c] = Wall;
  return s;
}

inline int MapX(const GameState& s) { return s.player.playerX - s.player.scrollX; }

inline void PassWith(GameState& s, KeySet keys) {
  fake::SetKeys(keys);
  PlayPass(s, TestLook());
}

}  // namespace player_test
