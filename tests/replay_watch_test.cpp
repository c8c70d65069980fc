// Watching a run: seeking, stepping and speeds through the game's own pass.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "tests/play_pass.h"
#include "core/game_state.h"
#include "replay/replay_state.h"
#include "replay/replay_watch.h"
#include "stage/layouts.h"
#include "tests/replay_fixture.h"
#include "tests/replay_routes.h"
#include "tools/replay/replay_file.h"

namespace {

class ReplayWatchTest : public ReplayTest {
 protected:
  void SetUp() override {
    ReplayTest::SetUp();
    fresh_ = std::make_unique<GameState>();
  }
  // The state hash after each pass of a straight play, [0] before the first.
  static std::vector<std::uint64_t> StraightHashes(const vrp::Replay& replay) {
    auto s = std::make_unique<GameState>();
    std::vector<std::uint64_t> hashes{vrp::StateHash(*s)};
    vrp::ForEachPass(replay, [&](KeySet keys) {
      Step(*s, keys);
      hashes.push_back(vrp::StateHash(*s));
      return true;
    }, [&]() { vrp::ApplyStart(*s, replay); });
    return hashes;
  }
  std::unique_ptr<GameState> fresh_;
};

// Wherever a watch goes and by whatever way, it stands on the state a
// straight play reaches at that pass (stage 20: walls, runners and lifts all
// depend on the passes run).
TEST_F(ReplayWatchTest, SeekingAndSteppingLandOnTheStateOfAStraightPlay) {
  const vrp::Replay route = Route(20);
  const std::vector<std::uint64_t> straight = StraightHashes(route);
  auto watch = std::make_unique<vrp::ReplayWatch>(route, *fresh_);
  ASSERT_EQ(watch->Total() + 1, static_cast<long long>(straight.size()));

  struct Move {
    const char* name;
    void (*apply)(vrp::ReplayWatch&);
  };
  const Move moves[] = {
      {"to pass 1200", [](vrp::ReplayWatch& w) { w.Seek(1200); }},
      {"back to 300", [](vrp::ReplayWatch& w) { w.Seek(300); }},
      {"a second forward", [](vrp::ReplayWatch& w) { w.Press(Key::Right); }},
      {"a second back", [](vrp::ReplayWatch& w) { w.Press(Key::Left); }},
      {"a second back", [](vrp::ReplayWatch& w) { w.Press(Key::Left); }},
      {"one pass back", [](vrp::ReplayWatch& w) { w.Press(Key::Comma); }},
      {"one pass forward twice", [](vrp::ReplayWatch& w) {
         w.Press(Key::Period);
         w.Press(Key::Period);
       }},
      {"ten frames at 8x", [](vrp::ReplayWatch& w) {
         w.SetPaused(false);
         for (int i = 0; i < 4; ++i) w.Faster();
         for (int i = 0; i < 10; ++i) w.Frame();
       }},
      {"restart", [](vrp::ReplayWatch& w) { w.Press(Key::Home); }},
      {"past the start", [](vrp::ReplayWatch& w) { w.Press(Key::Left); }},
      {"the last pass", [](vrp::ReplayWatch& w) { w.Seek(w.Total()); }},
  };
  const long long expected[] = {1200, 300, 360, 300, 240, 239, 241, 321, 0, 0, watch->Total()};
  for (std::size_t i = 0; i < std::size(moves); ++i) {
    SCOPED_TRACE(moves[i].name);
    moves[i].apply(*watch);
    ASSERT_EQ(watch->Pass(), expected[i]);
    EXPECT_EQ(vrp::StateHash(watch->State()), straight[static_cast<std::size_t>(watch->Pass())]);
  }
  // The end is the replay's own: the header's hash and passes.
  EXPECT_EQ(vrp::StateHash(watch->State()), route.hash);
  EXPECT_EQ(watch->State().run.frameCount, route.passes);
}

// At the end nothing more runs: stepping, seeking forward and frames stay on
// the last pass; stepping back from there still works.
TEST_F(ReplayWatchTest, SteppingPastTheEndStaysOnTheLastPass) {
  const vrp::Replay route = Route(1);
  auto watch = std::make_unique<vrp::ReplayWatch>(route, *fresh_);
  watch->Seek(watch->Total() - 1);
  watch->StepForward();
  ASSERT_TRUE(watch->Ended());
  const std::uint64_t end = vrp::StateHash(watch->State());
  watch->StepForward();
  watch->Press(Key::Right);
  watch->Seek(watch->Total() + 1000);
  watch->SetPaused(false);
  EXPECT_EQ(watch->Frame(), 0);
  EXPECT_EQ(watch->Pass(), watch->Total());
  EXPECT_EQ(vrp::StateHash(watch->State()), end);
  EXPECT_EQ(end, route.hash);
  watch->StepBack();
  EXPECT_EQ(watch->Pass(), watch->Total() - 1);
  EXPECT_TRUE(watch->Paused());
}

// Every speed runs whole passes: 1/4x one pass in every fourth frame, 8x
// eight a frame; the speeds stop at both ends; a pause runs none.
TEST_F(ReplayWatchTest, SpeedsRunWholePassesPerFrame) {
  const vrp::Replay route = Route(1);
  auto watch = std::make_unique<vrp::ReplayWatch>(route, *fresh_);
  for (int i = 0; i < 10; ++i) watch->Press(Key::Minus);
  struct Case {
    const char* name;
    std::vector<int> perFrame;  // passes run in each of 8 frames
  };
  const Case cases[] = {
      {"1/4x", {0, 0, 0, 1, 0, 0, 0, 1}},
      {"1/2x", {0, 1, 0, 1, 0, 1, 0, 1}},
      {"1x", {1, 1, 1, 1, 1, 1, 1, 1}},
      {"2x", {2, 2, 2, 2, 2, 2, 2, 2}},
      {"4x", {4, 4, 4, 4, 4, 4, 4, 4}},
      {"8x", {8, 8, 8, 8, 8, 8, 8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(watch->SpeedName(), c.name);
    std::vector<int> ran;
    long long before = watch->Pass();
    for (int i = 0; i < 8; ++i) ran.push_back(watch->Frame());
    EXPECT_EQ(ran, c.perFrame);
    EXPECT_EQ(watch->Pass() - before, std::accumulate(ran.begin(), ran.end(), 0LL));
    watch->Press(Key::PadPlus);
  }
  EXPECT_STREQ(watch->SpeedName(), "8x");
  watch->Press(Key::Space);
  EXPECT_TRUE(watch->Paused());
  const long long at = watch->Pass();
  EXPECT_EQ(watch->Frame(), 0);
  EXPECT_EQ(watch->Pass(), at);
}

// Keys act once per press: a key held over frames is one press.
TEST_F(ReplayWatchTest, HeldKeyActsOnce) {
  const vrp::Replay route = Route(1);
  auto watch = std::make_unique<vrp::ReplayWatch>(route, *fresh_);
  for (int i = 0; i < 5; ++i) watch->ReadKeys({Key::Period});
  EXPECT_EQ(watch->Pass(), 1);
  watch->ReadKeys({});
  watch->ReadKeys({Key::Period});
  EXPECT_EQ(watch->Pass(), 2);
}

}  // namespace
