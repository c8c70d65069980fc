// What every drawing back end knows, apart from how it draws: how many
// pictures and cells it holds, how many draws a frame holds, how long a text
// may be, how a picture divides into cells and which cells get their quarter
// turns made once. The desktop and the page read these from here, so they
// accept, refuse and cut the same.
#pragma once

#include <cstddef>
#include <cstdio>

namespace drawing {

constexpr int kMaxHandles = 256;   // cells handed out, a whole picture being one
constexpr int kMaxPictures = 64;   // pictures loaded
constexpr int kMaxDraws = 4096;    // draws in one frame; a busier frame is drawn in parts
constexpr int kQuarterTurns = 4;
constexpr int kMaxTurnedCell = 64;  // square cells up to this side get their turns made at loading
constexpr int kTextBufferSize = 512;  // a formatted text longer than this less one byte is cut

// Any number of clockwise quarter turns as 0-3.
constexpr int QuarterTurns(int turns) { return (turns % kQuarterTurns + kQuarterTurns) % kQuarterTurns; }

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// A picture divided into `total` cells of cellWidth x cellHeight, `across`
// to a row and `down` rows, numbered row by row.
struct Grid {
  int total = 0, across = 0, down = 0, cellWidth = 0, cellHeight = 0;

  bool Valid() const {
    return total > 0 && across > 0 && down > 0 && cellWidth > 0 && cellHeight > 0 &&
           total <= static_cast<long long>(across) * down;
  }
  Box Cell(int i) const { return Box{(i % across) * cellWidth, (i / across) * cellHeight, cellWidth, cellHeight}; }
  bool TurnsMade() const { return cellWidth == cellHeight && cellWidth <= kMaxTurnedCell; }
  // Why a width x height picture cannot hold the cells (into reason), or false when it can.
  bool TooSmall(int width, int height, char* reason, std::size_t size) const {
    if (width >= static_cast<long long>(across) * cellWidth && height >= static_cast<long long>(down) * cellHeight)
      return false;
    std::snprintf(reason, size, "%d x %d pixels, too small for %d x %d cells of %d x %d", width, height, across,
                  down, cellWidth, cellHeight);
    return true;
  }
};

}  // namespace drawing
