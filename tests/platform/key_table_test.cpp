// The key table read by both back ends: every key is one physical key on the
// desktop and in the browser, and the pads' and touch controls' keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <utility>

#include "platform/key_table.h"
#include "platform/sdl/sdl_test_hooks.h"
#include "platform/web/web_keys.h"

namespace {

using web_platform::CodeOfKey;
using web_platform::KeyOfCode;

TEST(KeyTable, EveryKeyIsOnePhysicalKeyOnTheDesktopAndInTheBrowser) {
  std::set<SDL_Scancode> scancodes;
  std::set<std::string_view> codes;
  for (const KeyFacts& row : kKeyTable) {
    const std::string name(row.sdlName);
    const SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
    ASSERT_NE(scancode, SDL_SCANCODE_UNKNOWN) << name;
    EXPECT_EQ(SDL_GetScancodeName(scancode), name) << "SDL names the key otherwise";
    EXPECT_EQ(sdl_test::DefaultKeyOf(scancode), row.key) << name;
    EXPECT_EQ(KeyOfCode(row.domCode), row.key) << row.domCode;
    EXPECT_EQ(CodeOfKey(row.key), row.domCode);
    scancodes.insert(scancode);
    codes.insert(row.domCode);
  }
  EXPECT_EQ(static_cast<int>(scancodes.size()), kKeyCount) << "two keys share a physical key";
  EXPECT_EQ(static_cast<int>(codes.size()), kKeyCount) << "two keys share a browser name";
  // The keys the two sides name differently are the same physical keys.
  const std::pair<const char*, SDL_Scancode> same[] = {
      {"Enter", SDL_SCANCODE_RETURN},       {"ArrowUp", SDL_SCANCODE_UP},
      {"ShiftLeft", SDL_SCANCODE_LSHIFT},   {"ControlRight", SDL_SCANCODE_RCTRL},
      {"Equal", SDL_SCANCODE_EQUALS},       {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
      {"Period", SDL_SCANCODE_PERIOD},      {"Escape", SDL_SCANCODE_ESCAPE},
  };
  for (const auto& [domCode, scancode] : same)
    EXPECT_EQ(KeyOfCode(domCode), sdl_test::DefaultKeyOf(scancode)) << domCode;
}

TEST(KeyTable, UnknownEmptyAndUnreadNamesGiveNoKey) {
  for (const char* name : {"", "Unidentified", "keyw", "KeyW ", "Fn", "MediaPlayPause", "KeyQ", "Tab", "AltLeft"})
    EXPECT_EQ(KeyOfCode(name), std::nullopt) << '"' << name << '"';
}

// The page's table of keys: a line per action with every key of it once,
// as the page names it, its pad buttons and its help.
TEST(KeyTable, ThePagesKeyHelpIsTheTableActionByAction) {
  std::vector<std::string> lines;
  std::stringstream text(web_platform::KeyHelpText());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), std::size(kActions));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t tab = line.find('\t');
    const std::size_t tab2 = line.find('\t', tab + 1);
    ASSERT_NE(tab2, std::string::npos) << line;
    EXPECT_EQ(line.substr(tab2 + 1), kActions[i].help);
    std::set<std::string> want;
    for (Key key : KeysOf(kActions[i].action)) want.insert(std::string(web_platform::KeyLabel(CodeOfKey(key))));
    std::set<std::string> shown;
    std::stringstream keys(line.substr(0, tab));
    for (std::string label; std::getline(keys, label, ',');) {
      if (label.starts_with(' ')) label.erase(0, 1);
      EXPECT_TRUE(shown.insert(label).second) << label << " twice in " << line;
    }
    EXPECT_EQ(shown, want) << line;
  }
  const std::pair<Action, std::string> rows[] = {
      {Action::Up, "\u2191, W\tD-pad up, left stick up\t"},
      {Action::Slow, "Shift\tright shoulder\t"},
      {Action::Jump, "Z, Space\tA\t"},
      {Action::GiveUp, "Esc\tleft shoulder\t"},
      {Action::Debug, "F\t\t"},
  };
  for (const auto& [action, start] : rows)
    EXPECT_TRUE(lines[static_cast<int>(action)].starts_with(start)) << lines[static_cast<int>(action)];
}

TEST(KeyTable, GroupsPadsAndTouchControlsHoldTheGameKeys) {
  EXPECT_EQ(kJumpKeys, (KeySet{Key::Z, Key::W, Key::Up, Key::Space}));
  EXPECT_EQ(kWalkRightKeys, (KeySet{Key::Right, Key::D}));
  EXPECT_EQ(kRetryKeys, (KeySet{Key::R, Key::Delete}));
  EXPECT_EQ(kTitleKeys, (KeySet{Key::F2, Key::End}));
  EXPECT_EQ(kStartKeys, KeySet{Key::Enter});
  EXPECT_EQ(KeysOfTouch(kTouchLow), (KeySet{Key::Z, Key::LCtrl})) << "a low jump in one touch";
  EXPECT_EQ(KeysOf(PadButton::A), KeySet{Key::Z});
  EXPECT_EQ(KeysOf(PadButton::B), KeySet{});
  // Each settings action has keys, and every key of play belongs to one.
  KeySet bound;
  for (int i = 0; i < kSettingsActions; ++i) {
    EXPECT_FALSE(KeysOf(kActions[i].action).empty()) << kActions[i].name;
    bound |= KeysOf(kActions[i].action);
  }
  EXPECT_EQ(bound, KeySet::FromBits((1u << kGameKeyCount) - 1));
  // Every touch control holds a key of play.
  for (std::size_t i = 0; i < std::size(kTouchControlNames); ++i) {
    const KeySet keys = KeysOfTouch(static_cast<std::uint16_t>(1U << i));
    EXPECT_FALSE(keys.empty()) << kTouchControlNames[i];
    EXPECT_EQ(keys.GameKeys(), keys) << kTouchControlNames[i];
  }
}

}  // namespace
