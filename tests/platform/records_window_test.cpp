// A speed-run clear of stage 1 played in the game's window (the real SDL
// platform, every pass drawn and shown): the run is kept as records/stage01.vrp
// and velmora-replay --check-save proves the stored best time with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/pass.h"
#include "app/startup.h"
#include "replay/recorder.h"
#include "run/records.h"
#include "tests/platform/sdl_session.h"
#include "tools/replay/check_save.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/replay_run.h"

namespace {

namespace fs = std::filesystem;

TEST(RecordsInTheWindow, SpeedRunClearOfStageOneIsKeptAndProven) {
  vrp::Replay route;
  std::string error;
  ASSERT_TRUE(vrp::LoadReplayFile(VELMORA_REPLAY_DIR "/stage01.vrp", route, error)) << error;

  sdl_session::UseOffscreenSoftware();
  sdl_test::SetPacing(false);
  char pattern[] = "/tmp/velmora-records-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::create_directory_symlink(fs::path(VELMORA_ASSETS_DIR) / "画像", dir / "画像");
  char oldDir[4096] = {};
  ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
  ASSERT_EQ(chdir(pattern), 0);

  ChangeWindowMode(1);
  ASSERT_EQ(PlatformInit(), 0);
  auto s = std::make_unique<GameState>();
  auto recorder = std::make_unique<vrp::RunRecorder>();
  StartUp(*s);
  auto pass = [&](const vrp::KeyState& keys) {
    sdl_test::SetScriptedKeys(keys.data());
    if (PresentFrame() != 0 || PumpMessages() != 0 || ClearScreen() != 0) return false;
    RunGamePass(*s, *recorder);
    return true;
  };
  vrp::ForEachPass(route, pass);
  EXPECT_EQ(s->isCleared, 1);
  EXPECT_EQ(s->frameCount, 540);
  recorder->Close(*s);
  KeepLastRecord(*recorder);
  sdl_test::SetScriptedKeys(nullptr);
  PlatformEnd();

  EXPECT_TRUE(fs::exists("records/stage01.vrp"));
  EXPECT_TRUE(fs::exists("records/last.vrp"));
  std::FILE* out = std::tmpfile();
  const int status = vrp::CheckSave(".", out);
  std::rewind(out);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
  std::fclose(out);
  EXPECT_STREQ(line, "stage 01 best 9.0 record 9.0 proven\n");
  EXPECT_EQ(status, 0);

  ASSERT_EQ(chdir(oldDir), 0);
  fs::remove_all(dir);
}

}  // namespace
