// Where the game finds its pictures and keeps its best times. The choice is a
// function of the working directory's contents, a few environment values, the
// executable's path and the install layout it was built for, so it can be
// tried out on temporary folders.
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
  std::string xdgDataDirs;  // XDG_DATA_DIRS
  std::string xdgConfigHome;  // XDG_CONFIG_HOME
};

// Where an install puts the game's data folder (the one holding 画像).
struct InstallLayout {
  std::filesystem::path dataDir;          // absolute, as configured
  std::filesystem::path dataFromProgram;  // the same, relative to the installed program's folder
};

// The layout this program was built for.
InstallLayout BuiltInstallLayout();

struct GameLocations {
  std::filesystem::path pictureDir;          // empty when no picture folder exists
  std::filesystem::path saveFile;            // empty when there is nowhere to keep it
  std::vector<std::filesystem::path> looked;  // every picture folder tried, in order
  bool portable = false;                     // pictures (and so save.dat) from the working directory
  std::string saveNote;  // why the working directory's save.dat is not used, for one line; empty when it is
};

// Pictures, from the first of these that is a folder:
//   "画像" in the working directory (a checkout's assets/, or a portable copy);
//   $VELMORA_DATA_DIR/画像;
//   the data folder relative to the executable, so a moved install works;
//   the source tree's assets/画像 when the executable sits in a build folder;
//   the data folder the build was configured for;
//   velmora/画像 in each folder of $XDG_DATA_DIRS (by default /usr/local/share
//   and /usr/share).
// Best times: save.dat beside a working-directory picture folder, as the game
// has always kept it, when it is the player's own regular file (or missing
// in the player's own folder that no one else can write to); otherwise $XDG_DATA_HOME/velmora/save.dat, by default
// ~/.local/share/velmora/save.dat.
GameLocations FindGameLocations(const std::filesystem::path& cwd, const LocationEnvironment& env,
                                const std::filesystem::path& executable,
                                const InstallLayout& layout = BuiltInstallLayout());

// The values of this process: HOME falls back to the password database.
LocationEnvironment CurrentLocationEnvironment();

// The source tree a build folder was configured from, when the executable
// lies in one (its CMakeCache.txt names it); empty otherwise.
std::filesystem::path SourceTreeOfBuild(const std::filesystem::path& executable);

// "'a', 'b' or 'c'", for the message naming every place looked at.
std::string DescribePlaces(const std::vector<std::filesystem::path>& places);
