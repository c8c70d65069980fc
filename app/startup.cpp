#include "app/startup.h"

#include <cstdio>
#include <system_error>

void StartState(GameState& s) { s = GameState{}; }

void LoadLook(Look& look, const std::filesystem::path& pictureDir, const std::string& looked) {
  LoadTitleLook(look, pictureDir, looked);
  LoadStagePictures(look, pictureDir);
}

void StartUp(GameState& s, Look& look, const std::filesystem::path& pictureDir, const std::string& looked) {
  StartState(s);
  LoadLook(look, pictureDir, looked);
}

void LoadTitleLook(Look& look, const std::filesystem::path& pictureDir, const std::string& looked) {
  look = Look{};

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
  look.imgTitle = LoadImage((pictureDir / "Title.png").string().c_str());
  look.imgCursor = LoadImage((pictureDir / "カーソル.png").string().c_str());
  // Pads SDL does not know yet can be described beside the pictures.
  AddGamepadMappings((pictureDir.parent_path() / "gamecontrollerdb.txt").string().c_str());

  look.colourRed = MakeColour(255, 0, 0);
  look.colourWhite = MakeColour(255, 255, 255);
  look.colourYellow = MakeColour(255, 255, 0);
  look.colourBlack = MakeColour(0, 0, 0);
}

void LoadStagePictures(Look& look, const std::filesystem::path& pictureDir) {
  const auto at = [&](const char* name) { return (pictureDir / name).string(); };
  LoadDividedImage(at("キャラチップ.png").c_str(), 8, 4, 2, 40, 40, look.Character);
  LoadDividedImage(at("背景タイル.png").c_str(), 7, 7, 1, 40, 40, look.Tile);
  LoadDividedImage(at("背景タイル２.png").c_str(), 7, 7, 1, 40, 40, look.Tile2);
  look.imgClear = LoadImage(at("CLEAR.png").c_str());
  look.imgGameOver = LoadImage(at("GAMEOVER.png").c_str());
  look.imgBackA = LoadImage(at("map背景.png").c_str());
  look.imgBackB = LoadImage(at("map背景2.png").c_str());
  look.imgTimeUi = LoadImage(at("タイム表示UI.png").c_str());
  look.imgRetryUi = LoadImage(at("リトライ回数表示UI.png").c_str());
}
