// Running replays through the real pass: the menu keys, the state hash and
// the verdict.
#include <gtest/gtest.h>

#include <memory>

#include "tests/play_pass.h"
#include "replay/replay_run.h"
#include "tests/fake_platform.h"
#include "tests/replay_fixture.h"
#include "tests/replay_routes.h"

namespace {

vrp::Replay Make(int stage, vrp::Mode mode, std::vector<vrp::KeyRun> inputs) {
  vrp::Replay r;
  r.stage = stage;
  r.mode = mode;
  r.inputs = std::move(inputs);
  return r;
}

class ReplayRun : public ReplayTest {
 protected:
  std::unique_ptr<GameState> s_ = std::make_unique<GameState>();
};

// The menu passes reach every stage in both modes through the title menu's
// own rules, and leave no key held into the stage.
TEST_F(ReplayRun, MenuPassesChooseEveryStageAndMode) {
  for (vrp::Mode mode : {vrp::Mode::Practice, vrp::Mode::SpeedRun}) {
    for (int stage = 1; stage <= 20; ++stage) {
      const vrp::RunSummary run = vrp::RunReplay(Make(stage, mode, {}), *s_);
      EXPECT_EQ(s_->menu.stageNumber, stage);
      EXPECT_EQ(s_->menu.speedRunMode, mode == vrp::Mode::SpeedRun ? 1 : 0);
      EXPECT_EQ(s_->menu.menuRow, 0);
      EXPECT_EQ(s_->stage.mapLoaded, 0) << "the stage loads on its first pass, which is the replay's";
      EXPECT_EQ(run.outcome, vrp::Outcome::Running);
      EXPECT_EQ(run.passes, static_cast<long long>(vrp::MenuPasses(stage, mode).size()));
      for (int k = 0; k < kKeyCount; ++k) {
        if (static_cast<Key>(k) == Key::Enter) continue;
        EXPECT_EQ(s_->keys.keyHold[k], 0) << kKeyNames[k];
      }
    }
  }
}

TEST_F(ReplayRun, TimerCountsFromTheFirstMoveAndGivingUpEndsTheRun) {
  const vrp::RunSummary walk =
      vrp::RunReplay(Make(1, vrp::Mode::SpeedRun, {{5, {}}, {12, {Key::Right}}, {3, {}}}), *s_);
  EXPECT_EQ(walk.outcome, vrp::Outcome::Running);
  EXPECT_EQ(walk.frameCount, 15);
  EXPECT_EQ(walk.firstEndPass, -1);

  const vrp::RunSummary gaveUp =
      vrp::RunReplay(Make(2, vrp::Mode::Practice, {{4, {Key::Right}}, {1, {Key::Esc}}, {30, {Key::Right}}}), *s_);
  EXPECT_EQ(gaveUp.outcome, vrp::Outcome::Dead);
  EXPECT_EQ(gaveUp.frameCount, 4) << "the give-up pass is not counted, nothing after it is";
  EXPECT_EQ(gaveUp.firstEndPass, 5);

  const vrp::RunSummary title = vrp::RunReplay(Make(3, vrp::Mode::SpeedRun, {{2, {Key::Right}}, {1, {Key::F2}}}), *s_);
  EXPECT_EQ(title.outcome, vrp::Outcome::Title);
  EXPECT_EQ(title.stageAtEnd, 0);
}

TEST_F(ReplayRun, SameInputGivesTheSameHashAndAnyDifferenceChangesIt) {
  const vrp::Replay route = Make(9, vrp::Mode::SpeedRun, {{20, {Key::Right}}, {1, {Key::Right, Key::Z}}, {40, {}}});
  const vrp::RunSummary first = vrp::RunReplay(route, *s_);
  const GameState end = *s_;
  const vrp::RunSummary second = vrp::RunReplay(route, *s_);
  EXPECT_EQ(first.hash, second.hash);
  EXPECT_EQ(first.hash, vrp::StateHash(end));

  // Fields outside the hashed list (key counters) do not count...
  GameState other = end;
  other.keys.keyHold[IndexOf(Key::Z)] = 99;
  EXPECT_EQ(vrp::StateHash(other), first.hash);
  // ... every field of play and every map cell, even outside the stage's width, does.
  auto changed = [&](auto edit) {
    GameState copy = end;
    edit(copy);
    return vrp::StateHash(copy) != first.hash;
  };
  EXPECT_TRUE(changed([](GameState& g) { g.player.playerX += 1; }));
  EXPECT_TRUE(changed([](GameState& g) { g.player.jumpApexY += 5; }));
  EXPECT_TRUE(changed([](GameState& g) { g.run.frameCount += 1; }));
  EXPECT_TRUE(changed([](GameState& g) { g.stage.scriptStepA += 1; }));
  EXPECT_TRUE(changed([](GameState& g) { g.stage.map[11][127] ^= 1; }));
  EXPECT_TRUE(changed([](GameState& g) { g.stage.map[0][0] ^= 1; }));
  // Where a cell is counts, not only what the map holds.
  GameState wallFirst = end, wallSecond = end;
  wallFirst.stage.map[5][3] = 1;
  wallFirst.stage.map[5][4] = 0;
  wallSecond.stage.map[5][3] = 0;
  wallSecond.stage.map[5][4] = 1;
  EXPECT_NE(vrp::StateHash(wallFirst), vrp::StateHash(wallSecond));

  const vrp::Replay later = Make(9, vrp::Mode::SpeedRun, {{21, {Key::Right}}, {1, {Key::Right, Key::Z}}, {40, {}}});
  EXPECT_NE(vrp::RunReplay(later, *s_).hash, first.hash);
}

TEST_F(ReplayRun, VerdictNamesTheFirstMismatch) {
  vrp::Replay r = Make(1, vrp::Mode::SpeedRun, {});
  r.outcome = vrp::Outcome::Cleared;
  r.passes = 540;
  r.hash = 0xabc;
  vrp::RunSummary run;
  run.outcome = vrp::Outcome::Cleared;
  run.frameCount = 540;
  run.hash = 0xabc;
  EXPECT_EQ(vrp::Verdict(r, run), "OK");
  run.hash = 0xabd;
  EXPECT_EQ(vrp::Verdict(r, run), "MISMATCH hash: expected 0000000000000abc, got 0000000000000abd");
  run.frameCount = 541;
  EXPECT_EQ(vrp::Verdict(r, run), "MISMATCH passes: expected 540, got 541");
  run.outcome = vrp::Outcome::Dead;
  run.firstEndPass = 77;
  EXPECT_EQ(vrp::Verdict(r, run), "MISMATCH outcome: expected cleared, got dead (the run ended in input pass 77)");
}

// With drawing off a pass is its rules alone. Every committed route, in both
// modes (practice takes the checkpoints on the way), then the overlays' rules
// after it: the clear, the debug lines, the next stage, a give-up and its
// game-over passes, a retry, the title and its menu. Not one draw call; one
// drawn pass at the end shows the fake platform does record them.
TEST_F(ReplayRun, PassesWithDrawingOffMakeNoDrawCall) {
  auto pass = [&](KeySet keys, int times = 1) {
    for (int i = 0; i < times; ++i) Step(*s_, keys);
  };
  int checkpoints = 0;
  for (int stage = 1; stage <= kStageCount; ++stage) {
    for (vrp::Mode mode : {vrp::Mode::Practice, vrp::Mode::SpeedRun}) {
      vrp::Replay route = Route(stage);
      route.mode = mode;
      vrp::RunReplay(route, *s_);
      ASSERT_EQ(s_->run.isCleared, 1) << stage;
      if (s_->visit.checkpointX != kStartX) ++checkpoints;
      pass({Key::F}, 2);
      pass({Key::R});
      ASSERT_EQ(s_->menu.stageNumber, stage % kStageCount + 1);
      pass({Key::Right}, 20);
      pass({Key::Esc});
      pass({}, 3);
      EXPECT_EQ(s_->run.isDead, 1);
      pass({Key::R});
      pass({Key::End});
      pass({Key::Down}, 3);
      EXPECT_EQ(s_->menu.stageNumber, 0);
    }
  }
  EXPECT_GT(checkpoints, 0);
  EXPECT_EQ(fake::Calls().size(), 0u);

  const Look look;
  PlayPassWithKeys(*s_, KeySet{}, &look);
  EXPECT_GT(fake::Calls().size(), 0u);
}

TEST_F(ReplayRun, ShownTimeIsTheGamesTenths) {
  EXPECT_EQ(vrp::ShownTime(0), "0.0");
  EXPECT_EQ(vrp::ShownTime(540), "9.0");
  EXPECT_EQ(vrp::ShownTime(1234), "20.6");
  EXPECT_EQ(vrp::ShownTime(59), "1.0");
}

}  // namespace
