#include "stage/draw_map.h"

#include <algorithm>

#include "core/tile_codes.h"

namespace {

// The spike pictures point up; turned clockwise they point the other ways.
constexpr int kPointRight = 1;
constexpr int kPointDown = 2;
constexpr int kPointLeft = 3;

void DrawCell(const MenuState& menu, const int* tiles, int code, int x, int y) {
  switch (code) {
    case Empty: DrawImage(x, y, tiles[0]); break;
    case Wall: DrawImage(x, y, tiles[1]); break;
    case SpikeUp: DrawImage(x, y, tiles[2]); break;
    case Goal: DrawImage(x, y, tiles[3]); break;
    case SpikeLeft: DrawTurnedTile(x, y, tiles[2], kPointLeft); break;
    case SpikeRight: DrawTurnedTile(x, y, tiles[2], kPointRight); break;
    case SpikeDown: DrawTurnedTile(x, y, tiles[2], kPointDown); break;
    // In speed-run mode checkpoints do nothing, so they look like empty space.
    case Checkpoint: DrawImage(x, y, menu.speedRunMode == 0 ? tiles[4] : tiles[0]); break;
    case SpikeUpOff: DrawImage(x, y, tiles[5]); break;
    case SpikeDownOff: DrawTurnedTile(x, y, tiles[5], kPointDown); break;
    case SpikeLeftOff: DrawTurnedTile(x, y, tiles[5], kPointLeft); break;
    case SpikeRightOff: DrawTurnedTile(x, y, tiles[5], kPointRight); break;
    case BlockOff: DrawImage(x, y, tiles[6]); break;
    default: DrawImage(x, y, tiles[1]); break;  // never stored; shown as a wall
  }
}

}  // namespace

void DrawMap(const StageState& stage, const MenuState& menu, int scrollX, const Look& look) {
  const int* tiles = nullptr;
  if (menu.stageNumber >= 1 && menu.stageNumber <= 10) {
    DrawImage(0, 0, look.imgBackA);
    tiles = look.Tile;
  } else if (menu.stageNumber <= kStageCount) {
    // Stages 11-20 and the title: the second background, darkened over the cleared screen.
    SetBlendMode(1, 150);
    DrawImage(0, 0, look.imgBackB);
    SetBlendMode(0, 0);
    tiles = look.Tile2;
  } else {
    return;
  }

  // The width comes from the state; never read past the storage whatever it holds.
  const int cols = std::clamp(stage.mapCols, 0, kMapStorageCols);
  for (int row = 0; row < kMapRows; ++row) {
    const int y = kTileSize * row;
    for (int col = 0; col < cols; ++col) {
      const int x = kTileSize * col + scrollX;
      if (x <= -kTileSize || x >= kScreenWidth) continue;  // wholly outside the window
      DrawCell(menu, tiles, stage.map[row][col], x, y);
    }
  }
}
