// Helpers for running real passes on the fake platform.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include "tests/play_pass.h"
#include "app/startup.h"
#include "core/game_state.h"
#include "tests/fake_platform.h"

// What every test game draws with: the fake platform's handles, loaded again
// by each StartGame.
inline Look& TestLook() {
  static Look look;
  return look;
}

// A game as right after start-up, with a clean fake platform.
inline std::unique_ptr<GameState> StartGame() {
  fake::Reset();
  auto s = std::make_unique<GameState>();
  StartUp(*s, TestLook());
  fake::ClearCalls();
  return s;
}

// What the top of the program does after each pass of Pass(); unset, nothing
// is kept (a test of the files sets it).
inline std::function<void(GameState&)>& AfterEachPass() {
  static std::function<void(GameState&)> after;
  return after;
}

// One pass with exactly these keys held.
inline void Pass(GameState& s, KeySet keys = {}) {
  fake::SetKeys(keys);
  PlayPass(s, TestLook());
  if (AfterEachPass()) AfterEachPass()(s);
}

inline void Passes(GameState& s, int n, KeySet keys = {}) {
  for (int i = 0; i < n; ++i) Pass(s, keys);
}

// The same with drawing off, for tests of the state alone: the rules run as
// in a drawn pass, and the platform sees no draw call.
inline void UndrawnPass(GameState& s, KeySet keys = {}) {
  Step(s, keys);
  if (AfterEachPass()) AfterEachPass()(s);
}

inline void UndrawnPasses(GameState& s, int n, KeySet keys = {}) {
  for (int i = 0; i < n; ++i) UndrawnPass(s, keys);
}

// Chooses stage and mode on the title and presses Enter; the next pass loads the stage.
inline void EnterStage(GameState& s, int stage, int speedRunMode = 0) {
  s.menu.menuStage = stage;
  s.menu.speedRunMode = speedRunMode;
  Pass(s, {Key::Enter});
}
