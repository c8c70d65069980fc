#include "app/startup.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "run/best_times.h"
#include "stage/layouts.h"

void StartUp(GameState& s) {
  s = GameState{};

  std::error_code error;
  if (!std::filesystem::is_directory("画像", error)) {
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    std::fprintf(stderr, "velmora: picture folder \"画像\" not found in %s; running without pictures\n",
                 cwd.c_str());
  }

  LoadDividedImage("画像/キャラチップ.png", 8, 4, 2, 40, 40, s.Character, 0);
  LoadDividedImage("画像/背景タイル.png", 7, 7, 1, 40, 40, s.Tile, 0);
  LoadDividedImage("画像/背景タイル２.png", 7, 7, 1, 40, 40, s.Tile2, 0);
  s.imgTitle = LoadImage("画像/Title.png", 0);
  s.imgCursor = LoadImage("画像/カーソル.png", 0);
  s.imgClear = LoadImage("画像/CLEAR.png", 0);
  s.imgGameOver = LoadImage("画像/GAMEOVER.png", 0);
  s.imgBackA = LoadImage("画像/map背景.png", 0);
  s.imgBackB = LoadImage("画像/map背景2.png", 0);
  s.imgTimeUi = LoadImage("画像/タイム表示UI.png", 0);
  s.imgRetryUi = LoadImage("画像/リトライ回数表示UI.png", 0);
  // Pads SDL does not know yet can be described beside the pictures.
  AddGamepadMappings("gamecontrollerdb.txt");

  s.colourRed = MakeColour(255, 0, 0);
  s.colourWhite = MakeColour(255, 255, 255);
  s.colourYellow = MakeColour(255, 255, 0);
  s.colourBlack = MakeColour(0, 0, 0);

  ReadBestTimes(s);
  SetUpStageMaps();
}
