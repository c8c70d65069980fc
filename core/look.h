// How the game looks: the pictures and colours the draw steps show the state
// with. The top of each program that draws loads it once at start-up and
// hands it to the pass; it is not state, so no rule sees it, no hash or replay
// holds it, and a program that draws nothing needs none.
#pragma once

#include "platform/platform.h"

struct Look {
  int Character[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int Tile[7] = {-1, -1, -1, -1, -1, -1, -1};
  int Tile2[7] = {-1, -1, -1, -1, -1, -1, -1};
  int imgTitle = kNoImage;
  int imgCursor = kNoImage;
  int imgClear = kNoImage;
  int imgGameOver = kNoImage;
  int imgBackA = kNoImage;
  int imgBackB = kNoImage;
  int imgTimeUi = kNoImage;
  int imgRetryUi = kNoImage;
  Colour colourRed = 0;
  Colour colourWhite = 0;
  Colour colourYellow = 0;
  Colour colourBlack = 0;
};
