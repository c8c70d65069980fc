#include "core/keyboard.h"

#include <cstring>

void ApplyKeyState(GameState& s, const std::uint8_t* keys) {
  for (int k = 0; k < kKeyCount; ++k) s.keys.keyHold[k] = keys[k] != 0 ? s.keys.keyHold[k] + 1 : 0;
}

void UpdateKeyHold(GameState& s) {
  // A failed read leaves every key up for this pass.
  std::uint8_t keys[kKeyCount] = {};
  ReadKeyboardState(keys);
  ApplyKeyState(s, keys);
}
