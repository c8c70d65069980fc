// A speed-run clear of stage 1 played in the game's window (the real SDL
// platform, every pass drawn and shown): the run is kept as records/stage01.vrp
// and velmora-replay --check-save proves the stored best time with it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/game_files.h"
#include "tests/play_pass.h"
#include "app/startup.h"
#include "replay/recorder.h"
#include "replay/replay_run.h"
#include "tests/platform/sdl_session.h"
#include "tools/replay/check_save.h"
#include "tools/replay/replay_file.h"

namespace {

namespace fs = std::filesystem;

// Replays the stored stage 1 route pass by pass through the real SDL platform, drawing offscreen
// in software, with a new save file in a temporary folder. Each pass sets the route's keys as
// scripted keys, shows and clears the frame, plays the pass into the recorder and lets GameFiles
// keep it. After the route, closing the recorder and keeping the last run must leave both record
// files, and CheckSave must report the best time as proven.
TEST(RecordsInTheWindow, SpeedRunClearOfStageOneIsKeptAndProven) {
  vrp::Replay route;
  std::string error;
  ASSERT_TRUE(vrp::LoadReplayFile(VELMORA_REPLAY_DIR "/stage01.vrp", route, error)) << error;

  sdl_session::UseOffscreenSoftware();
  sdl_test::SetPacing(false);
  char pattern[] = "/tmp/velmora-records-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;

  ChangeWindowMode(1);
  ASSERT_EQ(PlatformInit(), 0);
  auto s = std::make_unique<GameState>();
  auto recorder = std::make_unique<vrp::RunRecorder>();
  GameFiles files((dir / "save.dat").string());
  Look look;
  StartUp(*s, look, fs::path(VELMORA_ASSETS_DIR) / "画像");
  files.ReadBestTimes(*s);
  // Returns false when any platform call fails, before the pass is played or kept.
  auto pass = [&](KeySet keys) {
    sdl_test::SetScriptedKeys(&keys);
    if (PresentFrame() != 0 || PumpMessages() != 0 || ClearScreen() != 0) return false;
    PlayRecordedPass(*s, *recorder, &look);
    files.KeepPass(*s, *recorder);
    return true;
  };
  vrp::ForEachPass(route, pass);
  EXPECT_EQ(s->run.isCleared, 1);
  // 540 passes at 60 a second are the 9.0 seconds CheckSave reports below.
  EXPECT_EQ(s->run.frameCount, 540);
  recorder->Close(*s);
  files.KeepLastRun(*recorder);
  sdl_test::SetScriptedKeys(nullptr);
  PlatformEnd();

  EXPECT_TRUE(fs::exists(dir / "records/stage01.vrp"));
  EXPECT_TRUE(fs::exists(dir / "records/last.vrp"));
  std::FILE* out = std::tmpfile();
  const int status = vrp::CheckSave(dir.string(), out);
  // Rewinds so fgets reads the report from its start.
  std::rewind(out);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  std::fclose(out);
  EXPECT_STREQ(line, "stage 01 best 9.0 record 9.0 proven\n");
  EXPECT_EQ(status, 0);

  fs::remove_all(dir);
}

}  // namespace
