// velmora-replay: checks replays headless, or hands one to the window player.
//
//   velmora-replay FILE...          one line per replay; exit 1 if any does not
//                                   do what its header says
//   velmora-replay --table FILE...  the same check, printed as a Markdown table
//   velmora-replay --watch FILE     plays the replay in a window (velmora-replay-watch)
//   velmora-replay --check-save DIR each best time of DIR/save.dat against its
//                                   record in DIR/records; exit 1 on any mismatch
//                                   or a stored time with no record
//                                   (--allow-missing-records: no record is fine)
//   velmora-replay --board URL --stage N [--mode speedrun|practice] [--limit N]
//                                   prints a board's times of a stage
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/game_state.h"
#include "replay/replay_run.h"
#if VELMORA_BOARD_LINK
#include "tools/replay/board_http.h"
#endif
#include "tools/replay/check_save.h"
#include "tools/replay/replay_file.h"

namespace {

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: velmora-replay FILE...\n"
               "       velmora-replay --table FILE...\n"
               "       velmora-replay --watch FILE\n"
               "       velmora-replay --check-save DIR [--allow-missing-records]\n"
               "       velmora-replay --board URL --stage N [--mode speedrun|practice] [--limit N]\n"
               "       velmora-replay -h | --help | -V | --version\n"
               "Checks that each replay does what its header says (exit 1 if one does not),\n"
               "plays one in the game's window, proves each best time of DIR/save.dat\n"
               "by its record in DIR/records (exit 1 on any mismatch, or on a stored time\n"
               "with no record unless --allow-missing-records), or prints the times of a\n"
               "stage on a velmora-board (speed-run mode unless told; the first 10 unless\n"
               "told; exit 1 when the board does not answer).\n");
}

// A wrong command line gets one line and a pointer to the usage.
int Usage(const char* what) {
  std::fprintf(stderr, "velmora-replay: %s (see 'velmora-replay --help')\n", what);
  return 2;
}

// The option getopt stopped at: a long one as given, a short one by its letter.
std::string BadOption(char** argv) {
  const char* given = argv[optind - 1];
  if (given[0] == '-' && given[1] == '-') return std::string("unknown option '") + given + "'";
  if (optopt == 0) return std::string("unknown option '") + given + "'";
  return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
}

// The window player is a separate program: it links the real platform, this one the headless one.
int Watch(const char* argv0, const char* file) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) self = argv0;
  const std::string player = (self.parent_path() / "velmora-replay-watch").string();
  char* args[] = {const_cast<char*>(player.c_str()), const_cast<char*>(file), nullptr};
  execv(player.c_str(), args);
  std::fprintf(stderr, "velmora-replay: cannot start %s: %s\n", player.c_str(), std::strerror(errno));
  return 1;
}

#if VELMORA_BOARD_LINK
// The board's list for a stage, one line a run: rank, name, time, live mark, date, id.
int PrintBoard(const std::string& url, const std::string& stageText, const std::string& mode, const std::string& limitText) {
  std::string base;
  std::string why = board::CheckBoardUrl(url, base);
  char* end = nullptr;
  const long stage = std::strtol(stageText.c_str(), &end, 10);
  if (why.empty() && (stageText.empty() || *end != '\0' || stage < 1 || stage > kStageCount))
    why = "--stage is a stage from 1 to " + std::to_string(kStageCount) + ", not \"" + board::OneLine(stageText, 16) + "\"";
  const long limit = std::strtol(limitText.c_str(), &end, 10);
  if (why.empty() && (limitText.empty() || *end != '\0' || limit < 1 || limit > 100))
    why = "--limit is from 1 to 100, not \"" + board::OneLine(limitText, 16) + "\"";
  if (why.empty() && mode != "speedrun" && mode != "practice")
    why = "--mode is speedrun or practice, not \"" + board::OneLine(mode, 16) + "\"";
  if (!why.empty()) {
    std::fprintf(stderr, "velmora-replay: %s\n", why.c_str());
    return 2;
  }
  board::Request request;
  request.url = board::StageRunsUrl(base, static_cast<int>(stage), mode == "speedrun", static_cast<int>(limit));
  const board::Response answer = board::Send(request);
  std::vector<board::Run> runs;
  if (answer.status != 200 || !board::ParseRuns(answer.body, runs)) {
    std::fprintf(stderr, "velmora-replay: the board %s gives no list: %s\n", base.c_str(),
                 answer.status == 200 ? "its answer is no list of runs" : board::Reason(answer).c_str());
    return 1;
  }
  std::printf("Stage %02ld, %s mode, on %s\n", stage, mode == "speedrun" ? "speed-run" : "practice", base.c_str());
  if (runs.empty()) std::printf("no time yet\n");
  else std::printf("%4s  %-24s %9s  %-4s  %-20s  %s\n", "rank", "name", "time (s)", "live", "date", "id");
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const board::Run& r = runs[i];
    std::printf("%4zu  %-24s %9s  %-4s  %-20s  %s\n", i + 1, board::OneLine(r.name, 24).c_str(),
                board::OneLine(r.time, 9).c_str(), r.live ? "live" : "", board::OneLine(r.date, 20).c_str(),
                board::OneLine(r.id, 24).c_str());
  }
  std::fflush(stdout);
  return 0;
}
#else
// Built without libcurl (the Node build, or a build with the board off): replays only.
int PrintBoard(const std::string&, const std::string&, const std::string&, const std::string&) {
  std::fprintf(stderr, "velmora-replay: this build has no link to a board\n");
  return 1;
}
#endif

std::string TwoDigits(int stage) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", stage);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  bool table = false;
  const char* watch = nullptr;
  const char* checkSave = nullptr;
  bool allowMissing = false;
  std::string boardUrl, boardStage, boardMode = "speedrun", boardLimit = "10";
  bool boardAsked = false;
  enum { kTable = 256, kWatch, kCheckSave, kAllowMissing, kHelp, kVersion, kBoard, kStage, kMode, kLimit };
  static const option kOptions[] = {{"table", no_argument, nullptr, kTable},
                                    {"watch", required_argument, nullptr, kWatch},
                                    {"check-save", required_argument, nullptr, kCheckSave},
                                    {"allow-missing-records", no_argument, nullptr, kAllowMissing},
                                    {"help", no_argument, nullptr, kHelp},
                                    {"version", no_argument, nullptr, kVersion},
                                    {"board", required_argument, nullptr, kBoard},
                                    {"stage", required_argument, nullptr, kStage},
                                    {"mode", required_argument, nullptr, kMode},
                                    {"limit", required_argument, nullptr, kLimit},
                                    {nullptr, 0, nullptr, 0}};
  opterr = 0;  // one line of our own
  for (int c; (c = getopt_long(argc, argv, "hV", kOptions, nullptr)) != -1;) {
    switch (c) {
      case kTable: table = true; break;
      case kWatch: watch = optarg; break;
      case kCheckSave: checkSave = optarg; break;
      case kAllowMissing: allowMissing = true; break;
      case kBoard: boardUrl = optarg; boardAsked = true; break;
      case kStage: boardStage = optarg; boardAsked = true; break;
      case kMode: boardMode = optarg; boardAsked = true; break;
      case kLimit: boardLimit = optarg; boardAsked = true; break;
      case 'h':
      case kHelp: PrintUsage(stdout); return 0;
      case 'V':
      case kVersion: std::printf("velmora-replay %s\n", VELMORA_VERSION); return 0;
      default:
        if (optopt == kWatch || optopt == kCheckSave) return Usage("an option needs its file or folder");
        if (optopt >= kBoard && optopt <= kLimit) return Usage("an option needs its value");
        return Usage(BadOption(argv).c_str());
    }
  }
  const std::vector<std::string> files(argv + optind, argv + argc);
  if (boardAsked) {
    if (table || watch != nullptr || checkSave != nullptr || allowMissing || !files.empty())
      return Usage("--board takes --stage (and --mode, --limit) and no other option");
    if (boardUrl.empty() || boardStage.empty()) return Usage("--board and --stage go together");
    return PrintBoard(boardUrl, boardStage, boardMode, boardLimit);
  }
  if (watch != nullptr) {
    if (table || checkSave != nullptr || allowMissing || !files.empty())
      return Usage("--watch takes one file and no other option");
    return Watch(argv[0], watch);
  }
  if (checkSave != nullptr) {
    if (table || !files.empty()) return Usage("--check-save takes one folder and --allow-missing-records only");
    return vrp::CheckSave(checkSave, stdout,
                          allowMissing ? vrp::MissingRecord::Allowed : vrp::MissingRecord::Fails);
  }
  if (allowMissing) return Usage("--allow-missing-records goes with --check-save");
  if (files.empty()) return Usage("no replay file given");

  // Each replay file is read just before it runs: only one is held at once.
  if (table) {
    std::printf("| Stage | Mode | Outcome | Passes | Time (s) | Replay | Check |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
  }
  int failures = 0;
  auto state = std::make_unique<GameState>();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    vrp::Replay r;
    std::string error;
    if (!vrp::LoadReplayFile(path, r, error)) {
      ++failures;
      if (table) std::printf("| | | | | | %s | error: %s |\n", path.c_str(), error.c_str());
      else std::printf("%s: error: %s\n", path.c_str(), error.c_str());
      continue;
    }
    const vrp::RunSummary run = vrp::RunReplay(r, *state);
    const std::string verdict = vrp::Verdict(r, run);
    if (verdict != "OK") ++failures;
    if (table) {
      std::printf("| %s | %s | %s | %d | %s | %s | %s |\n", TwoDigits(r.stage).c_str(), vrp::ModeName(r.mode),
                  vrp::OutcomeName(run.outcome), run.frameCount, vrp::ShownTime(run.frameCount).c_str(),
                  path.c_str(), verdict.c_str());
    } else {
      std::printf("%s\n", vrp::ResultLine(path, r, run).c_str());
    }
  }
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}
