// Watching a run: seeking, stepping and speeds through the game's own pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "tests/play_pass.h"
#include "core/game_state.h"
#include "replay/replay_run.h"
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

// A long run: stage 20's route, then the stage left standing (its walls,
// runners and lifts go on) for a long while.
vrp::Replay LongReplay(int standing) {
  vrp::Replay replay = Route(20);
  replay.inputs.push_back(vrp::KeyRun{standing, {}});
  return replay;
}

// Going back in a long run costs at most the passes from the nearest kept
// state, wherever the watch stands, and lands on the straight play's state;
// the kept states stay within their bound as the run grows, thinned out.
TEST_F(ReplayWatchTest, SeekingInALongRunIsBoundedAndLandsOnTheStraightPlay) {
  const vrp::Replay replay = LongReplay(250'000);
  const std::vector<std::uint64_t> straight = StraightHashes(replay);
  auto watch = std::make_unique<vrp::ReplayWatch>(replay, *fresh_);
  const long long total = watch->Total();
  watch->Seek(total);  // played through once, as a watcher who lets it run
  EXPECT_LE(watch->KeptStates(), vrp::ReplayWatch::kMaxKept);
  EXPECT_GT(watch->KeptStates(), vrp::ReplayWatch::kMaxKept / 4);
  EXPECT_GT(watch->KeepEvery(), 4 * 60) << "thinned out as the run grew";
  EXPECT_LT(watch->KeptBytes(), 8u << 20) << "a few megabytes at most";

  struct Move {
    const char* name;
    long long target;  // -1: a second back (Left), -2: a second forward (Right)
  };
  const Move moves[] = {
      {"a second back from the end", -1},
      {"to the middle", total / 2},
      {"a second back", -1},
      {"a second forward", -2},
      {"back near the start", 1000},
      {"far forward again", total - 7},
      {"to a kept state exactly", 2 * watch->KeepEvery()},
      {"to one pass after it", 2 * watch->KeepEvery() + 1},
      {"to the first pass", 1},
      {"to the end", total},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    const long long from = watch->Pass();
    const long long runBefore = watch->PassesRun();
    if (m.target == -1) watch->Press(Key::Left);
    else if (m.target == -2) watch->Press(Key::Right);
    else watch->Seek(m.target);
    const long long to = m.target == -1 ? from - 60 : m.target == -2 ? from + 60 : m.target;
    ASSERT_EQ(watch->Pass(), to);
    EXPECT_EQ(vrp::StateHash(watch->State()), straight[static_cast<std::size_t>(to)]);
    EXPECT_LE(watch->PassesRun() - runBefore, std::max(watch->KeepEvery(), to - from)) << "from " << from;
  }
}

// The watcher's lines count the run's passes as its header and velmora-replay
// do, and say what else the replay holds; at the end the verdict comes whole,
// every committed replay alike.
TEST_F(ReplayWatchTest, WatchLinesCountAsTheHeaderAndVelmoraReplayDo) {
  for (int stage = 1; stage <= kStageCount; ++stage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    const vrp::Replay route = Route(stage);
    auto scratch = std::make_unique<GameState>();
    const vrp::RunSummary run = vrp::RunReplay(route, *scratch);
    const std::string result = vrp::ResultLine("x.vrp", route, run);  // velmora-replay's line
    const std::size_t at = result.find(" passes ");
    ASSERT_NE(at, std::string::npos) << result;
    const int reported = std::stoi(result.substr(at + 8));
    EXPECT_EQ(reported, route.passes);
    const std::string verdict = vrp::Verdict(route, run);

    auto watch = std::make_unique<vrp::ReplayWatch>(route, *fresh_);
    watch->Seek(watch->Total());
    const std::vector<std::string> lines = vrp::WatchLines(*watch, verdict, 68);
    ASSERT_EQ(lines.size(), 3u);
    const std::string count = "pass " + std::to_string(reported) + "/" + std::to_string(route.passes) + "  ";
    EXPECT_EQ(lines[0].rfind(count, 0), 0u) << lines[0];
    const long long menu = watch->MenuPassCount();
    const long long untimed = route.TotalInputPasses() - reported;
    EXPECT_EQ(lines[1], "replay pass " + std::to_string(watch->Total()) + "/" + std::to_string(watch->Total()) +
                            ": " + std::to_string(menu) + " title passes, " + std::to_string(untimed) + " untimed");
    EXPECT_EQ(lines[2], "OK");
  }
}

// Mid-run lines: the time of the timed passes, the speed, paused; a long
// verdict wraps at spaces within the columns and reads whole.
TEST_F(ReplayWatchTest, WatchLinesMidRunAndALongVerdict) {
  const vrp::Replay route = Route(3);
  auto watch = std::make_unique<vrp::ReplayWatch>(route, *fresh_);
  watch->Seek(watch->MenuPassCount() + 200);
  watch->SetPaused(true);
  watch->Faster();
  const int timed = watch->State().run.frameCount;
  ASSERT_GT(timed, 0);
  ASSERT_LT(timed, 200);
  char first[96];
  std::snprintf(first, sizeof first, "pass %d/%d  %.2f s  2x  paused", timed, route.passes, timed / 60.0);
  const std::vector<std::string> lines = vrp::WatchLines(*watch, "never shown mid-run", 68);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "replay pass " + std::to_string(watch->Pass()) + "/" + std::to_string(watch->Total()) + ": " +
                          std::to_string(watch->MenuPassCount()) + " title passes, " + std::to_string(200 - timed) +
                          " untimed");

  const std::string verdict =
      "MISMATCH outcome: expected cleared, got dead (the run ended in input pass 1234) and-a-word-longer-than-a-line";
  watch->Seek(watch->Total());
  std::vector<std::string> ended = vrp::WatchLines(*watch, verdict, 20);
  ASSERT_GT(ended.size(), 3u);
  auto squeezed = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
  };
  std::string whole;
  for (std::size_t i = 2; i < ended.size(); ++i) {
    EXPECT_LE(ended[i].size(), 20u) << ended[i];
    whole += ended[i];
  }
  EXPECT_EQ(squeezed(whole), squeezed(verdict)) << "nothing of it lost";
  EXPECT_EQ(ended[2], "MISMATCH outcome:");
  EXPECT_EQ(ended.back(), "an-a-line");  // "and-a-word-longer-than-a-line" cut at 20
}

}  // namespace
