#include "tools/replay/check_save.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "tools/replay/replay_file.h"
#include "tools/replay/replay_run.h"

namespace vrp {
namespace {

constexpr int kEntries = kStageCount + 1;

// The best-time file: 21 little-endian doubles. A short file gives what it
// holds whole; a value that is no finite number counts as no time, as in the game.
bool ReadBestTimes(const std::string& path, double (&times)[kEntries], std::string& error) {
  for (double& t : times) t = 0.0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  unsigned char bytes[kEntries * 8];
  const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  for (std::size_t i = 0; i < got / 8; ++i) {
    std::uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= static_cast<std::uint64_t>(bytes[8 * i + b]) << (8 * b);
    const double value = std::bit_cast<double>(bits);
    times[i] = std::isfinite(value) && value > 0.0 ? value : 0.0;
  }
  return true;
}

std::string Shown(double seconds) {
  if (seconds <= 0.0) return "-.-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

struct Record {
  bool present = false;
  bool readable = false;
  Replay replay;
  std::string error;
};

}  // namespace

int CheckSave(const std::string& dir, std::FILE* out) {
  // Everything is read before the replays run in their scratch directory.
  std::error_code fsError;
  const std::filesystem::path folder = std::filesystem::absolute(dir, fsError);
  const std::string savePath = (folder / "save.dat").string();
  double best[kEntries];
  std::string error;
  if (!ReadBestTimes(savePath, best, error)) {
    std::fprintf(stderr, "velmora-replay: %s: %s\n", savePath.c_str(), error.c_str());
    return 1;
  }
  std::vector<Record> records(kEntries);
  for (int stage = 1; stage <= kStageCount; ++stage) {
    char name[16];
    std::snprintf(name, sizeof name, "stage%02d.vrp", stage);
    const std::filesystem::path path = folder / "records" / name;
    Record& r = records[stage];
    r.present = std::filesystem::exists(path, fsError);
    if (r.present) r.readable = LoadReplayFile(path.string(), r.replay, r.error);
  }

  ScratchDirectory scratch;
  if (!scratch.ok()) return 1;
  auto state = std::make_unique<GameState>();
  int mismatches = 0;
  for (int stage = 1; stage <= kStageCount; ++stage) {
    const Record& r = records[stage];
    std::string recordTime = "-.-";
    std::string verdict;
    if (!r.present) {
      verdict = "no record";
    } else if (!r.readable) {
      verdict = "MISMATCH unreadable record: " + r.error;
    } else {
      const Replay& replay = r.replay;
      recordTime = Shown(replay.passes / static_cast<double>(kPassesPerSecond));
      scratch.ForgetBestTimes();
      if (replay.stage != stage) {
        verdict = "MISMATCH the record is of stage " + std::to_string(replay.stage);
      } else if (replay.mode != Mode::SpeedRun) {
        verdict = "MISMATCH the record is not a speed run";
      } else if (replay.outcome != Outcome::Cleared) {
        verdict = std::string("MISMATCH the record does not clear (outcome ") + OutcomeName(replay.outcome) + ")";
      } else if (const std::string check = Verdict(replay, RunReplay(replay, *state)); check != "OK") {
        verdict = "MISMATCH replay " + check.substr(std::strlen("MISMATCH "));
      } else if (replay.passes / static_cast<double>(kPassesPerSecond) != best[stage]) {
        char text[96];
        std::snprintf(text, sizeof text, "MISMATCH time differs: best %.4f s, record %.4f s (%d passes)", best[stage],
                      replay.passes / static_cast<double>(kPassesPerSecond), replay.passes);
        verdict = text;
      } else {
        verdict = "proven";
      }
    }
    if (verdict.rfind("MISMATCH", 0) == 0) ++mismatches;
    std::fprintf(out, "stage %02d best %s record %s %s\n", stage, Shown(best[stage]).c_str(), recordTime.c_str(),
                 verdict.c_str());
  }
  std::fflush(out);
  return mismatches == 0 ? 0 : 1;
}

}  // namespace vrp
