// velmora-replay-watch FILE: plays a replay in the game's window at 60 passes
// per second, then keeps showing the end until the window is closed.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/pass.h"
#include "app/startup.h"
#include "platform/platform.h"
#include "tools/replay/replay_file.h"
#include "tools/replay/replay_run.h"

namespace {

// Start-up loads the pictures from "画像" in the working directory. Outside a
// directory that has them, use the source tree's assets.
void FindPictures() {
  std::error_code error;
  if (std::filesystem::is_directory("画像", error)) return;
#ifdef VELMORA_ASSETS_DIR
  std::filesystem::current_path(VELMORA_ASSETS_DIR, error);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora-replay-watch FILE\n");
    return 2;
  }
  vrp::Replay replay;
  std::string error;
  if (!vrp::LoadReplayFile(argv[1], replay, error)) {
    std::fprintf(stderr, "%s: error: %s\n", argv[1], error.c_str());
    return 1;
  }

  ChangeWindowMode(1);
  if (PlatformInit() != 0) return 1;
  SelectBackBuffer(kBackScreen);
  SetWindowTitle("Velmora - replay");

  FindPictures();
  auto state = std::make_unique<GameState>();
  StartUp(*state);
  // The player's best times were read for the display only. From here on the
  // working directory is a scratch one, so a clear in the replay, which is not
  // the player's, cannot be stored as their best time.
  vrp::ScratchDirectory scratch;
  if (!scratch.ok()) {
    PlatformEnd();
    return 1;
  }
  GameState& s = *state;

  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(1'000'000'000 / kPassesPerSecond);
  auto deadline = Clock::now();
  bool open = true;
  auto frame = [&]() {
    if (PresentFrame() != 0 || PumpMessages() != 0 || ClearScreen() != 0) return false;
    deadline += period;
    std::this_thread::sleep_until(deadline);
    if (Clock::now() > deadline + 10 * period) deadline = Clock::now();  // after a stall, do not race to catch up
    return true;
  };
  vrp::ForEachPass(replay, [&](const vrp::KeyState& keys) {
    if (!frame()) {
      open = false;
      return false;
    }
    RunPassWithKeys(s, keys.data(), true);
    return true;
  });
  if (open) {
    std::printf("%s: stage %02d %s %s passes %d time %s\n", argv[1], replay.stage, vrp::ModeName(replay.mode),
                vrp::OutcomeName(vrp::OutcomeOf(s)), s.frameCount, vrp::ShownTime(s.frameCount).c_str());
    std::fflush(stdout);
    const vrp::KeyState none{};
    while (frame()) RunPassWithKeys(s, none.data(), true);
  }
  PlatformEnd();
  return 0;
}
