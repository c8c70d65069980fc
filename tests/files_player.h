// The game as the program runs it, keys from the fake platform, keeping its
// files (best times, records) through GameFiles at one save file.
#pragma once

#include <filesystem>
#include <memory>

#include "app/game_files.h"
#include "app/startup.h"
#include "replay/recorder.h"
#include "tests/fake_platform.h"
#include "tests/play_pass.h"

struct FilesPlayer {
  std::unique_ptr<GameState> s = std::make_unique<GameState>();
  std::unique_ptr<vrp::RunRecorder> recorder = std::make_unique<vrp::RunRecorder>();
  GameFiles files;

  explicit FilesPlayer(const std::filesystem::path& saveFile) : files(saveFile.string()) {
    StartState(*s);
    files.ReadBestTimes(*s);
  }
  void Pass(KeySet keys, long long times = 1) {
    fake::SetKeys(keys);
    for (long long i = 0; i < times; ++i) {
      PlayRecordedPass(*s, *recorder, nullptr);
      files.KeepPass(*s, *recorder);
    }
  }
};
