// The browser's key names reach the same keys as the desktop's physical keys:
// checked against the SDL key map itself.
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/sdl/sdl_test_hooks.h"
#include "platform/web/web_keys.h"

namespace {

using web_platform::CodeOfKey;
using web_platform::KeyOfCode;

// Checks the map both ways: each browser code must give the key that the desktop's default map
// gives for the paired scancode, and that key's browser name must lead back to the code.
TEST(WebKeyMap, EveryKeyIsTheSamePhysicalKeyAsOnTheDesktop) {
  // The browser's and SDL's names of one physical key, for every key read.
  const std::pair<const char*, SDL_Scancode> same[] = {
      {"ArrowRight", SDL_SCANCODE_RIGHT}, {"ArrowLeft", SDL_SCANCODE_LEFT},      {"ArrowUp", SDL_SCANCODE_UP},
      {"ArrowDown", SDL_SCANCODE_DOWN},   {"KeyZ", SDL_SCANCODE_Z},              {"KeyW", SDL_SCANCODE_W},
      {"KeyA", SDL_SCANCODE_A},           {"KeyS", SDL_SCANCODE_S},              {"KeyD", SDL_SCANCODE_D},
      {"Space", SDL_SCANCODE_SPACE},      {"ShiftLeft", SDL_SCANCODE_LSHIFT},    {"ShiftRight", SDL_SCANCODE_RSHIFT},
      {"ControlLeft", SDL_SCANCODE_LCTRL}, {"ControlRight", SDL_SCANCODE_RCTRL}, {"Escape", SDL_SCANCODE_ESCAPE},
      {"KeyF", SDL_SCANCODE_F},           {"KeyR", SDL_SCANCODE_R},              {"Delete", SDL_SCANCODE_DELETE},
      {"F2", SDL_SCANCODE_F2},            {"End", SDL_SCANCODE_END},             {"Enter", SDL_SCANCODE_RETURN},
      {"KeyG", SDL_SCANCODE_G},           {"Period", SDL_SCANCODE_PERIOD},       {"Comma", SDL_SCANCODE_COMMA},
      {"Minus", SDL_SCANCODE_MINUS},      {"Equal", SDL_SCANCODE_EQUALS},        {"NumpadSubtract", SDL_SCANCODE_KP_MINUS},
      {"NumpadAdd", SDL_SCANCODE_KP_PLUS}, {"Home", SDL_SCANCODE_HOME},
  };
  // Gathers every desktop key reached so that the final count against kKeyCount shows whether the
  // table covers all keys.
  KeySet seen;
  for (const auto& [domCode, scancode] : same) {
    const std::optional<Key> desktop = sdl_test::DefaultKeyOf(scancode);
    // The test stops here when a scancode has no default key, because the lines below dereference
    // `desktop`.
    ASSERT_TRUE(desktop.has_value()) << SDL_GetScancodeName(scancode);
    EXPECT_EQ(KeyOfCode(domCode), desktop) << domCode << " / " << SDL_GetScancodeName(scancode);
    EXPECT_EQ(CodeOfKey(*desktop), domCode);
    // Only keys the desktop map produced are added.
    seen.Add(*desktop);
  }
  EXPECT_EQ(seen.size(), kKeyCount) << "a key without its browser name";
}

TEST(WebKeyMap, UnknownEmptyAndUnreadNamesGiveNoKey) {
  // Case changes, a trailing space, the empty string and real browser codes not in the table must
  // all give no key.
  for (const char* name : {"", "Unidentified", "keyw", "KeyW ", "Fn", "MediaPlayPause", "KeyQ", "Tab", "AltLeft"})
    EXPECT_EQ(KeyOfCode(name), std::nullopt) << '"' << name << '"';
}

}  // namespace
