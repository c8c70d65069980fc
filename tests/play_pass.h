// A pass as the programs run it, for tests and benchmarks: the step, then its
// picture when there is a look to draw it with.
#pragma once

#include "core/game_state.h"
#include "core/look.h"
#include "game/frame.h"
#include "platform/platform.h"
#include "replay/recorder.h"

// With these keys held; drawn when `look` is given, the ghost beside the player.
inline FrameShown PlayPassWithKeys(GameState& s, KeySet keys, const Look* look, const GameState* ghost = nullptr) {
  const FrameShown shown = Step(s, keys);
  if (look != nullptr) Draw(s, shown, *look, ghost);
  return shown;
}

// With the keys the platform reads (the fake platform's scripted keys, or the window's).
inline FrameShown PlayPass(GameState& s, const Look& look) { return PlayPassWithKeys(s, ReadKeys(), &look); }

// Recorded as the game's loop records it, keys from the platform.
inline FrameShown PlayRecordedPass(GameState& s, vrp::RunRecorder& recorder, const Look* look,
                                   const GameState* ghost = nullptr) {
  const FrameShown shown = vrp::RecordedStep(s, recorder, ReadKeys());
  if (look != nullptr) Draw(s, shown, *look, ghost);
  return shown;
}
