// The committed route of each stage (replays/stageNN.vrp), shared by the
// tests that play or record those routes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "replay/replay_format.h"
#include "tools/replay/replay_file.h"
#include "replay/replay_run.h"

inline vrp::Replay Route(int stage) {
  const std::string path = std::string(VELMORA_REPLAY_DIR) + "/" + vrp::RecordName(stage);
  vrp::Replay replay;
  std::string error;
  EXPECT_TRUE(vrp::LoadReplayFile(path, replay, error)) << error;
  return replay;
}
