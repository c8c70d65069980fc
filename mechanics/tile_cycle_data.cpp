/*
 * Builds every timed tile cycle at compile time and hands them out through TileCycles. Each
 * compact table of blinking blocks, two-code cell groups or wave runs is sized by CountWrites and
 * turned by Expand into a fixed array of CycleWrite entries. A write-count mismatch throws, which
 * stops constant evaluation. kTileCycles pairs each array with its stage and period. Stages 9, 19
 * and 20 each appear twice, so two cycles run side by side there.
 */
#include "mechanics/tile_cycle_data.h"

namespace {

using cycle_data::BlinkingBlock;
using cycle_data::CellSwitch;
using cycle_data::CountWrites;
using cycle_data::Expand;
using cycle_data::WaveRun;

// Stages 5 and 15 share their blocks and the phase at which each appears;
// stage 15 takes each block away one phase earlier (the order is cyclic, so
// 160 comes before 1).
constexpr BlinkingBlock kBlinkingBlocks[] = {
    // row, col, wall at, off at (stage 5), off at (stage 15)
    {3, 1, 80, 1, 160},      {3, 4, 120, 40, 1},      {3, 6, 160, 80, 40},     {3, 14, 1, 160, 120},
    {3, 24, 160, 120, 80},   {4, 12, 1, 160, 120},    {4, 17, 80, 40, 1},      {4, 20, 80, 40, 1},
    {4, 28, 160, 120, 80},   {4, 33, 40, 1, 160},     {4, 38, 40, 1, 160},     {4, 43, 120, 80, 40},
    {6, 4, 40, 160, 120},    {9, 6, 1, 120, 80},      {9, 38, 160, 120, 80},   {10, 15, 160, 120, 80},
    {10, 20, 80, 40, 1},     {10, 25, 1, 160, 120},   {10, 29, 120, 80, 40},   {10, 34, 40, 1, 160},
    {10, 41, 80, 40, 1},     {10, 45, 1, 160, 120},
};
// Expand takes stage5OffPhase only when stage is 5; any other number gets the stage 15 column. For
// example, block {3, 4, 120, 40, 1} is a Wall at 120 in both stages, and a BlockOff at 40 in stage
// 5 or at 1 in stage 15.
constexpr auto kStage5 = Expand<CountWrites(kBlinkingBlocks)>(kBlinkingBlocks, 5);
constexpr auto kStage15 = Expand<CountWrites(kBlinkingBlocks)>(kBlinkingBlocks, 15);

// Blocks on a 100-frame clock.
constexpr CellSwitch kStage9Blocks[] = {
    {"8:46", 1, Wall, 50, BlockOff},
    {"5:46,44", 1, BlockOff, 50, Wall},
};
// Repeats stage 9's two groups on the same 1 and 50 phases and adds row 2, column 46.
constexpr CellSwitch kStage19Blocks[] = {
    {"8:46", 1, Wall, 50, BlockOff},
    {"5:46,44", 1, BlockOff, 50, Wall},
    {"2:46", 1, Wall, 50, BlockOff},
};
constexpr CellSwitch kStage20Blocks[] = {
    {"3:84", 1, Wall, 50, BlockOff},
};
constexpr auto kStage9 = Expand<CountWrites(kStage9Blocks)>(kStage9Blocks);
constexpr auto kStage19 = Expand<CountWrites(kStage19Blocks)>(kStage19Blocks);
constexpr auto kStage20 = Expand<CountWrites(kStage20Blocks)>(kStage20Blocks);

// On the 200-frame period the phases fall on 40-frame steps, so groups switch in staggered pairs
// such as 40 to 80 or 120 to 160.
constexpr CellSwitch kStage6Spikes[] = {
    {"1:3; 3:1,46; 5:2,45; 7:1,46", 1, SpikeUpOff, 160, SpikeUp},
    {"1:10,18,26,34,44", 40, SpikeUp, 80, SpikeUpOff},
    {"9:6,14,22,30,38", 40, SpikeUp, 120, SpikeUpOff},
    {"2:6,14,22,30,38", 40, SpikeDown, 80, SpikeDownOff},
    {"10:10,18,26,34,42", 40, SpikeDown, 120, SpikeDownOff},
    {"5:6", 80, SpikeUp, 120, SpikeUpOff},
    {"8:4", 80, SpikeLeft, 120, SpikeLeftOff},
    {"7:21,22", 120, Wall, 160, SpikeUp},
    {"5:30; 6:21,22; 7:9,10,17,18,25,26,33,41,43", 120, SpikeUp, 160, SpikeUpOff},
    {"4:13,14,37,38", 120, SpikeDown, 160, SpikeDownOff},
};
constexpr auto kStage6 = Expand<CountWrites(kStage6Spikes)>(kStage6Spikes);

// The two big groups are off from phase 1 to 50 and live from 50 to the next 1.
constexpr CellSwitch kStage16Spikes[] = {
    {"5:2", 1, SpikeUp, 50, SpikeUpOff},
    {"7:21,22", 1, SpikeUp, 50, Wall},
    {"1:3,44; 2:13,15,21,23,29,31,32,36,37,39,40; 3:46; 5:6,30; 6:21,22; "
     "7:9,10,17,18,25,26,41,46; 9:6,14,22,30,38; "
     "10:5,7,9,11,13,15,17,19,21,23,25,27,29,31,33,35,37,39,41,43",
     1, SpikeUpOff, 50, SpikeUp},
    {"2:6,14,22,30,38; 4:13,14,37,38; "
     "9:5,7,9,11,13,15,17,19,21,23,25,27,29,31,33,35,37,39,41,43; 10:10,18,26,34,42",
     1, SpikeDownOff, 50, SpikeDown},
    {"8:4", 1, SpikeLeftOff, 50, SpikeLeft},
    {"3:1", 25, SpikeUp, 75, SpikeUpOff},
    {"7:1", 25, SpikeUpOff, 75, SpikeUp},
    {"1:4,5,7,8,9,11,12,13,15,16,17,19,20,24,25,27,28,32,33,35,41", 25, SpikeDownOff, 75, SpikeDown},
    {"5:45", 50, SpikeUp, 75, SpikeUpOff},
};
// Every cell adds two writes, so the array holds twice the number of cells listed above.
constexpr auto kStage16 = Expand<CountWrites(kStage16Spikes)>(kStage16Spikes);

constexpr CellSwitch kStage12Spikes[] = {
    {"1:5,7,9,11", 1, SpikeDown, 50, SpikeDownOff},
};
constexpr auto kStage12 = Expand<CountWrites(kStage12Spikes)>(kStage12Spikes);

// Stage 9 switches only the two ends of its run; the middle stays off.
constexpr WaveRun kStage9Wave[] = {{10, 36, 36, 38}, {10, 36, 44, 46}};
// One run with every column written: column 46 has index 10, so it is on at 50 and off at 100,
// which is still inside the 105-frame period.
constexpr WaveRun kStage19Wave[] = {{10, 36, 36, 46}};
// Each run counts its index from its own first column, so the three runs move in step. Run 115 to
// 122 reaches index 7, which turns off at 85, before the 100-frame period wraps.
constexpr WaveRun kStage10Wave[] = {{10, 98, 98, 103}, {10, 106, 106, 112}, {10, 115, 115, 122}};
constexpr WaveRun kStage20Wave[] = {{10, 96, 96, 102}, {10, 104, 104, 111}, {10, 113, 113, 121}};
// For stage 9, column 44 has index 8 (on at 40, off at 90), and column 46 has index 10 (on at 50,
// off at 100).
constexpr auto kStage9WaveWrites = Expand<CountWrites(kStage9Wave)>(kStage9Wave);
constexpr auto kStage19WaveWrites = Expand<CountWrites(kStage19Wave)>(kStage19Wave);
constexpr auto kStage10WaveWrites = Expand<CountWrites(kStage10Wave)>(kStage10Wave);
constexpr auto kStage20WaveWrites = Expand<CountWrites(kStage20Wave)>(kStage20Wave);

// A 105-frame wave leaves its run switched off for five frames before it restarts.
constexpr TileCycle kTileCycles[] = {
    {5, 200, kStage5},
    {15, 200, kStage15},
    {9, 100, kStage9},
    {19, 100, kStage19},
    {20, 100, kStage20},
    {6, 200, kStage6},
    {16, 100, kStage16},
    {12, 100, kStage12},
    {9, 105, kStage9WaveWrites},
    {19, 105, kStage19WaveWrites},
    {10, 100, kStage10WaveWrites},
    {20, 100, kStage20WaveWrites},
};

}  // namespace

// The span points at the namespace-scope array, so it stays valid for the whole program.
std::span<const TileCycle> TileCycles() { return kTileCycles; }
