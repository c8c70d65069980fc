/*
 * Exercises the rules that apply during a stage, pass by pass: the run timer, goal and hazard
 * tests, retry, next stage and title, checkpoints, the on-screen texts and panels, and the events
 * a pass leaves in GameState. Most tests start from OnEmptyStage, so only the cells a test writes
 * can matter. They put the player's box with Place, run passes with chosen held keys, and check
 * GameState fields or the draw calls the fake recorded. Esc, F and Enter act only in the pass they
 * are newly pressed in, and several tests hold them for extra passes to show this.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "run/run_rules.h"
#include "stage/layouts.h"
#include "stage/tile_map.h"
#include "tests/run_rules_fixture.h"

namespace {

using RunRules = ::testing::Test;

// These are given as speedRunMode to OnEmptyStage and EnterStage: 0 for practice, 1 for speed-run.
// EventsNameWhatEachPassDid expects the same numbers back as bestMode.
constexpr int kPractice = 0;
constexpr int kSpeedRun = 1;

// A goal cell on the floor with the player standing aligned on it.
void StandOnGoal(GameState& s, int col = 5) {
  s.stage.map[10][col] = Goal;
  // Offsets 0,0 and the default scroll 0 put the box's top-left corner exactly on the goal cell,
  // the only placement that clears.
  Place(s, 10, col, 0, 0);
}

// Builds the banner rows compared below from n copies of piece, giving an empty string when n is 0
// or less.
std::string Repeat(const char* piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// ---- Timer -----------------------------------------------------------------

TEST_F(RunRules, TimerWaitsForTheFirstMoveAndCountsThatPass) {
  auto s = OnEmptyStage(1, kSpeedRun);
  // No key is held, so the timer never starts and neither frames nor seconds are counted.
  Passes(*s, 30);
  EXPECT_EQ(s->run.frameCount, 0);
  EXPECT_EQ(s->run.elapsedSeconds, 0.0);

  // The first pass with a move key starts the timer and counts itself, giving 1 frame.
  Pass(*s, {Key::Right});
  ASSERT_EQ(s->run.timerStarted, 1);
  EXPECT_EQ(s->run.frameCount, 1);

  // Standing still afterwards does not stop the clock.
  Passes(*s, 59);
  // 1 + 59 passes make 60 frames, and elapsedSeconds is frameCount / 60, so exactly 1.0; 7 more
  // passes give 67/60.
  EXPECT_EQ(s->run.frameCount, 60);
  EXPECT_EQ(s->run.elapsedSeconds, 1.0);
  Passes(*s, 7);
  EXPECT_EQ(s->run.elapsedSeconds, 67 / 60.0);
}

TEST_F(RunRules, ScriptedStageStaysInItsFirstStateWhileNobodyMoves) {
  // Stage 7's wall would sweep in from the left once the clock runs.
  auto s = StartGame();
  EnterStage(*s, 7, kPractice);
  Pass(*s);
  // Snapshot of the whole stored map, every storage column included, compared byte for byte after
  // 400 idle passes.
  int before[kMapRows][kMapStorageCols];
  std::memcpy(before, s->stage.map, sizeof before);
  Passes(*s, 400);
  EXPECT_EQ(s->run.frameCount, 0);
  EXPECT_EQ(std::memcmp(before, s->stage.map, sizeof before), 0);
}

TEST_F(RunRules, TimerStopsForGoodAtADeathAndAtAClear) {
  {
    auto s = OnEmptyStage(1, kSpeedRun);
    Place(*s, 10, 5, 0, 0);
    // Started by hand so the passes count without a move key, which would also move the box.
    s->run.timerStarted = 1;
    Passes(*s, 10);
    Pass(*s, {Key::Esc});
    // After the give-up, the 10 earlier passes stay counted, while the give-up pass and every
    // later one add nothing, so the time stays at 10/60 s.
    EXPECT_EQ(s->run.frameCount, 10);  // the give-up pass is not counted
    Passes(*s, 20);
    EXPECT_EQ(s->run.frameCount, 10);
    EXPECT_EQ(s->run.elapsedSeconds, 10 / 60.0);
  }
  {
    auto s = OnEmptyStage(1, kSpeedRun);
    StandOnGoal(*s);
    // Set directly rather than by pressing Right, which would slide the box off the aligned goal
    // position.
    s->run.timerStarted = 1;
    Pass(*s);
    ASSERT_EQ(s->run.isCleared, 1);
    EXPECT_EQ(s->run.frameCount, 1);  // the pass that reaches the goal counts
    Passes(*s, 20, {Key::Right});
    EXPECT_EQ(s->run.frameCount, 1);
  }
}

// ---- Goal --------------------------------------------------------------------

TEST_F(RunRules, GoalOnlyWhenAlignedOnTheTopLeftCell) {
  struct Case {
    int goalRow, goalCol, subX, subY;
    bool clears;
  };
  // Each row gives the goal row, the goal column, the box's offset into cell (10, 5) and whether
  // the pass clears. At subX 39 the top-left corner is still in the goal cell but not aligned. At
  // subX 20 with the goal in column 6, half the box covers the goal, yet only the top-left cell is
  // looked at.
  const Case cases[] = {
      {10, 5, 0, 0, true},  {10, 5, 1, 0, false}, {10, 5, 0, 1, false},
      {10, 5, 39, 0, false}, {10, 6, 20, 0, false},  // goal in the top-right cell
      {10, 6, 0, 0, false},                          // aligned, goal in the next column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "goal col " << c.goalCol << " sub " << c.subX << ","
                                    << c.subY);
    auto s = OnEmptyStage(1, kPractice);
    s->stage.map[c.goalRow][c.goalCol] = Goal;
    Place(*s, 10, 5, c.subX, c.subY);
    RecordedPass(*s);
    EXPECT_EQ(s->run.isCleared, c.clears ? 1 : 0);
    // The clear picture is drawn once in the clearing pass and not at all otherwise.
    EXPECT_EQ(TimesDrawn(TestLook().imgClear), c.clears ? 1 : 0);
  }
}

TEST_F(RunRules, GoalComesBeforeHazardsInTheSamePass) {
  // Spikes in every cell the box could reach from the goal: the clear wins
  // and the hazard test, which skips an ended run, kills nobody.
  auto s = OnEmptyStage(1, kPractice);
  s->stage.map[11][5] = SpikeUp;
  s->stage.map[11][6] = SpikeUp;
  s->stage.map[10][6] = SpikeLeft;
  StandOnGoal(*s);
  RecordedPass(*s);
  EXPECT_EQ(s->run.isCleared, 1);
  EXPECT_EQ(s->run.isDead, 0);
  EXPECT_EQ(TimesDrawn(TestLook().imgGameOver), 0);
  // spriteIndex is 1 here, not 4 or 5, the pictures a death switches to in
  // DeathPictureFacesTheWayThePlayerFaced.
  EXPECT_EQ(s->player.spriteIndex, 1);
}

TEST_F(RunRules, GiveUpInTheGoalPassEndsTheRunWithoutAClear) {
  auto s = OnEmptyStage(3, kSpeedRun);
  StandOnGoal(*s);
  s->run.timerStarted = 1;
  // Esc in the pass that would reach the goal wins over the goal: the run ends dead, no time is
  // stored for stage 3 and no best-time event is noted.
  RecordedPass(*s, {Key::Esc});
  EXPECT_EQ(s->run.isDead, 1);
  EXPECT_EQ(s->run.isCleared, 0);
  EXPECT_EQ(s->saved.BestTime[3], 0.0);
  EXPECT_EQ(s->events.bestStage, 0);
  EXPECT_EQ(TimesDrawn(TestLook().imgClear), 0);
  EXPECT_EQ(TimesDrawn(TestLook().imgGameOver), 4);
}

// ---- Hazards -----------------------------------------------------------------

struct HazardCase {
  const char* cell;
  // A dRow or dCol of 1 means the cell below or to the right. subX and subY are the box's offset,
  // 0 to 39, inside its top-left cell.
  int dRow, dCol;  // the hazard's cell relative to the box's top-left cell
  int subX, subY;
  bool kills;
};

TEST_F(RunRules, EachHazardCellKillsExactlyFromItsBoundary) {
  // Each edge is tested one pixel either side. Top-left kills at subX 30 but not 31, and at subY
  // 10 but not 11. Top-right kills at subX 10 but not 9, and at subY 10 but not 11. Bottom-left
  // kills at subX 30 but not 31, and at subY 30 but not 29. Bottom-right kills at subX 30 only,
  // among 29, 30, 31 and 35, with subY 30 or 39 but not 29.
  const HazardCase cases[] = {
      {"bottom-right", 1, 1, 30, 30, true},  {"bottom-right", 1, 1, 30, 39, true},
      {"bottom-right", 1, 1, 29, 39, false}, {"bottom-right", 1, 1, 31, 39, false},
      {"bottom-right", 1, 1, 35, 39, false}, {"bottom-right", 1, 1, 30, 29, false},
      {"bottom-left", 1, 0, 30, 30, true},   {"bottom-left", 1, 0, 0, 39, true},
      {"bottom-left", 1, 0, 31, 30, false},  {"bottom-left", 1, 0, 0, 29, false},
      {"top-left", 0, 0, 30, 10, true},      {"top-left", 0, 0, 0, 0, true},
      {"top-left", 0, 0, 31, 10, false},     {"top-left", 0, 0, 0, 11, false},
      {"top-right", 0, 1, 10, 10, true},     {"top-right", 0, 1, 39, 0, true},
      {"top-right", 0, 1, 9, 10, false},     {"top-right", 0, 1, 10, 11, false},
  };
  for (const HazardCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cell << " at " << c.subX << "," << c.subY);
    auto s = OnEmptyStage(1, kPractice);
    // Scrolled, so a test that forgot the scroll would look at the wrong column.
    const int row = 5, col = 15, scroll = -400;
    s->stage.map[row + c.dRow][col + c.dCol] = SpikeUp;
    // With col 15 and scroll -400, Place sets playerX to 15 * 40 + subX - 400 = 200 + subX, so the
    // rules must add the scroll back to find map column 15.
    Place(*s, row, col, c.subX, c.subY, scroll);
    RecordedPass(*s);
    EXPECT_EQ(s->run.isDead, c.kills ? 1 : 0);
    EXPECT_EQ(TimesDrawn(TestLook().imgGameOver), c.kills ? 4 : 0);
  }
}

TEST_F(RunRules, EveryHazardCodeKillsAndGameOverIsDrawnOncePerRemainingEntry) {
  const int hazards[] = {SpikeUp, SpikeLeft, SpikeRight, SpikeDown};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(hazards[i]);
    auto s = OnEmptyStage(1, kPractice);
    s->stage.map[5][5] = hazards[i];
    Place(*s, 5, 5, 0, 0);
    RecordedPass(*s);
    EXPECT_EQ(s->run.isDead, 1);
    EXPECT_EQ(s->player.spriteIndex, 5);
    // In the death pass the picture count falls with the hazard's place in this list, from 4 for
    // SpikeUp down to 1 for SpikeDown; every pass after the death draws it 4 times.
    EXPECT_EQ(TimesDrawn(TestLook().imgGameOver), 4 - i);
    RecordedPass(*s);
    EXPECT_EQ(TimesDrawn(TestLook().imgGameOver), 4);
  }
  // The off variants of the spikes, BlockOff and Checkpoint do not kill an aligned box standing on
  // them.
  for (int off : {SpikeUpOff, SpikeDownOff, SpikeLeftOff, SpikeRightOff, BlockOff, Checkpoint}) {
    auto s = OnEmptyStage(1, kPractice);
    s->stage.map[5][5] = off;
    Place(*s, 5, 5, 0, 0);
    Pass(*s);
    EXPECT_EQ(s->run.isDead, 0) << off;
  }
}

TEST_F(RunRules, TestsUseTheFrameStartPositionNotTheMovedOne) {
  // The box starts 29 pixels into the column, so the bottom-right spike is
  // not hit this pass, even though the step right moves the box onto 30+.
  auto s = OnEmptyStage(1, kPractice);
  s->stage.map[10][6] = SpikeUp;
  Place(*s, 9, 5, 29, 35);
  Pass(*s, {Key::Right});
  // The hazard check uses where the box began the pass, so the Right step that carries it to subX
  // 30 or more does not kill in this pass.
  EXPECT_EQ(s->run.isDead, 0);
}

TEST_F(RunRules, CellsBeyondTheMapStorageReadAsEmpty) {
  // Bottom row and last storage column: the tests look one row below and one
  // column right of the storage; under the sanitizers a stray read fails here.
  auto s = OnEmptyStage(1, kPractice);
  // Clears the last storage column, floor included, so the box's own cells are empty and a death
  // could only come from cells read outside the storage.
  for (int row = 0; row < kMapRows; ++row) s->stage.map[row][kMapStorageCols - 1] = Empty;
  // playerX is (kMapStorageCols - 1) * 40 + 30 - 4480. At subX 30 the right-hand cells are looked
  // at (top-right kills from subX 10), and they lie one column past the storage; row 11 puts the
  // lower cells one row past it.
  Place(*s, 11, kMapStorageCols - 1, 30, 0, -4480);
  Pass(*s);
  EXPECT_EQ(s->run.isDead, 0);
}

TEST_F(RunRules, DeathPictureFacesTheWayThePlayerFaced) {
  // Even sprite indices become death picture 4 and odd ones become 5.
  const int from[] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int to[] = {4, 5, 4, 5, 4, 5, 4, 5};
  for (int i = 0; i < 8; ++i) {
    auto s = OnEmptyStage(1, kPractice);
    Place(*s, 10, 5, 0, 0);
    s->player.spriteIndex = from[i];
    Pass(*s, {Key::Esc});
    EXPECT_EQ(s->player.spriteIndex, to[i]) << "from " << from[i];
  }
}

// ---- Retry, next stage, title ------------------------------------------------

TEST_F(RunRules, RetryCountsGiveUpsAndDeathsButNotClears) {
  {  // give up, then retry: 2
    auto s = OnEmptyStage(1, kPractice);
    Place(*s, 10, 5, 0, 0);
    Pass(*s, {Key::Esc});
    Pass(*s, {Key::Esc});  // held: no second give-up
    Pass(*s);
    Pass(*s, {Key::Esc});  // pressed again while dead: nothing
    EXPECT_EQ(s->visit.retryCount, 1);
    Pass(*s, {Key::R});
    // The give-up counted 1, and the retry with R adds another, ends the death and stays on stage
    // 1.
    EXPECT_EQ(s->visit.retryCount, 2);
    EXPECT_EQ(s->run.isDead, 0);
    EXPECT_EQ(s->menu.stageNumber, 1);
  }
  {  // death on a spike, then retry: 1
    auto s = OnEmptyStage(1, kPractice);
    s->stage.map[10][5] = SpikeUp;
    Place(*s, 10, 5, 0, 0);
    Pass(*s);
    ASSERT_EQ(s->run.isDead, 1);
    EXPECT_EQ(s->visit.retryCount, 0);
    // A spike death adds nothing to the count; Delete retries like R and counts 1.
    Pass(*s, {Key::Delete});
    EXPECT_EQ(s->visit.retryCount, 1);
    EXPECT_EQ(s->run.isDead, 0);
  }
  {  // retry while alive: 1
    auto s = OnEmptyStage(1, kPractice);
    Pass(*s, {Key::R});
    EXPECT_EQ(s->visit.retryCount, 1);
  }
}

TEST_F(RunRules, RetryAfterAClearMovesToTheNextStageAndWraps) {
  for (int stage : {3, 20}) {
    SCOPED_TRACE(stage);
    auto s = OnEmptyStage(stage, kPractice);
    s->visit.retryCount = 4;
    StandOnGoal(*s);
    Pass(*s);
    ASSERT_EQ(s->run.isCleared, 1);
    // A give-up after a clear is ignored, so the run does not become dead.
    Pass(*s, {Key::Esc});  // a give-up after the clear does nothing
    EXPECT_EQ(s->run.isDead, 0);
    Pass(*s, {Key::R});
    const int next = stage == 20 ? 1 : stage + 1;
    EXPECT_EQ(s->menu.stageNumber, next);
    // Moving on after a clear keeps retryCount at 4 and puts the box at the start position; stage
    // 20 wraps to stage 1.
    EXPECT_EQ(s->visit.retryCount, 4);
    EXPECT_EQ(s->run.isCleared, 0);
    EXPECT_EQ(s->player.playerX, kStartX);
    EXPECT_EQ(s->player.playerY, kStartY);
    // The next pass copies the new stage's stored layout.
    Pass(*s);
    const StageLayout& layout = StoredLayout(next);
    bool same = true;
    // Only the first StageCols(next) columns of each row are compared with the stored layout.
    for (int row = 0; row < kMapRows; ++row)
      for (int col = 0; col < StageCols(next); ++col) same = same && s->stage.map[row][col] == layout.cells[row][col];
    EXPECT_TRUE(same);
  }
}

TEST_F(RunRules, RetryAndTitleInOnePassReturnToTheTitle) {
  struct Case {
    int stage;
    bool cleared;
    int menuStage;
  };
  for (const Case& c : {Case{5, true, 6}, Case{20, true, 1}, Case{5, false, 5}}) {
    SCOPED_TRACE(testing::Message() << c.stage << (c.cleared ? " cleared" : " running"));
    auto s = OnEmptyStage(c.stage, kPractice);
    if (c.cleared) {
      StandOnGoal(*s);
      Pass(*s);
      ASSERT_EQ(s->run.isCleared, 1);
    }
    // R and F2 in one pass go to the title with stageNumber 0, retryCount 0 and no clear left.
    // menuStage becomes the next stage after a clear (20 wrapping to 1) and stays on the same
    // stage otherwise.
    Pass(*s, {Key::R, Key::F2});
    EXPECT_EQ(s->menu.stageNumber, 0);
    EXPECT_EQ(s->menu.menuStage, c.menuStage);
    EXPECT_EQ(s->visit.retryCount, 0);
    EXPECT_EQ(s->run.isCleared, 0);
  }
}

TEST_F(RunRules, EnterHeldIntoTheStageDoesNotRestartItAfterReturningToTheTitle) {
  auto s = StartGame();
  s->menu.menuStage = 3;
  Pass(*s, {Key::Enter});
  ASSERT_EQ(s->menu.stageNumber, 3);
  // Enter stays held from entering stage 3, through five passes, to the pass that returns to the
  // title with F2.
  Passes(*s, 5, {Key::Enter});
  Pass(*s, {Key::Enter, Key::F2});
  ASSERT_EQ(s->menu.stageNumber, 0);
  // While still held on the title, that Enter does not enter the stage again. Only after a pass
  // without it does a new press enter stage 3.
  Passes(*s, 5, {Key::Enter});
  EXPECT_EQ(s->menu.stageNumber, 0);
  Pass(*s);
  Pass(*s, {Key::Enter});
  EXPECT_EQ(s->menu.stageNumber, 3);
}

// ---- Checkpoints -------------------------------------------------------------

std::vector<DrawCall> Banner() {
  std::vector<DrawCall> banner;
  for (const DrawCall& c : TextsDrawn())
    if (c.text.find("■") != std::string::npos) banner.push_back(c);
  return banner;
}

TEST_F(RunRules, CheckpointIsStoredOnceWithItsBanner) {
  auto s = OnEmptyStage(1, kPractice);
  s->stage.map[10][8] = Checkpoint;
  Place(*s, 10, 8, 0, 0, -200);
  RecordedPass(*s);
  // checkpointX stores playerX as placed, 8 * 40 - 200 = 120, beside Y 400 for row 10 and the
  // scroll itself.
  EXPECT_EQ(s->visit.checkpointX, 8 * 40 - 200);
  EXPECT_EQ(s->visit.checkpointY, 400);
  EXPECT_EQ(s->visit.checkpointScroll, -200);

  const auto texts = TextsDrawn();
  ASSERT_GE(texts.size(), 3u);
  // The banner is the last three texts of the pass: yellow rows of 39 ■ around a red row with SAVE
  // in the middle.
  const DrawCall* last = &texts[texts.size() - 3];
  EXPECT_EQ(last[0].text, Repeat("■", 39));
  EXPECT_EQ(last[1].text, Repeat("■", 18) + "SAVE" + Repeat("■", 19));
  EXPECT_EQ(last[2].text, Repeat("■", 39));
  const int xs[] = {-3, -8, -3}, ys[] = {222, 235, 248};
  const Colour colours[] = {TestLook().colourYellow, TestLook().colourRed, TestLook().colourYellow};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(last[i].x, xs[i]);
    EXPECT_EQ(last[i].y, ys[i]);
    EXPECT_EQ(last[i].colour, colours[i]);
  }

  // Standing on it afterwards stores and shows nothing.
  RecordedPass(*s);
  EXPECT_TRUE(Banner().empty());
  EXPECT_EQ(s->visit.checkpointX, 8 * 40 - 200);
}

TEST_F(RunRules, CheckpointIsTakenOnlyAlignedInPracticeAndInAnotherColumn) {
  struct Case {
    const char* what;
    int mode, row, col, subX, subY;
    bool taken;
  };
  const Case cases[] = {
      {"aligned", kPractice, 6, 9, 0, 0, true},
      {"off by one across", kPractice, 6, 9, 1, 0, false},
      {"off by one down", kPractice, 6, 9, 0, 1, false},
      {"speed-run mode", kSpeedRun, 6, 9, 0, 0, false},
      {"start column", kPractice, 9, 2, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = OnEmptyStage(1, c.mode);
    s->stage.map[c.row][c.col] = Checkpoint;
    Place(*s, c.row, c.col, c.subX, c.subY);
    RecordedPass(*s);
    // checkpointX starts at kStartX, so a changed value shows a taken checkpoint; Banner() must
    // find its three lines exactly when one is taken.
    EXPECT_EQ(s->visit.checkpointX != kStartX, c.taken);
    EXPECT_EQ(Banner().size(), c.taken ? 3u : 0u);
  }

  // Same map column, another row and another scroll: not taken; the next column: taken.
  auto s = OnEmptyStage(1, kPractice);
  s->stage.map[10][8] = Checkpoint;
  s->stage.map[6][8] = Checkpoint;
  s->stage.map[6][9] = Checkpoint;
  // The first take, at column 8 with scroll 0, stores X 320 and Y 400.
  Place(*s, 10, 8, 0, 0);
  Pass(*s);
  ASSERT_EQ(s->visit.checkpointY, 400);
  // At scroll -40 the box in column 8 has playerX 280 but is in the same map column 8 as the
  // stored checkpoint, and it is refused.
  Place(*s, 6, 8, 0, 0, -40);
  Pass(*s);
  EXPECT_EQ(s->visit.checkpointY, 400);
  // Column 9 at scroll -40 gives playerX 320, equal to the stored X, yet it is taken; the refusal
  // goes by map column, not by the stored X.
  Place(*s, 6, 9, 0, 0, -40);
  Pass(*s);
  EXPECT_EQ(s->visit.checkpointX, 320);
  EXPECT_EQ(s->visit.checkpointY, 240);
  EXPECT_EQ(s->visit.checkpointScroll, -40);
}

TEST_F(RunRules, RetryRestartsFromTheCheckpoint) {
  auto s = OnEmptyStage(1, kPractice);
  s->stage.map[10][8] = Checkpoint;
  Place(*s, 10, 8, 0, 0, -200);
  Pass(*s);
  // Moves the box far off on a scrolled screen, so the retry has to restore X, Y and scroll.
  Place(*s, 10, 20, 0, 0, -400);
  s->run.timerStarted = 1;
  Passes(*s, 5);
  Pass(*s, {Key::Esc});
  // The checkpoint's X 120, Y 400 and scroll -200 come back, and the timer resets to 0 and not
  // started. Both the give-up and the retry are counted, giving 2.
  Pass(*s, {Key::R});
  EXPECT_EQ(s->player.playerX, 120);
  EXPECT_EQ(s->player.playerY, 400);
  EXPECT_EQ(s->player.scrollX, -200);
  EXPECT_EQ(s->run.frameCount, 0);
  EXPECT_EQ(s->run.timerStarted, 0);
  EXPECT_EQ(s->visit.retryCount, 2);
}

// ---- Texts and panels ----------------------------------------------------------

struct Text {
  int x, y;
  Colour colour;
  std::string text;
};

void ExpectTexts(const std::vector<Text>& expected) {
  const auto texts = TextsDrawn();
  // Texts are checked in draw order, and an extra or missing text fails on the count first.
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(texts[i].text, expected[i].text);
    EXPECT_EQ(texts[i].x, expected[i].x);
    EXPECT_EQ(texts[i].y, expected[i].y);
    EXPECT_EQ(texts[i].colour, expected[i].colour);
  }
}

TEST_F(RunRules, PracticeModeShowsOnlyTheRetryCount) {
  auto s = OnEmptyStage(1, kPractice);
  Place(*s, 10, 5, 0, 0);
  s->visit.retryCount = 3;
  RecordedPass(*s);
  ExpectTexts({{10, 455, TestLook().colourBlack, "リトライ回数:3"}});
}

TEST_F(RunRules, SpeedRunShowsTimeAndBestTime) {
  auto s = OnEmptyStage(1, kSpeedRun);
  Place(*s, 10, 5, 0, 0);
  RecordedPass(*s);
  // Before the timer starts the time reads 0.0, and a best time of 0.0 in BestTime reads -.-.
  ExpectTexts({{10, 10, TestLook().colourWhite, "Time:0.0"},
               {250, 10, TestLook().colourYellow, "BestTime:-.-"},
               {10, 455, TestLook().colourBlack, "リトライ回数:0"}});

  s->saved.BestTime[1] = 12.25;
  s->run.timerStarted = 1;
  // The timer is running, so this pass counts frame 90, shown as 90 / 60 = 1.5; 12.25 is shown to
  // one decimal as 12.2.
  s->run.frameCount = 89;
  RecordedPass(*s);
  ExpectTexts({{10, 10, TestLook().colourWhite, "Time:1.5"},
               {250, 10, TestLook().colourYellow, "BestTime:12.2"},
               {10, 455, TestLook().colourBlack, "リトライ回数:0"}});
}

TEST_F(RunRules, TimeTurnsYellowAndTheNewBestShowsFromThePassAfterTheClear) {
  auto s = OnEmptyStage(3, kSpeedRun);
  StandOnGoal(*s);
  s->run.timerStarted = 1;
  // The clearing pass counts frame 1234, and 1234 / 60 = 20.566… is shown as 20.6, still white and
  // with no best time yet.
  s->run.frameCount = 1233;
  RecordedPass(*s);
  ASSERT_EQ(s->run.isCleared, 1);
  ExpectTexts({{10, 10, TestLook().colourWhite, "Time:20.6"},
               {250, 10, TestLook().colourYellow, "BestTime:-.-"},
               {10, 455, TestLook().colourBlack, "リトライ回数:0"}});
  EXPECT_EQ(TimesDrawn(TestLook().imgClear), 1);

  RecordedPass(*s);
  // One pass later the time is yellow and the stored best shows 20.6; the clear picture is drawn
  // again.
  ExpectTexts({{10, 10, TestLook().colourYellow, "Time:20.6"},
               {250, 10, TestLook().colourYellow, "BestTime:20.6"},
               {10, 455, TestLook().colourBlack, "リトライ回数:0"}});
  EXPECT_EQ(TimesDrawn(TestLook().imgClear), 1);
}

TEST_F(RunRules, DebugLinesFollowTheRetryCountAndToggleWithF) {
  auto s = OnEmptyStage(1, kPractice);
  // Place gives playerX 7 * 40 + 12 - 80 = 212. The second debug line shows that value, with 212 %
  // 40 = 12. The first shows map cell [10],[7] and the scroll -80.
  Place(*s, 10, 7, 12, 0, -80);
  RecordedPass(*s, {Key::F});
  ExpectTexts({{10, 455, TestLook().colourBlack, "リトライ回数:0"},
               {10, 30, TestLook().colourRed, "map配列:[10],[7],a:-80"},
               {10, 50, TestLook().colourRed, "y座標:400,x座標:212,x%40:12,y%40:0"}});
  RecordedPass(*s, {Key::F});  // held: no toggle
  EXPECT_EQ(TextsDrawn().size(), 3u);
  Pass(*s);
  // A new press after a pass without F turns the overlay off, leaving only the retry count.
  RecordedPass(*s, {Key::F});
  EXPECT_EQ(s->menu.debugOverlay, 0);
  EXPECT_EQ(TextsDrawn().size(), 1u);
}

TEST_F(RunRules, PanelsAreHalfTransparentAndComeBeforeTheTexts) {
  for (int mode : {kPractice, kSpeedRun}) {
    SCOPED_TRACE(mode);
    auto s = OnEmptyStage(1, mode);
    Place(*s, 10, 5, 0, 0);
    RecordedPass(*s);
    const auto& calls = fake::Calls();
    size_t i = 0;
    while (i < calls.size() && calls[i].kind != CallKind::SetBlendMode) ++i;
    // Enough calls must follow for the longest sequence: speed-run's two panels and the closing
    // blend change.
    ASSERT_LT(i + 3, calls.size());
    EXPECT_EQ(calls[i].mode, 1);
    EXPECT_EQ(calls[i].param, 200);
    ++i;
    if (mode == kSpeedRun) {
      // The time panel is drawn only in speed-run mode, before the retry panel.
      EXPECT_EQ(calls[i++].handle, TestLook().imgTimeUi);
    }
    EXPECT_EQ(calls[i++].handle, TestLook().imgRetryUi);
    EXPECT_EQ(calls[i].kind, CallKind::SetBlendMode);
    EXPECT_EQ(calls[i].mode, 0);
    // No text is drawn before the blend mode returns to 0, so the texts land on top of the panels.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(calls[j].kind, CallKind::DrawText);
  }
}

// ---- Events ----------------------------------------------------------------

// Each pass notes what it did for the top of the program, and only that pass.
TEST_F(RunRules, EventsNameWhatEachPassDid) {
  struct Expected {
    RunEntry entered = RunEntry::None;
    RunExit left = RunExit::None;
    bool cleared = false;
    bool died = false;
    int bestStage = 0;
    int bestMode = 0;
  };
  struct Case {
    const char* name;
    int mode;
    double stored;                                   // BestTime[3] before
    std::function<void(GameState&)> before;          // passes and changes before the pass looked at
    KeySet keys;                           // held in the pass looked at
    Expected expected;
  };
  const auto onGoal = [](GameState& s) {
    StandOnGoal(s);
    s.run.timerStarted = 1;
    // The 599 counted frames plus the clearing pass make 600, a clear in exactly 10.0 s.
    s.run.frameCount = 599;
  };
  const auto cleared = [&](GameState& s) {
    onGoal(s);
    Pass(s);
    ASSERT_EQ(s.run.isCleared, 1);
  };
  const auto nothing = [](GameState&) {};
  // stored is the earlier best for stage 3, with 0.0 meaning none. A first speed-run clear notes a
  // best and a first practice clear does not, but a practice clear faster than 20.0 does. A clear
  // equal to the stored 10.0 is not noted. R retries, Delete after a clear goes to the next stage
  // and End returns to the title. R with F2 is noted as a retry exit with no entry.
  const Case cases[] = {
      {"a pass with nothing happening", kSpeedRun, 0.0, nothing, {}, {}},
      {"giving up", kSpeedRun, 0.0, nothing, {Key::Esc}, {.died = true}},
      {"a spike", kSpeedRun, 0.0,
       [](GameState& s) {
         s.stage.map[10][5] = SpikeUp;
         Place(s, 10, 5, 0, 0);
       },
       {}, {.died = true}},
      {"first speed-run clear", kSpeedRun, 0.0, onGoal, {}, {.cleared = true, .bestStage = 3, .bestMode = 1}},
      {"first practice clear", kPractice, 0.0, onGoal, {}, {.cleared = true}},
      {"faster practice clear", kPractice, 20.0, onGoal, {}, {.cleared = true, .bestStage = 3, .bestMode = 0}},
      {"equal speed-run clear", kSpeedRun, 10.0, onGoal, {}, {.cleared = true}},
      {"retry", kSpeedRun, 0.0, nothing, {Key::R}, {.entered = RunEntry::Retry, .left = RunExit::Retry}},
      {"next stage", kSpeedRun, 0.0, cleared, {Key::Delete}, {.entered = RunEntry::Next, .left = RunExit::Next}},
      {"back to the title", kSpeedRun, 0.0, nothing, {Key::End}, {.left = RunExit::Title}},
      {"retry and title at once", kSpeedRun, 0.0, nothing, {Key::R, Key::F2}, {.left = RunExit::Retry}},
      {"the pass after a clear", kSpeedRun, 0.0, cleared, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = OnEmptyStage(3, c.mode);
    s->saved.BestTime[3] = c.stored;
    c.before(*s);
    fake::SetKeys(c.keys);
    // The pass under test runs through PlayPass with the keys set just before it, so s->events is
    // read straight after that one pass.
    PlayPass(*s, TestLook());
    const PassEvents& e = s->events;
    EXPECT_EQ(e.entered, c.expected.entered);
    EXPECT_EQ(e.left, c.expected.left);
    EXPECT_EQ(e.cleared, c.expected.cleared);
    EXPECT_EQ(e.died, c.expected.died);
    EXPECT_EQ(e.bestStage, c.expected.bestStage);
    // bestMode is compared only when a best time was noted.
    if (e.bestStage != 0) {
      EXPECT_EQ(e.bestMode, c.expected.bestMode);
    }
  }

  // Enter on the title enters the stage; the events are gone in the next pass.
  auto s = StartGame();
  s->menu.menuStage = 7;
  Pass(*s, {Key::Enter});
  // Entering from the title notes RunEntry::Title, and the next pass notes nothing.
  EXPECT_EQ(s->events.entered, RunEntry::Title);
  Pass(*s);
  EXPECT_EQ(s->events.entered, RunEntry::None);
}

}  // namespace
