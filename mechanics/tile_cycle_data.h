// Timed tile cycles: per stage, cells rewritten whenever frameCount mod the
// period hits one of their phases. The tables are built at compile time from
// compact descriptions (cell groups sharing phases, runs of wave cells).
#pragma once

#include <array>
#include <span>

#include "core/tile_codes.h"
#include "mechanics/cell_list.h"

struct CycleWrite {
  int phase;  // 1 to period - 1; never 0, so nothing is written before the timer starts
  int row;
  int col;
  int code;
};

struct TileCycle {
  int stage;
  int period;
  std::span<const CycleWrite> writes;
};

// Every tile cycle of the game, in the order they are applied.
std::span<const TileCycle> TileCycles();

namespace cycle_data {

// Cells that become codeA at phaseA and codeB at phaseB.
struct CellSwitch {
  std::string_view cells;  // "row:col,col; row:col"
  int phaseA;
  int codeA;
  int phaseB;
  int codeB;
};

// One blinking block of stages 5 and 15: a Wall at wallPhase in both stages,
// a BlockOff again at the stage's own phase.
struct BlinkingBlock {
  int row;
  int col;
  int wallPhase;
  int stage5OffPhase;
  int stage15OffPhase;
};

// Spikes of a row that switch on one after another from the run's first
// column, each live for kWaveLive frames. Only columns firstWritten to
// lastWritten are part of the cycle; their index still counts from firstCol.
struct WaveRun {
  int row;
  int firstCol;
  int firstWritten;
  int lastWritten;
};

constexpr int kWaveStep = 5;
constexpr int kWaveLive = 50;

constexpr int WaveOnPhase(int index) { return index == 0 ? 1 : kWaveStep * index; }
constexpr int WaveOffPhase(int index) { return kWaveLive + kWaveStep * index; }

constexpr int CountWrites(std::span<const CellSwitch> groups) {
  int n = 0;
  for (const CellSwitch& g : groups) n += 2 * cell_list::Count(g.cells);
  return n;
}

constexpr int CountWrites(std::span<const BlinkingBlock> blocks) { return 2 * static_cast<int>(blocks.size()); }

constexpr int CountWrites(std::span<const WaveRun> runs) {
  int n = 0;
  for (const WaveRun& r : runs) n += 2 * (r.lastWritten - r.firstWritten + 1);
  return n;
}

template <std::size_t N>
constexpr std::array<CycleWrite, N> Expand(std::span<const CellSwitch> groups) {
  std::array<CycleWrite, N> out{};
  std::size_t n = 0;
  for (const CellSwitch& g : groups) {
    cell_list::ForEach(g.cells, [&](int row, int col) {
      out[n++] = {g.phaseA, row, col, g.codeA};
      out[n++] = {g.phaseB, row, col, g.codeB};
    });
  }
  if (n != N) throw "cycle table: write count mismatch";
  return out;
}

template <std::size_t N>
constexpr std::array<CycleWrite, N> Expand(std::span<const BlinkingBlock> blocks, int stage) {
  std::array<CycleWrite, N> out{};
  std::size_t n = 0;
  for (const BlinkingBlock& b : blocks) {
    out[n++] = {b.wallPhase, b.row, b.col, Wall};
    out[n++] = {stage == 5 ? b.stage5OffPhase : b.stage15OffPhase, b.row, b.col, BlockOff};
  }
  if (n != N) throw "cycle table: write count mismatch";
  return out;
}

template <std::size_t N>
constexpr std::array<CycleWrite, N> Expand(std::span<const WaveRun> runs) {
  std::array<CycleWrite, N> out{};
  std::size_t n = 0;
  for (const WaveRun& r : runs) {
    for (int col = r.firstWritten; col <= r.lastWritten; ++col) {
      const int index = col - r.firstCol;
      out[n++] = {WaveOnPhase(index), r.row, col, SpikeUp};
      out[n++] = {WaveOffPhase(index), r.row, col, SpikeUpOff};
    }
  }
  if (n != N) throw "cycle table: write count mismatch";
  return out;
}

}  // namespace cycle_data
