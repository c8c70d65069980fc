// The browser's key names reach the same DirectInput codes as the desktop's
// physical keys: checked against the SDL key map itself.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/sdl/sdl_test_hooks.h"
#include "platform/web/web_keys.h"

namespace {

using web_platform::DirectInputCodeOf;

void ExpectSameCode(const std::string& domCode, SDL_Scancode scancode) {
  const int desktop = sdl_test::DirectInputCode(scancode);
  EXPECT_NE(desktop, 0) << SDL_GetScancodeName(scancode);
  EXPECT_EQ(DirectInputCodeOf(domCode), desktop) << domCode << " / " << SDL_GetScancodeName(scancode);
}

std::string Numbered(const char* prefix, int n) {
  std::string name = prefix;
  name += std::to_string(n);
  return name;
}

TEST(WebKeyMap, LettersDigitsAndFunctionKeysMatchTheDesktop) {
  std::string letter = "KeyA";
  for (int i = 0; i < 26; ++i) {
    letter[3] = static_cast<char>('A' + i);
    ExpectSameCode(letter, static_cast<SDL_Scancode>(SDL_SCANCODE_A + i));
  }
  for (int i = 0; i < 9; ++i)
    ExpectSameCode(Numbered("Digit", i + 1), static_cast<SDL_Scancode>(SDL_SCANCODE_1 + i));
  ExpectSameCode("Digit0", SDL_SCANCODE_0);
  for (int i = 0; i < 12; ++i)
    ExpectSameCode(Numbered("F", i + 1), static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i));
  for (int i = 0; i < 9; ++i)
    ExpectSameCode(Numbered("Numpad", i + 1), static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + i));
}

TEST(WebKeyMap, GameKeysModifiersAndJapaneseKeysMatchTheDesktop) {
  const std::pair<const char*, SDL_Scancode> keys[] = {
      {"Escape", SDL_SCANCODE_ESCAPE},         {"Enter", SDL_SCANCODE_RETURN},
      {"Space", SDL_SCANCODE_SPACE},           {"ArrowUp", SDL_SCANCODE_UP},
      {"ArrowDown", SDL_SCANCODE_DOWN},        {"ArrowLeft", SDL_SCANCODE_LEFT},
      {"ArrowRight", SDL_SCANCODE_RIGHT},      {"End", SDL_SCANCODE_END},
      {"Delete", SDL_SCANCODE_DELETE},         {"ShiftLeft", SDL_SCANCODE_LSHIFT},
      {"ShiftRight", SDL_SCANCODE_RSHIFT},     {"ControlLeft", SDL_SCANCODE_LCTRL},
      {"ControlRight", SDL_SCANCODE_RCTRL},    {"AltLeft", SDL_SCANCODE_LALT},
      {"AltRight", SDL_SCANCODE_RALT},         {"MetaLeft", SDL_SCANCODE_LGUI},
      {"OSRight", SDL_SCANCODE_RGUI},          {"Backquote", SDL_SCANCODE_GRAVE},
      {"Quote", SDL_SCANCODE_APOSTROPHE},      {"IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
      {"NumpadEnter", SDL_SCANCODE_KP_ENTER},  {"NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
      {"KanaMode", SDL_SCANCODE_INTERNATIONAL2}, {"IntlRo", SDL_SCANCODE_INTERNATIONAL1},
      {"IntlYen", SDL_SCANCODE_INTERNATIONAL3},  {"Convert", SDL_SCANCODE_INTERNATIONAL4},
      {"NonConvert", SDL_SCANCODE_INTERNATIONAL5}, {"ContextMenu", SDL_SCANCODE_APPLICATION},
  };
  for (const auto& [domCode, scancode] : keys) ExpectSameCode(domCode, scancode);
}

TEST(WebKeyMap, UnknownAndEmptyNamesGiveNoCode) {
  for (const char* name : {"", "Unidentified", "keyw", "KeyW ", "Fn", "MediaPlayPause"})
    EXPECT_EQ(DirectInputCodeOf(name), 0) << '"' << name << '"';
}

}  // namespace
