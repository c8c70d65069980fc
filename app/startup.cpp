#include "app/startup.h"

#include <cstdio>
#include <system_error>

#include "stage/layouts.h"

void StartUp(GameState& s, const std::filesystem::path& pictureDir, const std::string& looked) {
  StartUpTitle(s, pictureDir, looked);
  LoadStagePictures(s, pictureDir);
}

void StartUpTitle(GameState& s, const std::filesystem::path& pictureDir, const std::string& looked) {
  s = GameState{};

  std::error_code error;
  if (!std::filesystem::is_directory(pictureDir, error)) {
    std::string tried = looked;
    if (tried.empty()) {
      tried += '"';
      tried += std::filesystem::absolute(pictureDir, error).string();
      tried += '"';
    }
    std::fprintf(stderr, "velmora: picture folder not found in %s; running without pictures\n", tried.c_str());
  }
  // The title picture covers the whole screen: the title needs nothing else.
  s.imgTitle = LoadImage((pictureDir / "Title.png").string().c_str());
  s.imgCursor = LoadImage((pictureDir / "カーソル.png").string().c_str());
  // Pads SDL does not know yet can be described beside the pictures.
  AddGamepadMappings((pictureDir.parent_path() / "gamecontrollerdb.txt").string().c_str());

  s.colourRed = MakeColour(255, 0, 0);
  s.colourWhite = MakeColour(255, 255, 255);
  s.colourYellow = MakeColour(255, 255, 0);
  s.colourBlack = MakeColour(0, 0, 0);

  SetUpStageMaps();
}

void LoadStagePictures(GameState& s, const std::filesystem::path& pictureDir) {
  const auto at = [&](const char* name) { return (pictureDir / name).string(); };
  LoadDividedImage(at("キャラチップ.png").c_str(), 8, 4, 2, 40, 40, s.Character);
  LoadDividedImage(at("背景タイル.png").c_str(), 7, 7, 1, 40, 40, s.Tile);
  LoadDividedImage(at("背景タイル２.png").c_str(), 7, 7, 1, 40, 40, s.Tile2);
  s.imgClear = LoadImage(at("CLEAR.png").c_str());
  s.imgGameOver = LoadImage(at("GAMEOVER.png").c_str());
  s.imgBackA = LoadImage(at("map背景.png").c_str());
  s.imgBackB = LoadImage(at("map背景2.png").c_str());
  s.imgTimeUi = LoadImage(at("タイム表示UI.png").c_str());
  s.imgRetryUi = LoadImage(at("リトライ回数表示UI.png").c_str());
}
