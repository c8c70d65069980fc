// A fixture for tests that drive the real SDL platform headless through the
// game's own passes: a fresh folder where start-up looks for its pictures
// (there are none), the window, the game's state.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/play_pass.h"
#include "app/startup.h"
#include "core/game_state.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_test_hooks.h"
#include "tests/platform/sdl_session.h"

namespace sdl_session {

class GameSession : public ::testing::Test {
 protected:
  void SetUp() override {
    UseOffscreenSoftware();
    char pattern[] = "/tmp/velmora-session-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    Start();
  }
  void TearDown() override {
    sdl_test::SetScriptedKeys(nullptr);
    PlatformEnd();
    std::filesystem::remove_all(dir_);
  }
  void Start(int windowed = 1) {
    ChangeWindowMode(windowed);
    ASSERT_EQ(PlatformInit(), 0);
    sdl_test::SetPacing(false);
  }
  // The game's start-up, as after the window opens (there are no pictures).
  GameState& StartGame() {
    state_ = std::make_unique<GameState>();
    testing::internal::CaptureStderr();  // the missing picture folder
    StartUp(*state_, look_, dir_ + "/画像");
    testing::internal::GetCapturedStderr();
    return *state_;
  }
  // One pass of the game's loop.
  void Pass() {
    ASSERT_EQ(PresentFrame(), 0);
    ASSERT_EQ(PumpMessages(), 0);
    ASSERT_EQ(ClearScreen(), 0);
    PlayPass(*state_, look_);
  }
  // The keys held after the platform has taken in SDL's events.
  KeySet Held() {
    EXPECT_EQ(PumpMessages(), 0);
    return ReadKeys();
  }

  std::string dir_;
  std::unique_ptr<GameState> state_;
  Look look_;
};

}  // namespace sdl_session
