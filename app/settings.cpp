/*
 * Reads settings text into a Settings line by line, rewrites only its fullscreen, window-size and
 * ghost lines while copying every other line as it stands, hands parsed keys to the platform and
 * picks the folder. SettingsKeeper ties these together: its constructor reads and parses the file
 * once, Baseline records the window's opening state, Notice commits a differing state once it has
 * lasted `settle` calls, and SetGhost or Flush write at once. Each write starts from text_, the
 * text last read or written. A file that failed to read, held a bad line or lacks the owner's
 * write bit is never written, and after one failed write none is tried again.
 */
#include "app/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>
#include <system_error>

#include <sys/stat.h>

#include "platform/platform.h"
#include "files/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSmallestSide = 160;  // the window's smallest size, 640 x 480 / 4
constexpr int kLargestSide = 16384;

// Lines are split at '\n' before this, so stripping '\r' here makes a file with CRLF endings read
// the same as one with LF.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Only 1 to 5 ASCII digits pass, so the value stays at or below 99999 and cannot overflow int
// before the range test: "640" gives 640, while "+640", "6 40" and "99999" fail. `out` is written
// only on success.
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
  // A '#' marks a comment only at the start of the trimmed line, so "fullscreen = yes # note"
  // still has the key fullscreen.
  if (line.empty() || line.front() == '#') return {};
  const std::size_t eq = line.find('=');
  // A line with no '=' gets the empty key, so the update functions copy it unchanged.
  return eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(0, eq));
}

// 640 and 480 give "640x480", the form the window-size parser splits at its first 'x'.
std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// An action's own keys by name, as the default file lists them: "Z, Space".
std::string DefaultKeyNames(const ActionFacts& a) {
  // Joins the sdlName of each of the action's own platform keys with ", "; ParseSettings reads
  // this text back through KeysNamed for actions the file leaves unset.
  std::string names;
  for (Key key : KeysOf(a.action)) {
    if (!names.empty()) names += ", ";
    names += FactsOf(key).sdlName;
  }
  return names;
}

// Only fullscreen and window-size take the arguments; scale and ghost are written as fit and off,
// and the board and name lines are written commented out.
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
      "# The window's size in pixels, WIDTHxHEIGHT; the game writes it here when\n"
      "# the window is resized.\n"
      "window-size = " +
      SizeText(width, height) +
      "\n"
      "\n"
      "# How the picture fills a larger window or the screen: fit (as large as\n"
      "# fits: scaled crisp by whole factors, only the last step smoothed) or\n"
      "# whole (whole factors alone, every pixel square, black around).\n"
      "scale = fit\n"
      "\n"
      "# Show the ghost of the stage's best run beside the player (on or off);\n"
      "# G switches it and the game writes the choice here.\n"
      "ghost = off\n"
      "\n"
      "# The keys of each action, by SDL key name (as on the key: A, Z, F2, Space,\n"
      "# Return, Escape, Left Shift, Right Ctrl, Up, Keypad 8, ...), separated by\n"
      "# commas; several keys may share an action. F11, Alt+Enter (full screen)\n"
      "# and Ctrl+Q (quit) stay as they are.\n";
  // One help comment and one "name = keys" line per action, in table order, each listing the
  // action's default keys.
  for (const ActionFacts& a : kKeyActionTable) {
    t += "# ";
    t += a.help;
    t += "\n";
    t += a.name;
    t += " = ";
    t += DefaultKeyNames(a);
    t += "\n";
  }
  t +=
      "\n"
      "# Gamepads SDL does not know can be described in gamecontrollerdb.txt\n"
      "# beside this file (SDL's mapping format, one pad a line).\n"
      "\n"
      "# A board of best times (velmora-board) and your name there: with both set,\n"
      "# each new best time's record is sent to it and the window's title shows\n"
      "# the board of the chosen stage. Nothing is sent without them.\n"
      "# board = https://board.example.org\n"
      "# name = ada\n";
  return t;
}

}  // namespace

namespace {

// Actions acting in the same scene may not share a key: the key would do
// both. Up and jump both jump in a stage, so they may.
bool SharesBreakPlay(std::string_view a, std::string_view b) {
  static const char* const kPlay[] = {"left", "right", "up", "jump", "slow", "low-jump", "give-up", "retry", "title"};
  static const char* const kTitle[] = {"left", "right", "up", "down", "start"};
  const auto in = [](const auto& scene, std::string_view name) {
    return std::find_if(std::begin(scene), std::end(scene), [&](const char* n) { return name == n; }) != std::end(scene);
  };
  // Both names are in kPlay, so this exception has to be tested before the membership check.
  if ((a == "up" && b == "jump") || (a == "jump" && b == "up")) return false;
  // "left" with "start" gives true through kTitle; "jump" with "start" gives false, as neither
  // list holds both.
  return (in(kPlay, a) && in(kPlay, b)) || (in(kTitle, a) && in(kTitle, b));
}

using NamedKeys = std::vector<std::pair<int, std::string>>;

// The keys named in a list, with their names; `bad` gets each name that is no key.
NamedKeys KeysNamed(std::string_view list, const std::function<void(const std::string&)>& bad) {
  // "Z, Space, Z" gives Z then Space, a repeated key keeping the name it first had; an empty
  // piece, as in "Z,,Space", goes to `bad`, while a trailing comma leaves no piece at all.
  NamedKeys keys;
  while (!list.empty()) {
    // npos is capped to the list's size, so the last piece, with no comma after it, runs to the
    // end.
    const std::size_t comma = std::min(list.find(','), list.size());
    const std::string name(Trim(list.substr(0, comma)));
    // The step past the comma is capped, so the last piece empties the list instead of overrunning
    // it.
    list.remove_prefix(std::min(comma + 1, list.size()));
    const int key = name.empty() ? -1 : KeyFromName(name.c_str());
    if (key < 0) bad(name);
    else if (std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == key; }) == keys.end())
      keys.emplace_back(key, name);
  }
  return keys;
}

}  // namespace

// Each line is trimmed and split at its first '='; the fixed names set their fields and any other
// name must be an action's, which sets its keys. When a name repeats, the later valid line wins;
// the shared-key check runs once every line is read.
Settings ParseSettings(std::string_view text, const std::string& fileName, std::FILE* errors) {
  Settings s;
  int number = 0;
  const auto say = [&](int line, const std::string& what) {
    // The first faulty line is remembered because firstBadLine is what keeps SettingsKeeper from
    // writing the file over.
    if (s.firstBadLine == 0) s.firstBadLine = line;
    if (errors != nullptr) std::fprintf(errors, "velmora: %s:%d: %s\n", fileName.c_str(), line, what.c_str());
  };
  const auto bad = [&](const std::string& why) { say(number, why + "; line ignored"); };
  // Said, but the line was read whole.
  const auto warn = [&](int line, const std::string& what) {
    // Unlike say it leaves firstBadLine alone, so a shared key does not stop the file from being
    // rewritten.
    if (errors != nullptr) std::fprintf(errors, "velmora: %s:%d: %s\n", fileName.c_str(), line, what.c_str());
  };
  // Zero for an action no line set, which makes the action that was set count as the later one in
  // the shared-key report.
  std::array<int, kKeyActions> lineOf{};
  // Each action's keys with the names they were written as, so a shared-key warning quotes the
  // player's spelling.
  std::array<NamedKeys, kKeyActions> named;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    // Blank and comment lines are counted too, so reported numbers match the file's own lines.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      bad("expected NAME = VALUE");
      continue;
    }
    const std::string name(Trim(line.substr(0, eq)));
    // The value is everything after the first '=', so it may itself contain '='.
    const std::string_view value = Trim(line.substr(eq + 1));
    if (name == "fullscreen") {
      // yes, true and 1 or no, false and 0; any other value leaves the earlier setting.
      if (value == "yes" || value == "true" || value == "1") s.fullScreen = true;
      else if (value == "no" || value == "false" || value == "0") s.fullScreen = false;
      else bad("fullscreen is yes or no, not \"" + std::string(value) + "\"");
      continue;
    }
    if (name == "scale") {
      if (value == "fit") s.fitPicture = true;
      else if (value == "whole") s.fitPicture = false;
      else bad("scale is fit or whole, not \"" + std::string(value) + "\"");
      continue;
    }
    if (name == "window-size") {
      // Split at the first lowercase 'x', with spaces allowed around it: "800 x 600" gives 800 and
      // 600, while "800X600" fails.
      const std::size_t x = value.find('x');
      int w = 0, h = 0;
      if (x == std::string_view::npos || !ParseSide(Trim(value.substr(0, x)), w) ||
          !ParseSide(Trim(value.substr(x + 1)), h)) {
        bad("window-size is WIDTHxHEIGHT, each from " + std::to_string(kSmallestSide) + " to " +
            std::to_string(kLargestSide) + ", not \"" + std::string(value) + "\"");
      } else {
        // Width and height are taken together, so a line whose height fails keeps the earlier
        // width too.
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
        // Continuing here skips ghostSet as well, so a line with a bad ghost value counts as no
        // ghost line.
        continue;
      }
      s.ghostSet = true;
      continue;
    }
    if (name == "board" || name == "name") {
      (name == "board" ? s.board : s.name) = std::string(value);
      continue;
    }
    const auto action = std::find_if(kKeyActionTable.begin(), kKeyActionTable.end(),
                                     [&](const ActionFacts& a) { return name == a.name; });
    if (action == kKeyActionTable.end()) {
      bad("no setting is named \"" + name + "\"");
      continue;
    }
    // A name that is no key is said and left out; the line's good keys stay.
    NamedKeys keys = KeysNamed(value, [&](const std::string& keyName) {
      say(number, "\"" + keyName + "\" is no key name; left out");
    });
    // The action's index, shared by keysSet, keys, named and lineOf.
    const auto i = static_cast<std::size_t>(action - kKeyActionTable.begin());
    if (keys.empty()) {
      // An action no key does could not be played (or, for start, the title not left).
      say(number, name + " is left with no key; its keys stay " + DefaultKeyNames(*action));
      continue;
    }
    // A later line for the same action replaces the earlier one's keys and its line number.
    s.keysSet[i] = true;
    s.keys[i].clear();
    for (const auto& key : keys) s.keys[i].push_back(key.first);
    named[i] = std::move(keys);
    lineOf[i] = number;
  }
  // Unset actions get their default keys here, so a set action is also checked against another's
  // defaults; failures in these names are ignored.
  for (std::size_t i = 0; i < kKeyActionTable.size(); ++i)
    if (!s.keysSet[i]) named[i] = KeysNamed(DefaultKeyNames(kKeyActionTable[i]), [](const std::string&) {});
  // Two actions on one key, where both act in the same scene: said on the line that set the later one.
  for (std::size_t a = 0; a < kKeyActionTable.size(); ++a) {
    for (std::size_t b = a + 1; b < kKeyActionTable.size(); ++b) {
      // Two actions both left at their defaults are never compared, as no line of the file set
      // either.
      if (!s.keysSet[a] && !s.keysSet[b]) continue;
      if (!SharesBreakPlay(kKeyActionTable[a].name, kKeyActionTable[b].name)) continue;
      for (const auto& shared : named[a]) {
        const int key = shared.first;
        const std::string& keyName = shared.second;
        if (std::find_if(named[b].begin(), named[b].end(), [key](const auto& k) { return k.first == key; }) ==
            named[b].end())
          continue;
        // An unset action's line is 0, so the report goes to the line that set the other; with
        // jump set to Space on one line and slow set to Space on a later one, it lands on slow's
        // line.
        const std::size_t later = lineOf[a] > lineOf[b] ? a : b;
        warn(lineOf[later], std::string(kKeyActionTable[a].name) + " and " + std::string(kKeyActionTable[b].name) +
                               " share the key \"" + keyName + "\": it does both");
        // One report per pair, even when the two share several keys.
        break;
      }
    }
  }
  return s;
}

// A blank text becomes the whole default file. Otherwise lines are copied untrimmed, so a CRLF
// line keeps its '\r'; the first fullscreen and window-size lines are replaced in place, later
// ones dropped so the value read back is the one written, and a missing one is appended. Each
// copied line ends in '\n', so a file with no final newline gains one.
std::string UpdateSettingsText(std::string_view text, bool fullScreen, int width, int height) {
  if (Trim(text).empty()) return DefaultText(fullScreen, width, height);
  std::string out;
  bool wroteMode = false, wroteSize = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // A commented-out "# fullscreen = yes" has the empty key and is copied as it is.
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

// The first ghost line is replaced, later ones dropped, and the line appended when there is none;
// an empty text becomes the ghost line alone.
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

// The file's keys go to the action's own platform keys in turn, extras to the last: with own keys
// P and Q and file keys k0, k1, k2, P gets k0 and Q gets k1 and k2. With only k0, Q is bound with
// a count of 0.
void ApplyKeySettings(const Settings& settings) {
  for (std::size_t i = 0; i < kKeyActionTable.size(); ++i) {
    if (!settings.keysSet[i]) continue;
    const KeySet own = KeysOf(kKeyActionTable[i].action);
    // Key n holds the action's key n; keys beyond them share its last one.
    std::vector<int> perKey[kKeyCount];
    const std::vector<int>& keys = settings.keys[i];
    for (std::size_t k = 0; k < keys.size(); ++k)
      perKey[std::min<int>(static_cast<int>(k), own.size() - 1)].push_back(keys[k]);
    int c = 0;
    for (Key key : own) {
      BindKeys(key, perKey[c].data(), static_cast<int>(perKey[c].size()));
      ++c;
    }
  }
}

// A relative XDG_CONFIG_HOME is passed over, as the XDG base-directory rules ask: "cfg" with HOME
// "/home/p" gives "/home/p/.config/velmora". The empty result makes SettingsKeeper neither read
// nor write.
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
  // Only a Failed read counts here; the text is cleared, so the defaults are used and the file is
  // kept as it is.
  if (ReadWholeFile(file_.c_str(), text_, kLargest, error) == ReadResult::Failed) {
    std::fprintf(stderr, "velmora: %s; using the default settings\n", error.c_str());
    text_.clear();
    keepAsIs_ = "it could not be read";
  }
  settings_ = ParseSettings(text_, file_.string(), stderr);
  // A read failure's reason, set first, is kept ahead of a bad line's.
  if (keepAsIs_.empty() && settings_.firstBadLine != 0)
    keepAsIs_ = "line " + std::to_string(settings_.firstBadLine) + " could not be read whole";
  // A file the player made read-only stays as it is.
  struct stat st;
  // Only the owner's write bit is tested; when stat fails the file counts as writable.
  if (keepAsIs_.empty() && ::stat(file_.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0)
    keepAsIs_ = "it is read-only";
  // The values to write start as the file's, so a write for some other change keeps them.
  fullScreen_ = settings_.fullScreen;
  width_ = settings_.width;
  height_ = settings_.height;
  ghost_ = settings_.ghost;
  ghostSet_ = settings_.ghostSet;
}

void SettingsKeeper::SetGhost(bool shown) {
  ghost_ = shown;
  ghostSet_ = true;
  // ghostChanged_ stays set, so every later write carries the ghost line too.
  ghostChanged_ = true;
  Write();
}

void SettingsKeeper::Baseline(bool fullScreen, int width, int height) {
  // How the window opened (an option may differ from the file) is measured
  // against, never written: only a change the player makes goes to the file.
  shownFullScreen_ = fullScreen;
  shownWidth_ = width;
  shownHeight_ = height;
  // Resetting the count also drops a pending change that had not settled.
  unchangedFor_ = 0;
}

void SettingsKeeper::Notice(bool fullScreen, int width, int height, int settle) {
  // A state equal to the last settled one cancels any pending change; in full screen the size is
  // not compared, as the window fills the screen.
  if (fullScreen == shownFullScreen_ && (fullScreen || (width == shownWidth_ && height == shownHeight_))) {
    unchangedFor_ = 0;
    return;
  }
  // A state other than the pending one restarts the count, so dragging a window's edge writes
  // nothing until it rests.
  if (unchangedFor_ == 0 || fullScreen != pendingFullScreen_ || width != pendingWidth_ ||
      height != pendingHeight_) {
    pendingFullScreen_ = fullScreen;
    pendingWidth_ = width;
    pendingHeight_ = height;
    unchangedFor_ = 0;
  }
  // With settle 30, a window held at 800x600 is committed on the 30th call in a row that sees that
  // size.
  if (++unchangedFor_ >= settle) Commit();
}

void SettingsKeeper::Flush() {
  // A count above 0 means a change not yet settled, which is committed now without waiting.
  if (unchangedFor_ > 0) Commit();
}

void SettingsKeeper::Commit() {
  shownFullScreen_ = fullScreen_ = pendingFullScreen_;
  // In full screen the window fills the screen: the window's size stays the last one.
  if (!pendingFullScreen_) {
    shownWidth_ = width_ = pendingWidth_;
    shownHeight_ = height_ = pendingHeight_;
  }
  // modeChanged_ stays set, so every later write, a ghost one included, carries the keeper's mode
  // and size.
  modeChanged_ = true;
  unchangedFor_ = 0;
  Write();
}

bool SettingsKeeper::Write() {
  if (file_.empty() || failed_) return false;
  if (!keepAsIs_.empty()) {
    if (!keptReported_)
      std::fprintf(stderr, "velmora: %s is left as it is (%s): the change lasts until the game ends\n",
                   file_.c_str(), keepAsIs_.c_str());
    keptReported_ = true;
    return false;
  }
  // Only what the player changed is written; a missing file gets the whole commented one.
  std::string text = text_;
  // With no mode change and a non-blank file these lines stay as they stand; a blank file takes
  // the whole default text built from the parsed settings.
  if (modeChanged_ || Trim(text).empty())
    text = UpdateSettingsText(text, modeChanged_ ? fullScreen_ : settings_.fullScreen,
                              modeChanged_ ? width_ : settings_.width, modeChanged_ ? height_ : settings_.height);
  // Tested against text_, the text before this write, so a file just filled with default text gets
  // ghost_'s value in place of the default off.
  if (ghostSet_ && (ghostChanged_ || Trim(text_).empty())) text = UpdateGhostText(text, ghost_);
  std::string error;
  if (!MakePrivateFolders(FolderOf(file_.string()).c_str(), error) ||
      !WriteFileAtomically(file_.c_str(), text.data(), text.size(), error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    failed_ = true;  // said once; the game plays on
    return false;
  }
  // text_ follows only a write that succeeded, so the next write starts from what the file holds.
  text_ = text;
  return true;
}
