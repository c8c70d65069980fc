// Draws the game's eleven pictures from shapes and a built-in font and writes
// them as PNG files. To regenerate the committed pictures, from the source tree:
//
//   cmake --build build --target make_pictures
//   ./build/tools/make_pictures assets/画像 dist/icons
//
// The second folder, when given, receives the application icon at every
// installed size (velmora-16.png ... velmora-256.png).
//
// The output is the same on every run, so a diff of assets/ shows only real
// changes to the artwork.
#include <cstdio>
#include <string>

#include "art.h"

int main(int argc, char** argv) {
  using namespace pictures;
  const std::string dir = argc > 1 ? argv[1] : "assets/画像";
  const struct {
    const char* name;
    Canvas (*make)();
  } pictures[] = {
      {"キャラチップ.png", MakeCharacterSheet},
      {"背景タイル.png", [] { return MakeTileSet(DayTiles()); }},
      {"背景タイル２.png", [] { return MakeTileSet(NightTiles()); }},
      {"Title.png", MakeTitle},
      {"カーソル.png", MakeCursor},
      {"CLEAR.png", MakeClear},
      {"GAMEOVER.png", MakeGameOver},
      {"map背景.png", MakeDayBackground},
      {"map背景2.png", MakeNightBackground},
      {"タイム表示UI.png", MakeTimePanel},
      {"リトライ回数表示UI.png", MakeRetryPanel},
  };
  int failures = 0;
  for (const auto& p : pictures) {
    const std::string path = dir + "/" + p.name;
    if (p.make().WritePng(path))
      std::printf("wrote %s\n", path.c_str());
    else
      ++failures;
  }
  if (argc > 2) {
    for (int size : kIconSizes) {
      const std::string path = std::string(argv[2]) + "/velmora-" + std::to_string(size) + ".png";
      if (MakeIcon(size).WritePng(path))
        std::printf("wrote %s\n", path.c_str());
      else
        ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
