/*
 * Resets the game state and loads every picture of the look from one folder, plus the pad mappings
 * beside it. LoadLook is LoadTitleLook then LoadStagePictures, in that order because LoadTitleLook
 * resets the whole Look first and would wipe handles loaded before it. Each picture goes through
 * Picture or DividedPicture, which take a negative result as not loaded and report a missing file
 * in one line; a missing folder is reported once by LoadTitleLook instead.
 */
#include "app/startup.h"

#include <cstdio>
#include <system_error>

namespace {

// A picture the folder should hold but does not: one line naming it. (Found
// but unreadable, the platform says why itself.)
void SayIfMissing(const std::filesystem::path& pictureDir, const char* name, bool loaded) {
  std::error_code error;
  // When the folder itself is absent nothing is said here, so a missing folder does not give one
  // line per picture.
  if (loaded || !std::filesystem::is_directory(pictureDir, error)) return;
  const std::filesystem::path path = pictureDir / name;
  // symlink_status counts a dangling link as present, leaving its failure to the platform's own
  // report.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) return;
  std::fprintf(stderr, "velmora: the picture \"%s\" is missing; the game goes on without it\n", path.string().c_str());
}

int Picture(const std::filesystem::path& pictureDir, const char* name) {
  const int handle = LoadImage((pictureDir / name).string().c_str());
  SayIfMissing(pictureDir, name, handle >= 0);
  return handle;
}

void DividedPicture(const std::filesystem::path& pictureDir, const char* name, int count, int across, int down,
                    int width, int height, int* handles) {
  const int loaded = LoadDividedImage((pictureDir / name).string().c_str(), count, across, down, width, height, handles);
  SayIfMissing(pictureDir, name, loaded >= 0);
}

}  // namespace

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
  // Reset first, so no handle from an earlier load survives a reload.
  look = Look{};

  std::error_code error;
  if (!std::filesystem::is_directory(pictureDir, error)) {
    std::string tried = looked;
    // With no places named by the caller, the folder's absolute path is shown in quotes.
    if (tried.empty()) {
      tried += '"';
      tried += std::filesystem::absolute(pictureDir, error).string();
      tried += '"';
    }
    std::fprintf(stderr, "velmora: picture folder not found in %s; running without pictures\n", tried.c_str());
  }
  // The title picture covers the whole screen: the title needs nothing else.
  look.imgTitle = Picture(pictureDir, "Title.png");
  look.imgCursor = Picture(pictureDir, "カーソル.png");
  // Pads SDL does not know yet can be described beside the pictures.
  AddGamepadMappings((pictureDir.parent_path() / "gamecontrollerdb.txt").string().c_str());

  look.colourRed = MakeColour(255, 0, 0);
  look.colourWhite = MakeColour(255, 255, 255);
  look.colourYellow = MakeColour(255, 255, 0);
  look.colourBlack = MakeColour(0, 0, 0);
}

void LoadStagePictures(Look& look, const std::filesystem::path& pictureDir) {
  // Eight 40x40 cells, four across and two down, go into look.Character; each strip below is seven
  // cells across one row.
  DividedPicture(pictureDir, "キャラチップ.png", 8, 4, 2, 40, 40, look.Character);
  DividedPicture(pictureDir, "背景タイル.png", 7, 7, 1, 40, 40, look.Tile);
  DividedPicture(pictureDir, "背景タイル２.png", 7, 7, 1, 40, 40, look.Tile2);
  look.imgClear = Picture(pictureDir, "CLEAR.png");
  look.imgGameOver = Picture(pictureDir, "GAMEOVER.png");
  look.imgBackA = Picture(pictureDir, "map背景.png");
  look.imgBackB = Picture(pictureDir, "map背景2.png");
  look.imgTimeUi = Picture(pictureDir, "タイム表示UI.png");
  look.imgRetryUi = Picture(pictureDir, "リトライ回数表示UI.png");
}
