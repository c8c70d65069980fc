// The mechanics inside real passes: they start with the timer, stand still
// after a death or a clear, and start over from the stored layout on a reload.
#include <gtest/gtest.h>

#include "tests/game_fixture.h"
#include "tests/mechanics_fixture.h"

namespace {

using namespace mech_test;

// Title -> stage loaded, timer not started.
std::unique_ptr<GameState> OnStage(int stage) {
  auto s = StartGame();
  EnterStage(*s, stage);
  UndrawnPass(*s);
  return s;
}

// Passes with no key until frameCount reaches `frame` (the timer must be running).
void PassUntilFrame(GameState& s, int frame) {
  for (int i = 0; i < 5000 && s.run.frameCount < frame; ++i) UndrawnPass(s);
  ASSERT_EQ(s.run.frameCount, frame);
}

TEST(MechanicsPasses, NothingMovesBeforeTheFirstStepAndTheWallStartsWithTheTimer) {
  auto s = OnStage(7);
  UndrawnPasses(*s, 200);
  EXPECT_EQ(Diff(StoredMap(7), MapOf(*s)), "");
  EXPECT_EQ(s->run.frameCount, 0);

  UndrawnPass(*s, {Key::Right});  // starts the timer: frameCount is 1 from the next pass on
  EXPECT_EQ(Diff(StoredMap(7), MapOf(*s)), "");
  UndrawnPass(*s);
  Map expected = StoredMap(7);
  for (int row = 0; row <= 10; ++row) {
    expected[row][0] = Wall;
    expected[row][1] = SpikeRight;
  }
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");
}

// Standing still in stage 7 the wall's spikes reach the player; the map then
// holds until R, and the retried run begins from the stored layout.
TEST(MechanicsPasses, AWallDeathFreezesTheMapUntilTheRetryReloads) {
  auto s = OnStage(7);
  UndrawnPass(*s, {Key::Right});
  for (int i = 0; i < 400 && s->run.isDead == 0; ++i) UndrawnPass(*s);
  ASSERT_EQ(s->run.isDead, 1);
  const Map atDeath = MapOf(*s);
  const int frame = s->run.frameCount, step = s->stage.scriptStepA;
  EXPECT_GE(step, 1);
  UndrawnPasses(*s, 300);
  EXPECT_EQ(Diff(atDeath, MapOf(*s)), "");
  EXPECT_EQ(s->run.frameCount, frame);
  EXPECT_EQ(s->stage.scriptStepA, step);

  UndrawnPass(*s, {Key::R});
  UndrawnPasses(*s, 100);
  EXPECT_EQ(s->stage.scriptStepA, 0);
  EXPECT_EQ(Diff(StoredMap(7), MapOf(*s)), "");
}

TEST(MechanicsPasses, Stage6GivenUpAtFrame40KeepsItsPhase40SpikesLive) {
  auto s = OnStage(6);
  UndrawnPass(*s, {Key::Right});
  PassUntilFrame(*s, 40);
  ASSERT_EQ(s->run.isDead, 0);
  UndrawnPass(*s, {Key::Esc});  // this pass's cycles ran at 40; the timer holds there
  ASSERT_EQ(s->run.isDead, 1);
  UndrawnPasses(*s, 300);
  EXPECT_EQ(s->run.frameCount, 40);
  Map expected = StoredMap(6);
  Set(expected, "1:3; 3:1,46; 5:2,45; 7:1,46", SpikeUpOff);
  Set(expected, "1:10,18,26,34,44; 9:6,14,22,30,38", SpikeUp);
  Set(expected, "2:6,14,22,30,38; 10:10,18,26,34,42", SpikeDown);
  EXPECT_EQ(Diff(expected, MapOf(*s)), "");

  UndrawnPass(*s, {Key::R});
  UndrawnPass(*s);
  EXPECT_EQ(Diff(StoredMap(6), MapOf(*s)), "");
}

TEST(MechanicsPasses, AClearedStage18HoldsItsRunnersAndTheNextStageLoadsClean) {
  auto s = OnStage(18);
  UndrawnPass(*s, {Key::Right});
  PassUntilFrame(*s, 41);
  ASSERT_EQ(s->run.isDead, 0);
  s->run.isCleared = 1;  // as the goal would
  const Map atClear = MapOf(*s);
  ASSERT_NE(Diff(StoredMap(18), atClear), "");
  UndrawnPasses(*s, 300);
  EXPECT_EQ(Diff(atClear, MapOf(*s)), "");
  EXPECT_EQ(s->run.frameCount, 41);

  UndrawnPass(*s, {Key::R});
  UndrawnPass(*s);
  EXPECT_EQ(s->menu.stageNumber, 19);
  EXPECT_EQ(Diff(StoredMap(19), MapOf(*s)), "");
}

}  // namespace
