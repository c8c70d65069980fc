// The route finder on a whole stage: what it finds must replay, through the
// checker's own code, to a clear in exactly the passes it reports, and a
// search bounded by that route must find nothing faster.
#include <gtest/gtest.h>

#include <memory>

#include "tests/play_pass.h"
#include "replay/replay_run.h"
#include "tests/fake_platform.h"
#include "tests/replay_fixture.h"
#include "tools/replay/solver.h"

namespace {

class Solver : public ReplayTest {};

vrp::Replay ToReplay(int stage, const std::vector<std::uint8_t>& passes) {
  vrp::Replay replay;
  replay.stage = stage;
  replay.mode = vrp::Mode::SpeedRun;
  for (std::uint8_t bits : passes) replay.inputs.push_back({1, vrp::SolverKeys(bits)});
  return replay;
}

TEST_F(Solver, FastestRouteOfAStaticStageReplaysAndCannotBeBeaten) {
  vrp::SolveOptions options;
  options.stage = 4;
  int frames = 0;
  const vrp::SolveResult found = vrp::Solve(options, [&](const vrp::SolveProgress& p) { frames = p.frame; });
  ASSERT_TRUE(found.found) << found.message;
  EXPECT_TRUE(found.exact);
  EXPECT_GT(frames, 0) << "progress is reported frame by frame";
  EXPECT_EQ(found.mapPeriod, 1) << "stage 4 never changes";
  // A search draws nothing, so it loads no picture and makes no draw call.
  EXPECT_TRUE(fake::LoadedPaths().empty());
  EXPECT_TRUE(fake::MappingPaths().empty());
  EXPECT_TRUE(fake::Calls().empty());

  auto s = std::make_unique<GameState>();
  const vrp::RunSummary run = vrp::RunReplay(ToReplay(4, found.passes), *s);
  EXPECT_EQ(run.outcome, vrp::Outcome::Cleared);
  EXPECT_EQ(run.frameCount, found.frameCount);
  EXPECT_EQ(run.firstEndPass, static_cast<long long>(found.passes.size())) << "the route ends at its clear";

  options.bound = found.frameCount;
  const vrp::SolveResult faster = vrp::Solve(options, nullptr);
  EXPECT_FALSE(faster.found);
  EXPECT_TRUE(faster.boundProven) << faster.message;

  options.bound = found.frameCount + 1;
  const vrp::SolveResult same = vrp::Solve(options, nullptr);
  ASSERT_TRUE(same.found) << same.message;
  EXPECT_EQ(same.frameCount, found.frameCount);
}

TEST_F(Solver, GivesUpAtTheFrameLimitWithAReason) {
  vrp::SolveOptions options;
  options.stage = 1;
  options.maxFrames = 30;
  const vrp::SolveResult result = vrp::Solve(options, nullptr);
  EXPECT_FALSE(result.found);
  EXPECT_NE(result.message.find("no clear within 30 frames"), std::string::npos) << result.message;
}

}  // namespace
