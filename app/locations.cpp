#include "app/locations.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

// Set by CMakeLists.txt from the install layout; these are the defaults of a
// plain `cmake --install`.
#ifndef VELMORA_INSTALL_DATA_DIR
#define VELMORA_INSTALL_DATA_DIR "/usr/local/share/velmora"
#endif
#ifndef VELMORA_DATA_FROM_PROGRAM
#define VELMORA_DATA_FROM_PROGRAM "../share/velmora"
#endif

namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& p) {
  std::error_code error;
  return fs::is_directory(p, error);
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Absolute entries of a colon-separated list; relative ones are invalid there.
std::vector<fs::path> AbsoluteEntries(std::string_view list) {
  std::vector<fs::path> out;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') out.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return out;
}

// Why the working directory's save.dat is not the game's to write, or "": it
// is a regular file of the player's, or missing in a folder of the player's
// own that no one else can write to. A link there may point anywhere (another
// user may have made it) and is not followed for writing.
std::string RefusedSaveHere(const fs::path& cwd, const fs::path& here) {
  struct stat st;
  if (::lstat(here.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return "is a symbolic link, which the game does not follow to write";
    if (S_ISREG(st.st_mode) && st.st_uid != ::geteuid()) return "belongs to another user";
    return "";  // the player's, or no file at all (kept as it is, as save.dat always is)
  }
  if (::stat(cwd.c_str(), &st) != 0) return "";  // the write says why
  if (st.st_uid != ::geteuid()) return "is missing and the folder belongs to another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "is missing and other users can write to the folder";
  return "";
}

}  // namespace

InstallLayout BuiltInstallLayout() { return {VELMORA_INSTALL_DATA_DIR, VELMORA_DATA_FROM_PROGRAM}; }

fs::path SourceTreeOfBuild(const fs::path& executable) {
  // Tools sit a folder or two below the build folder's top.
  fs::path folder = executable.parent_path();
  for (int up = 0; up < 4 && !folder.empty(); ++up, folder = folder.parent_path()) {
    std::ifstream cache(folder / "CMakeCache.txt");
    if (!cache) {
      if (folder == folder.root_path()) break;
      continue;
    }
    constexpr std::string_view kKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
      if (line.starts_with(kKey)) return fs::path(line.substr(kKey.size()));
    return {};
  }
  return {};
}

GameLocations FindGameLocations(const fs::path& cwd, const LocationEnvironment& env, const fs::path& executable,
                                const InstallLayout& layout) {
  GameLocations out;
  std::vector<fs::path> candidates{cwd / kPictureFolder};
  if (!env.dataDir.empty()) candidates.push_back(fs::path(env.dataDir) / kPictureFolder);
  if (!executable.empty()) {
    const fs::path programFolder = executable.parent_path();
    if (!layout.dataFromProgram.empty())
      candidates.push_back((programFolder / layout.dataFromProgram / kPictureFolder).lexically_normal());
    if (const fs::path source = SourceTreeOfBuild(executable); !source.empty())
      candidates.push_back(source / "assets" / kPictureFolder);
  }
  if (!layout.dataDir.empty()) candidates.push_back(layout.dataDir / kPictureFolder);
  const std::string dataDirs = env.xdgDataDirs.empty() ? "/usr/local/share/:/usr/share/" : env.xdgDataDirs;
  for (const fs::path& dir : AbsoluteEntries(dataDirs))
    candidates.push_back((dir / "velmora" / kPictureFolder).lexically_normal());

  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (std::find(out.looked.begin(), out.looked.end(), candidates[i]) != out.looked.end()) continue;
    out.looked.push_back(candidates[i]);
    if (IsFolder(candidates[i])) {
      out.pictureDir = candidates[i];
      out.portable = i == 0;
      break;
    }
  }

  if (out.portable) {
    const fs::path here = cwd / "save.dat";
    const std::string refused = RefusedSaveHere(cwd, here);
    if (refused.empty()) {
      out.saveFile = here;
      return out;
    }
    out.saveNote = "\"" + here.string() + "\" " + refused;
  }
  if (!env.xdgDataHome.empty() && fs::path(env.xdgDataHome).is_absolute()) {
    // A relative XDG_DATA_HOME is invalid and is ignored, as the base-directory rules say.
    out.saveFile = fs::path(env.xdgDataHome) / "velmora" / "save.dat";
  } else if (!env.home.empty()) {
    out.saveFile = fs::path(env.home) / ".local" / "share" / "velmora" / "save.dat";
  }
  if (!out.saveNote.empty())
    out.saveNote += out.saveFile.empty() ? "; no best time can be kept"
                                         : "; best times are kept in \"" + out.saveFile.string() + "\"";
  return out;
}

LocationEnvironment CurrentLocationEnvironment() {
  LocationEnvironment env{Variable("VELMORA_DATA_DIR"), Variable("XDG_DATA_HOME"), Variable("HOME"),
                          Variable("XDG_DATA_DIRS"), Variable("XDG_CONFIG_HOME")};
  if (env.home.empty()) {
    if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr)
      env.home = account->pw_dir;
  }
  return env;
}

std::string DescribePlaces(const std::vector<fs::path>& places) {
  std::string text;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) text += i + 1 == places.size() ? " or " : ", ";
    text += '"';
    text += places[i].string();
    text += '"';
  }
  return text;
}
