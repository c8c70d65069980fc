// The frame's two halves: the step changes the state and touches nothing
// else, and the picture of a pass depends only on what the step left.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/state_fields.h"
#include "game/frame.h"
#include "replay/replay_run.h"
#include "tests/fake_platform.h"
#include "tests/game_fixture.h"
#include "tests/replay_routes.h"

namespace {

// The keys of a visit that shows every part of the picture: the title menu
// choosing stage 3 in practice mode (its checkpoint stores there), the
// stage's committed route to the goal, the next stage by R, the debug lines,
// a walk, a give-up, a retry and the way back to the title.
std::vector<KeySet> Visit() {
  const vrp::Replay route = Route(3);
  std::vector<KeySet> keys = vrp::MenuPasses(route.stage, vrp::Mode::Practice);
  for (const vrp::KeyRun& run : route.inputs) keys.insert(keys.end(), run.passes, run.keys);
  const auto add = [&](int passes, KeySet held) { keys.insert(keys.end(), passes, held); };
  add(5, {});
  add(1, {Key::R});
  add(40, {});
  add(1, {Key::F});
  add(30, {Key::Right});
  add(1, {Key::Esc});
  add(3, {});
  add(1, {Key::R});
  add(10, {Key::Left});
  add(1, {Key::F2});
  add(3, {Key::Down});
  return keys;
}

bool SameCalls(const std::vector<DrawCall>& a, const std::vector<DrawCall>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const DrawCall& x = a[i];
    const DrawCall& y = b[i];
    if (x.kind != y.kind || x.x != y.x || x.y != y.y || x.handle != y.handle || x.quarterTurns != y.quarterTurns ||
        x.mode != y.mode || x.param != y.param || x.colour != y.colour || x.text != y.text)
      return false;
  }
  return true;
}

bool SameState(const GameState& a, const GameState& b) {
  bool same = true;
  ForEachStateField(a, [&](const char*, const char*, auto, const auto& field) {
    const auto* other = reinterpret_cast<const char*>(&field) - reinterpret_cast<const char*>(&a) +
                        reinterpret_cast<const char*>(&b);
    if (std::memcmp(&field, other, sizeof field) != 0) same = false;
  });
  return same;
}

}  // namespace

TEST(Frame, StepMakesNoPlatformCallAndReadsOnlyTheKeysItIsGiven) {
  fake::Reset();
  // Held on the platform all along: a step that read the keyboard would give
  // up the run at once.
  fake::SetKeys({Key::Esc});
  GameState s;
  bool cleared = false;
  for (KeySet keys : Visit()) {
    const FrameShown shown = Step(s, keys);
    cleared = cleared || shown.events.cleared;
  }
  EXPECT_TRUE(cleared);
  EXPECT_TRUE(fake::Calls().empty());
  EXPECT_EQ(fake::PresentCount(), 0);
  EXPECT_TRUE(fake::LoadedPaths().empty());
  EXPECT_TRUE(fake::MappingPaths().empty());
  EXPECT_TRUE(fake::Bindings().empty());
}

TEST(Frame, DrawingTheSameStateTwiceGivesTheSameCallsAndChangesNothing) {
  auto s = StartGame();
  const Look& look = TestLook();
  int banners = 0, clears = 0, gameOvers = 0, titles = 0, debugLines = 0;
  for (KeySet keys : Visit()) {
    const FrameShown shown = Step(*s, keys);
    const GameState before = *s;
    fake::ClearCalls();
    Draw(*s, shown, look);
    const std::vector<DrawCall> first = fake::Calls();
    fake::ClearCalls();
    Draw(*s, shown, look);
    ASSERT_TRUE(SameCalls(first, fake::Calls()));
    ASSERT_TRUE(SameState(before, *s));
    for (const DrawCall& call : first) {
      if (call.text.find("SAVE") != std::string::npos) ++banners;
      if (call.text.find("map") == 0) ++debugLines;
      if (call.kind == CallKind::DrawImage && call.handle == look.imgClear) ++clears;
      if (call.kind == CallKind::DrawImage && call.handle == look.imgGameOver) ++gameOvers;
      if (call.kind == CallKind::DrawImage && call.handle == look.imgTitle) ++titles;
    }
  }
  // The visit showed every part that the rules decide in the middle of a pass.
  EXPECT_GT(banners, 0);
  EXPECT_GT(clears, 0);
  EXPECT_GT(gameOvers, 0);
  EXPECT_GT(titles, 0);
  EXPECT_GT(debugLines, 0);
}
