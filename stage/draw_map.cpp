#include "stage/draw_map.h"

#include <algorithm>

#include "core/tile_codes.h"

namespace {

constexpr double kQuarterTurn = 1.570796327;        // points right
constexpr double kHalfTurn = 3.141592654;           // points down
constexpr double kThreeQuarterTurn = 4.712388981;   // points left

void DrawTurned(int x, int y, double angle, int image) {
  DrawRotatedImage(x + kTileSize / 2, y + kTileSize / 2, 1.0, angle, image, 1, 0);
}

void DrawCell(const GameState& s, const int* tiles, int code, int x, int y) {
  switch (code) {
    case Empty: DrawImage(x, y, tiles[0], 1); break;
    case Wall: DrawImage(x, y, tiles[1], 1); break;
    case SpikeUp: DrawImage(x, y, tiles[2], 1); break;
    case Goal: DrawImage(x, y, tiles[3], 1); break;
    case SpikeLeft: DrawTurned(x, y, kThreeQuarterTurn, tiles[2]); break;
    case SpikeRight: DrawTurned(x, y, kQuarterTurn, tiles[2]); break;
    case SpikeDown: DrawTurned(x, y, kHalfTurn, tiles[2]); break;
    // In speed-run mode checkpoints do nothing, so they look like empty space.
    case Checkpoint: DrawImage(x, y, s.speedRunMode == 0 ? tiles[4] : tiles[0], 1); break;
    case SpikeUpOff: DrawImage(x, y, tiles[5], 1); break;
    case SpikeDownOff: DrawTurned(x, y, kHalfTurn, tiles[5]); break;
    case SpikeLeftOff: DrawTurned(x, y, kThreeQuarterTurn, tiles[5]); break;
    case SpikeRightOff: DrawTurned(x, y, kQuarterTurn, tiles[5]); break;
    case BlockOff: DrawImage(x, y, tiles[6], 1); break;
    default: DrawImage(x, y, tiles[1], 1); break;  // never stored; shown as a wall
  }
}

}  // namespace

void DrawMap(const GameState& s) {
  const int* tiles = nullptr;
  if (s.stageNumber >= 1 && s.stageNumber <= 10) {
    DrawImage(0, 0, s.imgBackA, 1);
    tiles = s.Tile;
  } else if (s.stageNumber <= kStageCount) {
    // Stages 11-20 and the title: the second background, darkened over the cleared screen.
    SetBlendMode(1, 150);
    DrawImage(0, 0, s.imgBackB, 1);
    SetBlendMode(0, 0);
    tiles = s.Tile2;
  } else {
    return;
  }

  // The sizes come from the state; never read past the storage whatever they hold.
  const int rows = std::clamp(s.mapRows, 0, kMapRows);
  const int cols = std::clamp(s.mapCols, 0, kMapStorageCols);
  for (int row = 0; row < rows; ++row) {
    const int y = kTileSize * row;
    for (int col = 0; col < cols; ++col) {
      const int x = kTileSize * col + s.scrollX;
      if (x <= -kTileSize || x >= kScreenWidth) continue;  // wholly outside the window
      DrawCell(s, tiles, s.map[row][col], x, y);
    }
  }
}
