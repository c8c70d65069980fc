#pragma once

#include "core/game_state.h"
#include "core/look.h"

// Menu positions on the title picture.
constexpr int kCursorX = 140;
constexpr int kCursorStageY = 305;
constexpr int kCursorModeY = 348;
constexpr int kMenuStageTextX = 342;
constexpr int kMenuStageTextY = 308;
constexpr int kMenuModeTextX = 319;
constexpr int kMenuModeTextY = 351;

void DrawTitlePicture(const Look& look);
// The menu's keys: Enter starts the stage shown, the arrows move the cursor and change its line.
void RunTitleMenu(GameState& s);
// The cursor and the menu's two lines, as the keys of this pass left them.
void DrawTitleMenu(const MenuState& menu, const Look& look);
