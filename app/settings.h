// The player's settings file, $XDG_CONFIG_HOME/velmora/settings.conf: full
// screen or a window, the window's size, whether the ghost shows, and the
// keys of each action. It is a small hand-editable text; the game rewrites
// only the values it changes (full screen, window size, ghost) and keeps
// every other line as it stands.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/locations.h"
#include "platform/key_table.h"

inline constexpr const char* kSettingsFileName = "settings.conf";

// The actions whose keys the settings file sets, in the key table's order:
// each key named for an action holds one of the action's keys, in turn, so
// that with its default keys every key holds its own.
inline constexpr int kKeyActions = kSettingsActions;
inline constexpr std::span<const ActionFacts, kKeyActions> kKeyActionTable{kActions, kKeyActions};

struct Settings {
  bool fullScreen = false;
  int width = 640;
  int height = 480;
  // The picture as large as the window fits (scale = fit), or by whole factors alone.
  bool fitPicture = true;
  // The ghost of the stage's best run (G); off until the player turns it on.
  bool ghost = false;
  bool ghostSet = false;  // the file has a ghost line
  // A board of best times ("board = https://..."), and the name the player's
  // runs go under there; nothing is sent without both.
  std::string board;
  std::string name;
  // Per action: whether the file sets its keys, and the platform's ids of them.
  std::array<bool, kKeyActions> keysSet{};
  std::array<std::vector<int>, kKeyActions> keys;
  // The first line that could not be read whole (0: every line was): such a
  // file is the player's to mend and is never written over.
  int firstBadLine = 0;
};

// Reads settings from the text of a settings file. A line it cannot use is
// reported on `errors` as "velmora: FILE:LINE: reason" and ignored; a key
// name that is no key is left out of its line, whose other keys stay; a line
// that leaves an action with no key is ignored (its default keys stay); two
// actions of the same scene on one key are reported on the later line.
Settings ParseSettings(std::string_view text, const std::string& fileName, std::FILE* errors);

// The text with the full-screen and window-size values set, every other line
// kept; an empty text gives the whole commented file with today's defaults.
std::string UpdateSettingsText(std::string_view text, bool fullScreen, int width, int height);

// The text with the ghost line set to `shown`, every other line kept.
std::string UpdateGhostText(std::string_view text, bool shown);

// Gives the keys the file sets to the platform; actions not set keep their keys.
void ApplyKeySettings(const Settings& settings);

// $XDG_CONFIG_HOME/velmora (an absolute XDG_CONFIG_HOME only), else
// ~/.config/velmora; empty with neither.
std::filesystem::path SettingsFolder(const LocationEnvironment& env);

// The settings file kept by a running game: read once, written back
// (atomically) when the player changed the window's mode or size (and it
// settled) or the ghost; how an option opened the window is never written.
// A file that could not be read, or not read whole, or is read-only, is left
// as it is: the change lasts for this run and one line says why.
class SettingsKeeper {
 public:
  // Reads the file (a missing one means the defaults) and reports bad lines.
  explicit SettingsKeeper(std::filesystem::path file);
  const Settings& settings() const { return settings_; }
  // The window's state the game started in: what later changes are measured against.
  void Baseline(bool fullScreen, int width, int height);
  // Once per pass of the loop, with the window's state now. Writes the file
  // when the state has differed from the file's for `settle` calls in a row.
  void Notice(bool fullScreen, int width, int height, int settle = 30);
  // Writes any change not yet written (at the end of the game).
  void Flush();
  // G showed or hid the ghost: written at once.
  void SetGhost(bool shown);

 private:
  void Commit();
  bool Write();

  std::filesystem::path file_;
  std::string text_;  // the file as read (or as last written)
  Settings settings_;
  std::string keepAsIs_;  // why the file is not written, or empty
  bool keptReported_ = false;
  bool fullScreen_ = false;  // the values to write
  int width_ = 0, height_ = 0;
  bool shownFullScreen_ = false;  // the window now, as last settled
  int shownWidth_ = 0, shownHeight_ = 0;
  bool modeChanged_ = false;
  bool ghostChanged_ = false;
  bool ghost_ = false;
  bool ghostSet_ = false;  // the ghost line is written only once the file or the player has one
  bool pendingFullScreen_ = false;
  int pendingWidth_ = 0, pendingHeight_ = 0;
  int unchangedFor_ = 0;  // calls the pending state has lasted
  bool failed_ = false;  // a write failed: not tried again on every change
};
