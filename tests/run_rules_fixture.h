// Shared helpers for the run-rule and best-time tests: a private folder for
// the files a test keeps, and small stages.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/tile_codes.h"
#include "tests/game_fixture.h"

// A fresh empty folder for each test (the working directory stays where it is).
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-rules-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path dir_;
};

// Stage 1 (or another without scripts) entered from the title and loaded,
// then emptied: nothing but a floor of walls along the bottom row.
inline std::unique_ptr<GameState> OnEmptyStage(int stage, int speedRunMode) {
  auto s = StartGame();
  EnterStage(*s, stage, speedRunMode);
  Pass(*s);  // loads the layout; mapLoaded stays 1 from here on
  for (auto& row : s->stage.map)
    for (int& cell : row) cell = Empty;
  for (int col = 0; col < kMapStorageCols; ++col) s->stage.map[kMapRows - 1][col] = Wall;
  return s;
}

// Puts the box's top-left corner subX, subY pixels into cell (row, col) of
// the map, with the map scrolled to scroll.
inline void Place(GameState& s, int row, int col, int subX, int subY, int scroll = 0) {
  s.player.scrollX = scroll;
  s.player.playerX = col * kTileSize + subX + scroll;
  s.player.playerY = row * kTileSize + subY;
}

inline std::vector<DrawCall> TextsDrawn() {
  std::vector<DrawCall> texts;
  for (const DrawCall& c : fake::Calls())
    if (c.kind == CallKind::DrawText) texts.push_back(c);
  return texts;
}

inline int TimesDrawn(int handle) {
  int n = 0;
  for (const DrawCall& c : fake::Calls())
    if (c.kind == CallKind::DrawImage && c.handle == handle) ++n;
  return n;
}

// One pass whose draw calls are the only ones recorded afterwards.
inline void RecordedPass(GameState& s, KeySet keys = {}) {
  fake::ClearCalls();
  Pass(s, keys);
}

inline std::vector<unsigned char> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const char* path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
