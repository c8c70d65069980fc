#include "app/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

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

}  // namespace

GameLocations FindGameLocations(const fs::path& cwd, const LocationEnvironment& env,
                                const fs::path& executable) {
  GameLocations out;
  std::vector<fs::path> candidates{cwd / kPictureFolder};
  if (!env.dataDir.empty()) candidates.push_back(fs::path(env.dataDir) / kPictureFolder);
  if (!executable.empty()) {
    candidates.push_back(
        (executable.parent_path() / ".." / "share" / "velmora" / kPictureFolder).lexically_normal());
  }
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    out.looked.push_back(candidates[i]);
    if (IsFolder(candidates[i])) {
      out.pictureDir = candidates[i];
      out.portable = i == 0;
      break;
    }
  }

  if (out.portable) {
    out.saveFile = cwd / "save.dat";
  } else if (!env.xdgDataHome.empty() && fs::path(env.xdgDataHome).is_absolute()) {
    // A relative XDG_DATA_HOME is invalid and is ignored, as the base-directory rules say.
    out.saveFile = fs::path(env.xdgDataHome) / "velmora" / "save.dat";
  } else if (!env.home.empty()) {
    out.saveFile = fs::path(env.home) / ".local" / "share" / "velmora" / "save.dat";
  }
  return out;
}

LocationEnvironment CurrentLocationEnvironment() {
  LocationEnvironment env{Variable("VELMORA_DATA_DIR"), Variable("XDG_DATA_HOME"), Variable("HOME")};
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
