#include "app/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/platform.h"
#include "files/files.h"

namespace fs = std::filesystem;

const std::array<KeyAction, kKeyActions> kKeyActionTable{{
    {"left", {Key::Left, Key::A}, 2, "Left, A", "walk left; on the title, change the stage or the mode"},
    {"right", {Key::Right, Key::D}, 2, "Right, D", "walk right; on the title, change the stage or the mode"},
    {"up", {Key::Up, Key::W}, 2, "Up, W", "jump; on the title, move the cursor"},
    {"down", {Key::Down, Key::S}, 2, "Down, S", "on the title, move the cursor"},
    {"jump", {Key::Z, Key::Space}, 2, "Z, Space", "jump (a second jump in the air too)"},
    {"slow", {Key::LShift, Key::RShift}, 2, "Left Shift, Right Shift", "one-pixel steps, held"},
    {"low-jump", {Key::LCtrl, Key::RCtrl}, 2, "Left Ctrl, Right Ctrl", "low jump, held"},
    {"give-up", {Key::Esc}, 1, "Escape", "give up the run"},
    {"retry", {Key::R, Key::Delete}, 2, "R, Delete", "retry (after a clear: next stage)"},
    {"title", {Key::F2, Key::End}, 2, "F2, End", "back to the title"},
    {"start", {Key::Enter}, 1, "Return", "start the stage shown on the title"},
    {"debug", {Key::F}, 1, "F", "show or hide the debug lines"},
}};

namespace {

constexpr int kSmallestSide = 160;  // the window's smallest size, 640 x 480 / 4
constexpr int kLargestSide = 16384;

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool ParseSide(std::string_view text, int& out) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < kSmallestSide || value > kLargestSide) return false;
  out = value;
  return true;
}

// The key of a "NAME = VALUE" line, or empty for comments, blank and broken lines.
std::string_view KeyOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == '#') return {};
  const std::size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(0, eq));
}

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string DefaultText(bool fullScreen, int width, int height) {
  std::string t =
      "# Velmora's settings. Edit freely while the game is not running; a line\n"
      "# starting with # is a comment. A line the game cannot use is reported\n"
      "# (with its number) and skipped; a setting left out keeps its default.\n"
      "\n"
      "# Start in full screen (yes) or in a window (no). F11 and Alt+Enter switch;\n"
      "# the game writes the choice here.\n"
      "fullscreen = ";
  t += fullScreen ? "yes" : "no";
  t +=
      "\n"
      "# The window's size in pixels, WIDTHxHEIGHT (the picture is scaled by whole\n"
      "# factors); the game writes it here when the window is resized.\n"
      "window-size = " +
      SizeText(width, height) +
      "\n"
      "\n"
      "# Show the ghost of the stage's best run beside the player (on or off);\n"
      "# G switches it and the game writes the choice here.\n"
      "ghost = off\n"
      "\n"
      "# The keys of each action, by SDL key name (as on the key: A, Z, F2, Space,\n"
      "# Return, Escape, Left Shift, Right Ctrl, Up, Keypad 8, ...), separated by\n"
      "# commas; several keys may share an action. F11, Alt+Enter (full screen)\n"
      "# and Ctrl+Q (quit) stay as they are.\n";
  for (const KeyAction& a : kKeyActionTable) {
    t += "# ";
    t += a.what;
    t += "\n";
    t += a.name;
    t += " = ";
    t += a.defaults;
    t += "\n";
  }
  t +=
      "\n"
      "# Gamepads SDL does not know can be described in gamecontrollerdb.txt\n"
      "# beside this file (SDL's mapping format, one pad a line).\n";
  return t;
}

}  // namespace

Settings ParseSettings(std::string_view text, const std::string& fileName, std::FILE* errors) {
  Settings s;
  int number = 0;
  const auto bad = [&](const std::string& why) {
    if (errors != nullptr) std::fprintf(errors, "velmora: %s:%d: %s; line ignored\n", fileName.c_str(), number, why.c_str());
  };
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      bad("expected NAME = VALUE");
      continue;
    }
    const std::string name(Trim(line.substr(0, eq)));
    const std::string_view value = Trim(line.substr(eq + 1));
    if (name == "fullscreen") {
      if (value == "yes" || value == "true" || value == "1") s.fullScreen = true;
      else if (value == "no" || value == "false" || value == "0") s.fullScreen = false;
      else bad("fullscreen is yes or no, not \"" + std::string(value) + "\"");
      continue;
    }
    if (name == "window-size") {
      const std::size_t x = value.find('x');
      int w = 0, h = 0;
      if (x == std::string_view::npos || !ParseSide(Trim(value.substr(0, x)), w) ||
          !ParseSide(Trim(value.substr(x + 1)), h)) {
        bad("window-size is WIDTHxHEIGHT, each from " + std::to_string(kSmallestSide) + " to " +
            std::to_string(kLargestSide) + ", not \"" + std::string(value) + "\"");
      } else {
        s.width = w;
        s.height = h;
      }
      continue;
    }
    if (name == "ghost") {
      if (value == "on" || value == "yes") s.ghost = true;
      else if (value == "off" || value == "no") s.ghost = false;
      else {
        bad("ghost is on or off, not \"" + std::string(value) + "\"");
        continue;
      }
      s.ghostSet = true;
      continue;
    }
    const auto action = std::find_if(kKeyActionTable.begin(), kKeyActionTable.end(),
                                     [&](const KeyAction& a) { return name == a.name; });
    if (action == kKeyActionTable.end()) {
      bad("no setting is named \"" + name + "\"");
      continue;
    }
    std::vector<int> keys;
    bool ok = true;
    std::string_view rest = value;
    while (ok && !rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      const std::string keyName(Trim(rest.substr(0, comma)));
      rest.remove_prefix(std::min(comma + 1, rest.size()));
      const int key = keyName.empty() ? -1 : KeyFromName(keyName.c_str());
      if (key < 0) {
        bad("\"" + keyName + "\" is no key name");
        ok = false;
      } else if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        keys.push_back(key);
      }
    }
    if (!ok) continue;
    const auto i = static_cast<std::size_t>(action - kKeyActionTable.begin());
    s.keysSet[i] = true;
    s.keys[i] = std::move(keys);
  }
  return s;
}

std::string UpdateSettingsText(std::string_view text, bool fullScreen, int width, int height) {
  if (Trim(text).empty()) return DefaultText(fullScreen, width, height);
  std::string out;
  bool wroteMode = false, wroteSize = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::string_view key = KeyOf(line);
    if (key == "fullscreen") {
      if (!wroteMode) out += std::string("fullscreen = ") + (fullScreen ? "yes" : "no") + "\n";
      wroteMode = true;
    } else if (key == "window-size") {
      if (!wroteSize) out += "window-size = " + SizeText(width, height) + "\n";
      wroteSize = true;
    } else {
      out += line;
      out += '\n';
    }
  }
  if (!wroteMode) out += std::string("fullscreen = ") + (fullScreen ? "yes" : "no") + "\n";
  if (!wroteSize) out += "window-size = " + SizeText(width, height) + "\n";
  return out;
}

std::string UpdateGhostText(std::string_view text, bool shown) {
  const std::string value = std::string("ghost = ") + (shown ? "on" : "off") + "\n";
  std::string out;
  bool wrote = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (KeyOf(line) == "ghost") {
      if (!wrote) out += value;
      wrote = true;
    } else {
      out += line;
      out += '\n';
    }
  }
  if (!wrote) out += value;
  return out;
}

void ApplyKeySettings(const Settings& settings) {
  for (std::size_t i = 0; i < kKeyActionTable.size(); ++i) {
    if (!settings.keysSet[i]) continue;
    const KeyAction& a = kKeyActionTable[i];
    // Key n holds the action's key n; keys beyond them share its last one.
    std::vector<int> perKey[4];
    const std::vector<int>& keys = settings.keys[i];
    for (std::size_t k = 0; k < keys.size(); ++k)
      perKey[std::min<int>(static_cast<int>(k), a.keyCount - 1)].push_back(keys[k]);
    for (int c = 0; c < a.keyCount; ++c)
      BindKeys(a.keys[c], perKey[c].data(), static_cast<int>(perKey[c].size()));
  }
}

fs::path SettingsFolder(const LocationEnvironment& env) {
  if (!env.xdgConfigHome.empty() && fs::path(env.xdgConfigHome).is_absolute())
    return fs::path(env.xdgConfigHome) / "velmora";
  if (!env.home.empty()) return fs::path(env.home) / ".config" / "velmora";
  return {};
}

SettingsKeeper::SettingsKeeper(fs::path file) : file_(std::move(file)) {
  if (file_.empty()) return;
  // A settings file is a few lines; anything far larger is not one.
  constexpr std::size_t kLargest = 64 * 1024;
  std::string error;
  if (ReadWholeFile(file_.c_str(), text_, kLargest, error) == ReadResult::Failed) {
    std::fprintf(stderr, "velmora: %s; using the default settings\n", error.c_str());
    text_.clear();
  }
  settings_ = ParseSettings(text_, file_.string(), stderr);
  fullScreen_ = settings_.fullScreen;
  width_ = settings_.width;
  height_ = settings_.height;
  ghost_ = settings_.ghost;
  ghostSet_ = settings_.ghostSet;
}

void SettingsKeeper::SetGhost(bool shown) {
  ghost_ = shown;
  ghostSet_ = true;
  Write();
}

void SettingsKeeper::Baseline(bool fullScreen, int width, int height) {
  fullScreen_ = fullScreen;
  width_ = width;
  height_ = height;
  unchangedFor_ = 0;
}

void SettingsKeeper::Notice(bool fullScreen, int width, int height, int settle) {
  if (fullScreen == fullScreen_ && (fullScreen || (width == width_ && height == height_))) {
    unchangedFor_ = 0;
    return;
  }
  if (unchangedFor_ == 0 || fullScreen != pendingFullScreen_ || width != pendingWidth_ ||
      height != pendingHeight_) {
    pendingFullScreen_ = fullScreen;
    pendingWidth_ = width;
    pendingHeight_ = height;
    unchangedFor_ = 0;
  }
  if (++unchangedFor_ >= settle) Commit();
}

void SettingsKeeper::Flush() {
  if (unchangedFor_ > 0) Commit();
}

void SettingsKeeper::Commit() {
  fullScreen_ = pendingFullScreen_;
  // In full screen the window fills the screen: the window's size stays the last one.
  if (!pendingFullScreen_) {
    width_ = pendingWidth_;
    height_ = pendingHeight_;
  }
  unchangedFor_ = 0;
  Write();
}

bool SettingsKeeper::Write() {
  if (file_.empty() || failed_) return false;
  std::string text = UpdateSettingsText(text_, fullScreen_, width_, height_);
  if (ghostSet_) text = UpdateGhostText(text, ghost_);
  std::string error;
  if (!MakePrivateFolders(FolderOf(file_.string()).c_str(), error) ||
      !WriteFileAtomically(file_.c_str(), text.data(), text.size(), error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    failed_ = true;  // said once; the game plays on
    return false;
  }
  text_ = text;
  return true;
}
