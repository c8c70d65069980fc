/*
 * Checks per-key hold counters: each pass with the key down adds one, a pass without it resets to
 * zero, and keys count apart.
 */
#include <gtest/gtest.h>

#include "core/keyboard.h"
#include "tests/game_fixture.h"

namespace {

TEST(KeyHold, CountsConsecutivePassesAndDropsToZero) {
  auto s = StartGame();
  const KeySet frames[] = {{Key::Z}, {Key::Z}, {Key::Z}, {}, {Key::Z}};
  const int expected[] = {1, 2, 3, 0, 1};
  for (int i = 0; i < 5; ++i) {
    Pass(*s, frames[i]);
    EXPECT_EQ(HoldOf(*s, Key::Z), expected[i]) << "pass " << i;
  }
}

TEST(KeyHold, EveryKeyCountsIndependently) {
  auto s = StartGame();
  KeySet keys;
  // Holds every even key, so after two passes even keys read 2 and odd keys 0.
  for (int k = 0; k < kKeyCount; k += 2) keys.Add(static_cast<Key>(k));
  ApplyKeyState(*s, keys);
  ApplyKeyState(*s, keys);
  for (int k = 0; k < kKeyCount; ++k) EXPECT_EQ(s->keys.keyHold[k], k % 2 == 0 ? 2 : 0) << kKeyNames[k];
}

}  // namespace
