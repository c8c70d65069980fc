// velmora-replay-watch FILE: plays a replay in the game's window at 60 passes
// per second, then keeps showing the end until the window is closed.
#include <getopt.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/locations.h"
#include "app/pass.h"
#include "app/startup.h"
#include "files/best_time_file.h"
#include "platform/platform.h"
#include "replay/replay_run.h"
#include "replay/replay_state.h"
#include "tools/replay/replay_file.h"

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: velmora-replay-watch FILE\n"
                    "Plays a replay in the game's window; close the window to quit.\n");
}

// The pictures and the best times are looked for as the game looks for them;
// a build tree also falls back to the source tree's assets.
GameLocations FindPlaces() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  GameLocations places = FindGameLocations(std::filesystem::current_path(error), CurrentLocationEnvironment(), self);
  if (!places.pictureDir.empty()) return places;
#ifdef VELMORA_ASSETS_DIR
  if (std::filesystem::is_directory(VELMORA_ASSETS_DIR "/画像", error)) {
    places.pictureDir = VELMORA_ASSETS_DIR "/画像";
    return places;
  }
#endif
  places.pictureDir = places.looked.front();  // start-up reports it missing
  return places;
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "h", kOptions, nullptr)) != -1;) {
    if (c == 'h') {
      PrintUsage(stdout);
      return 0;
    }
    PrintUsage(stderr);
    return 2;
  }
  if (optind + 1 != argc) {
    PrintUsage(stderr);
    return 2;
  }
  const char* file = argv[optind];
  vrp::Replay replay;
  std::string error;
  if (!vrp::LoadReplayFile(file, replay, error)) {
    std::fprintf(stderr, "%s: error: %s\n", file, error.c_str());
    return 1;
  }

  ChangeWindowMode(1);
  if (PlatformInit() != 0) return 1;
  SetWindowTitle("Velmora - replay");

  const GameLocations places = FindPlaces();
  auto state = std::make_unique<GameState>();
  StartUp(*state, places.pictureDir, DescribePlaces(places.looked));
  // The player's best times, for the display only: the replay's clears are
  // not the player's, and nothing here acts on what a pass stores.
  std::string saveError;
  ReadBestTimeFile(places.saveFile.empty() ? kBestTimeFile : places.saveFile.c_str(), state->BestTime, saveError);
  GameState& s = *state;

  bool open = true;
  // PresentFrame keeps the game's pace and catch-up; a second schedule on top
  // of it would lose time whenever the two disagree.
  auto frame = []() { return PresentFrame() == 0 && PumpMessages() == 0 && ClearScreen() == 0; };
  // How long the passes took on the wall clock: 1/60 s each when the pace holds.
  using Clock = std::chrono::steady_clock;
  Clock::time_point first;
  long passes = 0;
  vrp::ForEachPass(replay, [&](const vrp::KeyState& keys) {
    if (!frame()) {
      open = false;
      return false;
    }
    if (passes++ == 0) first = Clock::now();
    RunPassWithKeys(s, keys.data(), true);
    return true;
  }, [&]() { vrp::ApplyStart(s, replay); });
  if (open) {
    std::printf("%s: stage %02d %s %s passes %d time %s\n", file, replay.stage, vrp::ModeName(replay.mode),
                vrp::OutcomeName(vrp::OutcomeOf(s)), s.frameCount, vrp::ShownTime(s.frameCount).c_str());
    std::fflush(stdout);
    if (passes > 1) {
      const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
      std::fprintf(stderr, "velmora-replay-watch: %ld passes in %.3f s (%.2f passes per second)\n", passes - 1,
                   seconds, static_cast<double>(passes - 1) / seconds);
    }
    const vrp::KeyState none{};
    while (frame()) RunPassWithKeys(s, none.data(), true);
  }
  PlatformEnd();
  return 0;
}
