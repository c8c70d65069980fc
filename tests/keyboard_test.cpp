#include <gtest/gtest.h>

#include "core/keyboard.h"
#include "tests/game_fixture.h"

namespace {

TEST(KeyHold, CountsConsecutivePassesAndDropsToZero) {
  auto s = StartGame();
  const std::initializer_list<int> frames[] = {{key::Z}, {key::Z}, {key::Z}, {}, {key::Z}};
  const int expected[] = {1, 2, 3, 0, 1};
  for (int i = 0; i < 5; ++i) {
    Pass(*s, frames[i]);
    EXPECT_EQ(s->keys.keyHold[key::Z], expected[i]) << "pass " << i;
  }
}

TEST(KeyHold, EveryCodeCountsIndependently) {
  auto s = StartGame();
  std::uint8_t keys[256] = {};
  for (int k = 0; k < 256; k += 2) keys[k] = 1;
  ApplyKeyState(*s, keys);
  ApplyKeyState(*s, keys);
  for (int k = 0; k < 256; ++k) EXPECT_EQ(s->keys.keyHold[k], k % 2 == 0 ? 2 : 0) << k;
}

}  // namespace
