/*
 * Steps every hold counter a pass: held three passes reads 3, released 0.
 */
#include "core/keyboard.h"

void ApplyKeyState(GameState& s, KeySet keys) {
  for (int k = 0; k < kKeyCount; ++k) s.keys.keyHold[k] = keys.Has(static_cast<Key>(k)) ? s.keys.keyHold[k] + 1 : 0;
}

