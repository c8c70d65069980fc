// Shared helpers for the best-time file tests: the file's bytes as they must
// be, the top of the program keeping them, and a clear played through real passes.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "app/game_files.h"
#include "files/best_time_file.h"
#include "replay/recorder.h"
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

// The top of the program around Pass(): the best times read from `save` at
// start-up and kept after every pass, as the game's loop keeps them.
class KeptGame {
 public:
  explicit KeptGame(const std::filesystem::path& save) : files_(save.string()) {
    AfterEachPass() = [this](GameState& s) { files_.KeepPass(s, *recorder_); };
  }
  ~KeptGame() { AfterEachPass() = nullptr; }
  KeptGame(const KeptGame&) = delete;
  KeptGame& operator=(const KeptGame&) = delete;

  // A game right after start-up, its best times read.
  std::unique_ptr<GameState> Start() {
    auto s = StartGame();
    files_.ReadBestTimes(*s);
    return s;
  }

 private:
  GameFiles files_;
  std::unique_ptr<vrp::RunRecorder> recorder_ = std::make_unique<vrp::RunRecorder>(16);
};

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
  s.stage.map[10][5] = Goal;
  Place(s, 10, 5, 0, 0);
  s.run.timerStarted = 1;
  s.run.frameCount = passes - 1;
  Pass(s);
}

// The same, then back to the title.
inline void ClearStage(GameState& s, int stage, int mode, int passes) {
  ReachGoal(s, stage, mode, passes);
  ASSERT_EQ(s.run.isCleared, 1);
  ASSERT_EQ(s.run.frameCount, passes);
  Pass(s, {Key::F2});
}
