// Tile codes of the working map. Only Wall is solid.
#pragma once

enum TileCode : int {
  Empty = 0,
  Wall = 1,
  SpikeUp = 2,
  Goal = 3,
  SpikeLeft = 4,
  SpikeRight = 5,
  SpikeDown = 6,
  Checkpoint = 7,
  SpikeUpOff = 8,
  SpikeDownOff = 9,
  SpikeLeftOff = 10,
  SpikeRightOff = 11,
  BlockOff = 12,
};

constexpr int kTileCodeCount = 13;
