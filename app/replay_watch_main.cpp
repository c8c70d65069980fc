// velmora-replay-watch FILE (or --board URL --run ID, a board's run): plays a replay in the game's window at 60 passes
// per second, with keys to pause, step, seek and change the speed; at the end
// it shows velmora-replay's verdict and keeps the window until it is closed.
#include <getopt.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "app/locations.h"
#include "app/startup.h"
#include "files/best_time_file.h"
#include "platform/platform.h"
#include "platform/strip.h"
#include "replay/replay_run.h"
#include "replay/replay_state.h"
#include "replay/replay_watch.h"
#include "tools/replay/replay_file.h"
#if VELMORA_BOARD_LINK
#include "tools/replay/board_http.h"
#endif

namespace {

// Room below the picture for five lines of text; the verdict wraps to fit.
constexpr int kStripHeight = 88;
constexpr std::size_t kStripColumns = 68;

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: velmora-replay-watch FILE\n"
                    "       velmora-replay-watch --board URL --run ID\n"
                    "       velmora-replay-watch -h | --help | -V | --version\n"
                    "Plays a replay (a file, or a run of a velmora-board) in the game's window;\n"
                    "close the window to quit.\n"
                    "\n"
                    "Keys:\n"
                    "  Space         pause or resume\n"
                    "  . and ,       one pass forward or back\n"
                    "  + and -       faster or slower (1/4x to 8x)\n"
                    "  Right, Left   one second forward or back\n"
                    "  Home          from the start\n");
}

// A wrong command line gets one line and a pointer to the usage.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "velmora-replay-watch: %s (see 'velmora-replay-watch --help')\n", what.c_str());
  return 2;
}

// The pictures and the best times are looked for as the game looks for them
// (a build folder finds the source tree's assets).
GameLocations FindPlaces() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  GameLocations places = FindGameLocations(std::filesystem::current_path(error), CurrentLocationEnvironment(), self);
  if (places.pictureDir.empty()) places.pictureDir = places.looked.front();  // start-up reports it missing
  return places;
}

#if VELMORA_BOARD_LINK
std::string OneLineId(const std::string& id) { return board::OneLine(id, 64); }

// The run's bytes as the board keeps them, read as any replay file is; "" or what went wrong.
std::string FetchBoardRun(const std::string& url, const std::string& id, const std::string& file, vrp::Replay& replay) {
  std::string base;
  std::string error = board::CheckBoardUrl(url, base);
  if (!error.empty()) return error;
  board::Request request;
  request.url = board::RunUrl(base, id, true);
  const board::Response answer = board::Send(request);
  if (answer.status != 200) return "the board " + base + " gives no " + file + ": " + board::Reason(answer);
  vrp::ParseResult parsed = vrp::ParseReplay(answer.body);
  if (!parsed.ok) return file + ": " + parsed.error;
  replay = std::move(parsed.replay);
  return "";
}
#else
std::string OneLineId(const std::string&) { return "from a board"; }
std::string FetchBoardRun(const std::string&, const std::string&, const std::string&, vrp::Replay&) {
  return "this build has no link to a board";
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Started again by PlatformInit to ask the OpenGL driver's name: answers and ends here.
  AnswerRendererProbe();
  std::string boardUrl, runId;
  enum { kBoard = 256, kRun };
  static const option kOptions[] = {{"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {"board", required_argument, nullptr, kBoard},
                                    {"run", required_argument, nullptr, kRun},
                                    {nullptr, 0, nullptr, 0}};
  opterr = 0;  // one line of our own
  for (int c; (c = getopt_long(argc, argv, "hV", kOptions, nullptr)) != -1;) {
    if (c == 'h') {
      PrintUsage(stdout);
      return 0;
    }
    if (c == 'V') {
      std::printf("velmora-replay-watch %s\n", VELMORA_VERSION);
      return 0;
    }
    if (c == kBoard) {
      boardUrl = optarg;
      continue;
    }
    if (c == kRun) {
      runId = optarg;
      continue;
    }
    const char* given = argv[optind - 1];
    if (optopt == kBoard || optopt == kRun) return UsageError(std::string("option '") + given + "' needs a value");
    if (given[0] == '-' && given[1] == '-') return UsageError(std::string("unknown option '") + given + "'");
    return UsageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
  }
  const bool fromBoard = !boardUrl.empty() || !runId.empty();
  if (fromBoard && (boardUrl.empty() || runId.empty())) return UsageError("--board and --run go together");
  if (fromBoard && optind != argc) return UsageError("a board's run or a replay file, not both");
  if (!fromBoard && optind + 1 != argc) return UsageError(optind == argc ? "no replay file given" : "one replay file at a time");
  std::string file = fromBoard ? "run " + OneLineId(runId) : argv[optind];
  vrp::Replay replay;
  std::string error;
  if (fromBoard) {
    error = FetchBoardRun(boardUrl, runId, file, replay);
    if (!error.empty()) {
      std::fprintf(stderr, "velmora-replay-watch: %s\n", error.c_str());
      return 1;
    }
  } else if (!vrp::LoadReplayFile(file, replay, error)) {
    std::fprintf(stderr, "%s: error: %s\n", file.c_str(), error.c_str());
    return 1;
  }

  // The watcher's lines go in a strip below the picture, never over it.
  SetStripHeight(kStripHeight);
  SetWindowSize(kScreenWidth, kScreenHeight + kStripHeight);
  ChangeWindowMode(1);
  if (PlatformInit() != 0) return 1;
  SetWindowTitle("Velmora - replay");

  const GameLocations places = FindPlaces();
  auto state = std::make_unique<GameState>();
  Look look;
  StartUp(*state, look, places.pictureDir, DescribePlaces(places.looked));
  // The player's best times, for the display only: the replay's clears are
  // not the player's, and nothing here acts on what a pass stores.
  std::string saveError;
  ReadBestTimeFile(places.saveFile.empty() ? kBestTimeFile : places.saveFile.c_str(), state->saved.BestTime, saveError);
  GameState& s = *state;

  // PresentFrame keeps the game's pace and catch-up; a second schedule on top
  // of it would lose time whenever the two disagree.
  auto frame = []() { return PresentFrame() == 0 && PumpMessages() == 0 && ClearScreen() == 0; };
  // How long the passes took on the wall clock: 1/60 s each at 1x when the pace holds.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point first = Clock::now();

  // The verdict is known before the run is shown: a straight headless play.
  const vrp::RunSummary run = vrp::RunReplay(replay, *std::make_unique<GameState>());
  const std::string result = vrp::ResultLine(file, replay, run);
  const std::string verdictText = vrp::Verdict(replay, run);
  // Moved in: the runs of a long replay are held once.
  auto watch = std::make_unique<vrp::ReplayWatch>(std::move(replay), s);
  bool told = false;
  std::string strip;
  while (frame()) {
    watch->ReadKeys(ReadKeys());
    watch->Frame();
    watch->Draw(look);
    strip.clear();
    for (const std::string& line : vrp::WatchLines(*watch, verdictText, kStripColumns)) strip += line + "\n";
    SetStripText(strip.c_str());
    if (watch->Ended()) {
      if (!told) {
        std::printf("%s\n", result.c_str());
        std::fflush(stdout);
        const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
        std::fprintf(stderr,
                     "velmora-replay-watch: %lld passes in %.3f s (%.2f passes per second); %zu states kept for "
                     "seeking, one every %lld passes (%zu KiB)\n",
                     watch->Pass(), seconds, static_cast<double>(watch->Pass()) / seconds, watch->KeptStates(),
                     watch->KeepEvery(), watch->KeptBytes() / 1024);
        told = true;
      }
    }
  }
  PlatformEnd();
  return 0;
}
