// Shared helpers for the best-time file tests: the file's bytes as they must
// be, and a clear played through real passes.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tests/run_rules_fixture.h"

inline constexpr int kPractice = 0;
inline constexpr int kSpeedRun = 1;

// The file as it must look: entry i at bytes 8i..8i+7, least significant first.
inline std::vector<unsigned char> FileOf(const std::vector<double>& entries, std::size_t extra = 0) {
  std::vector<unsigned char> bytes;
  for (double value : entries) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(bits >> (8 * i)));
  }
  for (std::size_t i = 0; i < extra; ++i) bytes.push_back(0xAB);
  return bytes;
}

inline std::vector<double> Table(std::initializer_list<std::pair<int, double>> set) {
  std::vector<double> t(21, 0.0);
  for (auto [i, v] : set) t[i] = v;
  return t;
}

// Enters the stage from the title and stands aligned on a goal after `passes`
// counted passes; the stage stays cleared on screen.
inline void ReachGoal(GameState& s, int stage, int mode, int passes) {
  EnterStage(s, stage, mode);
  Pass(s);
  s.map[10][5] = Goal;
  Place(s, 10, 5, 0, 0);
  s.timerStarted = 1;
  s.frameCount = passes - 1;
  Pass(s);
}

// The same, then back to the title.
inline void ClearStage(GameState& s, int stage, int mode, int passes) {
  ReachGoal(s, stage, mode, passes);
  ASSERT_EQ(s.isCleared, 1);
  ASSERT_EQ(s.frameCount, passes);
  Pass(s, {key::F2});
}
