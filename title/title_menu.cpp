/*
 * Runs the title menu one pass at a time. RunTitleMenu turns this pass's key presses into
 * MenuState, and DrawTitleMenu draws the cursor and both lines from that state. The title picture
 * is drawn by a separate call. Row 0 is the stage line and row 1 the mode line.
 */
#include "title/title_menu.h"

void DrawTitlePicture(const Look& look) { DrawImage(0, 0, look.imgTitle); }

void RunTitleMenu(GameState& s) {
  // Enter is handled before the arrows, so a start takes menuStage as it was shown, even if an
  // arrow changes it in the same pass.
  if (PressedAny(s, kStartKeys)) ApplyStartFromTitleSet(s);

  if (PressedAny(s, kMenuUpKeys)) s.menu.menuRow = s.menu.menuRow == 0 ? 1 : 0;
  if (PressedAny(s, kMenuDownKeys)) s.menu.menuRow = s.menu.menuRow == 1 ? 0 : 1;

  const bool right = PressedAny(s, kMenuRightKeys);
  const bool left = PressedAny(s, kMenuLeftKeys);
  if (s.menu.menuRow == 0) {
    // Stays within 1..kStageCount: Right from 20 gives 1, and Left from 1 gives 20.
    if (right) s.menu.menuStage = s.menu.menuStage >= kStageCount ? 1 : s.menu.menuStage + 1;
    if (left) s.menu.menuStage = s.menu.menuStage <= 1 ? kStageCount : s.menu.menuStage - 1;
  }
  if (s.menu.menuRow == 1) {
    // Both directions toggle: there are only two modes.
    if (right) s.menu.speedRunMode = s.menu.speedRunMode >= 1 ? 0 : s.menu.speedRunMode + 1;
    if (left) s.menu.speedRunMode = s.menu.speedRunMode < 1 ? 1 : s.menu.speedRunMode - 1;
  }
}

void DrawTitleMenu(const MenuState& menu, const Look& look) {
  DrawImage(kCursorX, menu.menuRow == 0 ? kCursorStageY : kCursorModeY, look.imgCursor);
  // Stages below 10 get a leading zero so the line is always two digits: 9 shows as "09".
  if (menu.menuStage < 10) {
    DrawFormattedText(kMenuStageTextX, kMenuStageTextY, look.colourWhite, "0%d", menu.menuStage);
  } else {
    DrawFormattedText(kMenuStageTextX, kMenuStageTextY, look.colourWhite, "%d", menu.menuStage);
  }
  DrawFormattedText(kMenuModeTextX, kMenuModeTextY, look.colourWhite,
                    menu.speedRunMode == 0 ? " PracticeMode" : " SpeedRunMode");
}
