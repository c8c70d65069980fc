// The game's pictures, each drawn from shapes and the built-in font.
#pragma once

#include "canvas.h"

namespace pictures {

constexpr int kCell = 40;  // tile and character cells are 40 x 40
constexpr int kScreenW = 640, kScreenH = 480;

// Colours of one tile set; the two sets differ only in these.
struct TileTheme {
  bool crystalWalls;  // faceted crystal blocks instead of bricks
  Rgba wallLight, wallBase, wallDark, wallEdge;
  Rgba spikeLight, spikeDark, spikeEdge, plate;
  Rgba goalGlow, goalStar, goalEdge;
  Rgba flag, flagLight, pole;
  Rgba ghost;  // outlines of switched-off tiles
};
TileTheme DayTiles();
TileTheme NightTiles();

// 7 cells in a row: empty, wall, spike, goal, checkpoint, spike off, block off.
Canvas MakeTileSet(const TileTheme& theme);
// One cell of a tile set, for scenery drawn from tiles.
Canvas MakeTile(const TileTheme& theme, int cell);

enum class Pose { Walk1, Walk2, Rise, Out };
// One 40 x 40 character cell, facing right; scale draws it larger or smaller.
Canvas MakeCharacter(Pose pose, float scale = 1.0f);
// 8 cells, 4 across and 2 down, in the order the game picks them.
Canvas MakeCharacterSheet();

Canvas MakeDayBackground();
Canvas MakeNightBackground();
Canvas MakeTitle();
Canvas MakeCursor();
Canvas MakeClear();
Canvas MakeGameOver();
Canvas MakeTimePanel();
Canvas MakeRetryPanel();

// The application icon, size x size pixels: the character on a rounded tile.
inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};
Canvas MakeIcon(int size);

}  // namespace pictures
