#include "title/title_menu.h"

void DrawTitlePicture(const GameState& s) { DrawImage(0, 0, s.imgTitle); }

void RunTitleMenu(GameState& s, bool draw) {
  if (Pressed(s, key::Enter)) ApplyStartFromTitleSet(s);

  if (Pressed(s, key::Up) || Pressed(s, key::W)) s.menuRow = s.menuRow == 0 ? 1 : 0;
  if (Pressed(s, key::Down) || Pressed(s, key::S)) s.menuRow = s.menuRow == 1 ? 0 : 1;

  const bool right = Pressed(s, key::Right) || Pressed(s, key::D);
  const bool left = Pressed(s, key::Left) || Pressed(s, key::A);
  if (s.menuRow == 0) {
    if (right) s.menuStage = s.menuStage >= kStageCount ? 1 : s.menuStage + 1;
    if (left) s.menuStage = s.menuStage <= 1 ? kStageCount : s.menuStage - 1;
  }
  if (s.menuRow == 1) {
    // Both directions toggle: there are only two modes.
    if (right) s.speedRunMode = s.speedRunMode >= 1 ? 0 : s.speedRunMode + 1;
    if (left) s.speedRunMode = s.speedRunMode < 1 ? 1 : s.speedRunMode - 1;
  }

  if (!draw) return;
  DrawImage(kCursorX, s.menuRow == 0 ? kCursorStageY : kCursorModeY, s.imgCursor);
  if (s.menuStage < 10) {
    DrawFormattedText(kMenuStageTextX, kMenuStageTextY, s.colourWhite, "0%d", s.menuStage);
  } else {
    DrawFormattedText(kMenuStageTextX, kMenuStageTextY, s.colourWhite, "%d", s.menuStage);
  }
  DrawFormattedText(kMenuModeTextX, kMenuModeTextY, s.colourWhite,
                    s.speedRunMode == 0 ? " PracticeMode" : " SpeedRunMode");
}
