/*
 * Drives the title menu through StartGame and Pass from the test fixture, then checks both the
 * menu state and the draw calls that the fake platform recorded. The first pass after StartGame
 * holds exactly two text draws, so StartGame leaves no text calls behind. Calls from later passes
 * pile up unless fake::ClearCalls empties them, which is why tests clear before reading what a
 * later pass drew. A press is followed by an empty Pass before the next press, because a key held
 * across passes counts only once.
 */
#include <gtest/gtest.h>

#include "tests/game_fixture.h"

namespace {

// Keeps only the text draws, in drawing order, so index 0 is the stage number and index 1 is the
// mode line of the earliest pass still recorded.
std::vector<DrawCall> TextCalls() {
  std::vector<DrawCall> texts;
  for (const DrawCall& c : fake::Calls())
    if (c.kind == CallKind::DrawText) texts.push_back(c);
  return texts;
}

// Returns the first draw of the cursor image, or null if no cursor draw was recorded.
const DrawCall* CursorCall() {
  for (const DrawCall& c : fake::Calls())
    if (c.kind == CallKind::DrawImage && c.handle == TestLook().imgCursor) return &c;
  return nullptr;
}

// These positions are the constants in title_menu.h: the stage text at 342,308, the mode text at
// 319,351, and the cursor at 140 with the stage row's y of 305.
TEST(TitleMenu, FirstScreenShowsStage01PracticeWithCursorOnStageLine) {
  auto s = StartGame();
  Pass(*s);
  auto texts = TextCalls();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "01");
  EXPECT_EQ(texts[0].x, 342);
  EXPECT_EQ(texts[0].y, 308);
  EXPECT_EQ(texts[0].colour, TestLook().colourWhite);
  EXPECT_EQ(texts[1].text, " PracticeMode");
  EXPECT_EQ(texts[1].x, 319);
  EXPECT_EQ(texts[1].y, 351);
  const DrawCall* cursor = CursorCall();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->x, 140);
  EXPECT_EQ(cursor->y, 305);
}

// The title must come after the last draw of the map background imgBackB, or the map would cover
// it.
TEST(TitleMenu, TitlePictureIsDrawnOverTheMapAtTheOrigin) {
  auto s = StartGame();
  Pass(*s);
  const auto& calls = fake::Calls();
  int titleAt = -1, lastMapDraw = -1;
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    if (calls[i].kind == CallKind::DrawImage && calls[i].handle == TestLook().imgTitle) titleAt = i;
    if (calls[i].kind == CallKind::DrawImage && calls[i].handle == TestLook().imgBackB) lastMapDraw = i;
  }
  ASSERT_GE(titleAt, 0);
  EXPECT_EQ(calls[titleAt].x, 0);
  EXPECT_EQ(calls[titleAt].y, 0);
  EXPECT_LT(lastMapDraw, titleAt);
}

struct StageStep {
  KeySet keys;
  int stageAfter;
  const char* shown;
};

// Trace: Left from 1 wraps to 20. D steps forward from 20 to 1. Eight Right presses reach 9, which
// shows as "09". One more Right gives "10" with no padding. A steps back to 9.
TEST(TitleMenu, StageNumberWrapsBothWaysAndShowsTwoDigits) {
  auto s = StartGame();
  Pass(*s, {Key::Left});  // 01 -> 20
  EXPECT_EQ(s->menu.menuStage, 20);
  EXPECT_EQ(TextCalls()[0].text, "20");
  Pass(*s);
  Pass(*s, {Key::D});  // 20 -> 01
  EXPECT_EQ(s->menu.menuStage, 1);
  for (int i = 0; i < 8; ++i) {
    Pass(*s, {Key::Right});
    Pass(*s);
  }
  EXPECT_EQ(s->menu.menuStage, 9);
  fake::ClearCalls();
  Pass(*s);
  EXPECT_EQ(TextCalls()[0].text, "09");
  Pass(*s, {Key::Right});
  fake::ClearCalls();
  Pass(*s);
  EXPECT_EQ(TextCalls()[0].text, "10");
  Pass(*s, {Key::A});
  EXPECT_EQ(s->menu.menuStage, 9);
}

// Thirty passes with Right held move only one stage, from 1 to 2.
TEST(TitleMenu, HeldKeyMovesOnlyOnce) {
  auto s = StartGame();
  Passes(*s, 30, {Key::Right});
  EXPECT_EQ(s->menu.menuStage, 2);
}

TEST(TitleMenu, CursorToggles) {
  struct Case {
    KeySet keys;
    int rowAfter;
  };
  // Every up or down key toggles between the two rows. With Up and Down in one pass, the row
  // toggles twice and ends on 1, where it started.
  const Case cases[] = {
      {{Key::Up}, 1}, {{}, 1}, {{Key::Up}, 0}, {{}, 0}, {{Key::Down}, 1}, {{}, 1},
      {{Key::S}, 0},  {{}, 0}, {{Key::W}, 1},  {{}, 1}, {{Key::Up, Key::Down}, 1},
  };
  auto s = StartGame();
  int step = 0;
  for (const Case& c : cases) {
    Pass(*s, c.keys);
    EXPECT_EQ(s->menu.menuRow, c.rowAfter) << "step " << step;
    ++step;
  }
  fake::ClearCalls();
  Pass(*s);
  // Ending on row 1 puts the cursor at the mode row's y of 348.
  EXPECT_EQ(CursorCall()->y, 348);
}

TEST(TitleMenu, ModeLineTogglesWithEitherDirection) {
  auto s = StartGame();
  Pass(*s, {Key::Down});
  Pass(*s, {Key::Right});
  EXPECT_EQ(s->menu.speedRunMode, 1);
  EXPECT_EQ(TextCalls().back().text, " SpeedRunMode");
  Pass(*s);
  Pass(*s, {Key::Right});
  EXPECT_EQ(s->menu.speedRunMode, 0);
  Pass(*s);
  Pass(*s, {Key::A});
  EXPECT_EQ(s->menu.speedRunMode, 1);
  Pass(*s);
  Pass(*s, {Key::Right, Key::Left});  // both in one pass: back where it was
  EXPECT_EQ(s->menu.speedRunMode, 1);
  EXPECT_EQ(s->menu.menuStage, 1);  // the stage line is untouched on the mode line
}

TEST(TitleMenu, RightAndLeftTogetherLeaveTheStage) {
  auto s = StartGame();
  Pass(*s, {Key::Right, Key::Left});
  EXPECT_EQ(s->menu.menuStage, 1);
}

TEST(TitleMenu, EnterStartsTheShownStageEvenWithRightInTheSamePass) {
  auto s = StartGame();
  s->menu.menuStage = 7;
  s->visit.checkpointX = 999;
  Pass(*s, {Key::Enter, Key::Right});
  EXPECT_EQ(s->menu.stageNumber, 7);
  EXPECT_EQ(s->menu.menuStage, 8);
  // The start from the title replaces the planted 999 with the stage's first checkpoint, 80,385 at
  // scroll 0.
  EXPECT_EQ(s->visit.checkpointX, 80);
  EXPECT_EQ(s->visit.checkpointY, 385);
  EXPECT_EQ(s->visit.checkpointScroll, 0);
}

TEST(TitleMenu, StageKeysDoNothingOnTheTitle) {
  auto s = StartGame();
  const GameState before = *s;
  // These are keys a stage reacts to; on the title none of them may start anything or move the
  // menu.
  Pass(*s, {Key::Esc, Key::R, Key::Delete, Key::F, Key::F2, Key::End, Key::Z, Key::Space,
            Key::LShift, Key::RShift, Key::LCtrl, Key::RCtrl});
  EXPECT_EQ(s->menu.stageNumber, 0);
  EXPECT_EQ(s->menu.menuStage, before.menu.menuStage);
  EXPECT_EQ(s->menu.menuRow, before.menu.menuRow);
  EXPECT_EQ(s->menu.debugOverlay, 0);
  EXPECT_EQ(s->visit.retryCount, 0);
  EXPECT_EQ(s->run.timerStarted, 0);
  EXPECT_EQ(s->player.playerX, before.player.playerX);
  EXPECT_EQ(s->player.playerY, before.player.playerY);
}

TEST(TitleMenu, NothingIsLoadedOnTheTitle) {
  auto s = StartGame();
  Passes(*s, 50);
  // After fifty passes mapLoaded is still 0 and mapCols still holds the 48 that StartGame left.
  EXPECT_EQ(s->stage.mapLoaded, 0);
  EXPECT_EQ(s->stage.mapCols, 48);
}

}  // namespace
