#include "mechanics/stage_script_data.h"

namespace {

// Stages 7 and 17: the wall covers the whole stage and its last step puts its
// spikes into column 48, just past the stage, where nothing draws them.
constexpr WallRows kFullHeightWall = {0, 10, false};
// Stages 10 and 20: the wall leaves rows 0 and 11 alone and empties the stage behind it.
constexpr WallRows kClearingWall = {1, 10, true};

constexpr RunnerPath kStage8Runners[] = {
    RowRunner(0, 30, 16, SpikeLeft),  RowRunner(1, 30, 16, SpikeLeft), RowRunner(4, 16, 30, SpikeRight),
    RowRunner(0, 1, 14, SpikeRight),  RowRunner(1, 1, 14, SpikeRight), RowRunner(5, 29, 16, SpikeLeft),
    RowRunner(9, 13, 1, SpikeLeft),   RowRunner(5, 14, 2, SpikeLeft),  RowRunner(2, 18, 30, SpikeRight),
    RowRunner(6, 16, 28, SpikeRight), RowRunner(6, 14, 3, SpikeLeft),  RowRunner(2, 12, 1, SpikeLeft),
    RowRunner(7, 27, 16, SpikeLeft),  RowRunner(10, 18, 28, SpikeRight),
};

constexpr RunnerPath kStage18Runners[] = {
    RowRunner(0, 1, 14, SpikeRight),  RowRunner(1, 1, 14, SpikeRight), RowRunner(10, 29, 16, SpikeLeft),
    RowRunner(9, 13, 1, SpikeLeft),   RowRunner(5, 2, 14, SpikeRight), RowRunner(2, 18, 30, SpikeRight),
    RowRunner(6, 28, 16, SpikeLeft),  RowRunner(6, 3, 14, SpikeRight), RowRunner(2, 12, 1, SpikeLeft),
    RowRunner(9, 19, 27, SpikeRight),
};

constexpr RunnerPath kStage9Runners[] = {
    ColumnRunner(38, 1, 8, SpikeDown),
    ColumnRunner(40, 3, 6, SpikeDown),
};

// Runners 2 and 4 start on the last cell of runners 1 and 3 and turn the corner;
// they pass through the shared cell at steps the others do not use it.
constexpr RunnerPath kStage19Runners[] = {
    ColumnRunner(38, 1, 8, SpikeDown),
    RowRunner(8, 38, 44, SpikeRight),
    ColumnRunner(40, 3, 6, SpikeDown),
    RowRunner(6, 40, 42, SpikeRight),
};

constexpr RunnerPath kWideStageRunners[] = {
    RowRunner(8, 65, 79, SpikeRight),
    SlidingBlock(4, 65, 79),
};

constexpr int kStage10Rising[] = {86, 88, 89, 90, 92, 93, 95, 96, 97, 98, 101,
                                  102, 104, 106, 109, 110, 112, 113, 117, 120, 121, 122};
constexpr int kStage20Rising[] = {86, 88, 89, 90, 92, 93, 95, 96, 97, 98, 101,
                                  104, 106, 109, 110, 112, 113, 117, 120, 121, 122};
constexpr int kStage20Descending[] = {86, 87, 88, 90, 91, 92, 94, 95, 96, 98, 99, 100,
                                      101, 102, 103, 105, 107, 108, 111, 114, 115, 116, 118, 119};
constexpr LiftColumns kStage10Lift = {kStage10Rising, {}};
constexpr LiftColumns kStage20Lift = {kStage20Rising, kStage20Descending};

using enum ScriptKind;
constexpr auto A = &StageState::scriptStepA;
constexpr auto B = &StageState::scriptStepB;
constexpr auto C = &StageState::scriptStepC;

constexpr StageScript kStageScripts[] = {
    // stage, counter, period, limit, cycling, kind, wall, runners, lift
    {7, A, 35, 48, false, AdvancingWall, &kFullHeightWall, {}, nullptr},
    {17, A, 35, 48, false, AdvancingWall, &kFullHeightWall, {}, nullptr},
    {8, A, 8, 18, true, Runner, nullptr, kStage8Runners, nullptr},
    {18, A, 8, 18, true, Runner, nullptr, kStage18Runners, nullptr},
    {9, A, 8, 10, true, Runner, nullptr, kStage9Runners, nullptr},
    {19, A, 8, 10, true, Runner, nullptr, kStage19Runners, nullptr},
    {10, A, 12, 46, false, AdvancingWall, &kClearingWall, {}, nullptr},
    {10, B, 8, 17, true, Runner, nullptr, kWideStageRunners, nullptr},
    {10, C, 16, 7, true, SpikeLift, nullptr, {}, &kStage10Lift},
    {20, A, 12, 46, false, AdvancingWall, &kClearingWall, {}, nullptr},
    {20, B, 8, 17, true, Runner, nullptr, kWideStageRunners, nullptr},
    {20, C, 16, 7, true, SpikeLift, nullptr, {}, &kStage20Lift},
};

}  // namespace

std::span<const StageScript> StageScripts() { return kStageScripts; }
