// Where the game finds its pictures and keeps its best times. The choice is a
// function of the working directory's contents, a few environment values and
// the executable's path, so it can be tried out on temporary folders.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

inline constexpr const char* kPictureFolder = "画像";

// The environment values the choice reads; empty means unset.
struct LocationEnvironment {
  std::string dataDir;      // VELMORA_DATA_DIR
  std::string xdgDataHome;  // XDG_DATA_HOME
  std::string home;         // HOME, or the account's home folder
};

struct GameLocations {
  std::filesystem::path pictureDir;          // empty when no picture folder exists
  std::filesystem::path saveFile;            // empty when there is nowhere to keep it
  std::vector<std::filesystem::path> looked;  // every picture folder tried, in order
  bool portable = false;                     // pictures (and so save.dat) from the working directory
};

// Pictures: "画像" in the working directory (a checkout's assets/, or a
// portable copy), else $VELMORA_DATA_DIR/画像, else ../share/velmora/画像 next
// to the executable, so an installed tree still works when moved.
// Best times: save.dat beside a working-directory picture folder, as the game
// has always kept it; otherwise $XDG_DATA_HOME/velmora/save.dat, by default
// ~/.local/share/velmora/save.dat.
GameLocations FindGameLocations(const std::filesystem::path& cwd, const LocationEnvironment& env,
                                const std::filesystem::path& executable);

// The values of this process: HOME falls back to the password database.
LocationEnvironment CurrentLocationEnvironment();

// "'a', 'b' or 'c'", for the message naming every place looked at.
std::string DescribePlaces(const std::vector<std::filesystem::path>& places);
