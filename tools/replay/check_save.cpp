#include "tools/replay/check_save.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "files/best_time_file.h"
#include "files/files.h"
#include "replay/replay_run.h"
#include "tools/replay/replay_file.h"

namespace vrp {
namespace {

constexpr int kEntries = kStageCount + 1;

std::string Shown(double seconds) {
  if (seconds <= 0.0) return "-.-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

int CheckSave(const std::string& dir, std::FILE* out, MissingRecord missing) {
  std::error_code fsError;
  const std::filesystem::path folder = dir;
  if (!std::filesystem::is_directory(folder, fsError)) {
    std::fprintf(stderr, "velmora-replay: %s: not a folder\n", dir.c_str());
    return 1;
  }
  // No file yet is no stored time: the game has kept none.
  const std::string savePath = (folder / kBestTimeFile).string();
  double best[kEntries];
  std::string error;
  if (ReadBestTimeFile(savePath.c_str(), best, error) == ReadResult::Failed) {
    std::fprintf(stderr, "velmora-replay: %s\n", error.c_str());
    return 1;
  }
  auto state = std::make_unique<GameState>();
  int mismatches = 0;
  int unproven = 0;
  for (int stage = 1; stage <= kStageCount; ++stage) {
    // Each record is read just before it runs: only one is held at once.
    const std::filesystem::path path = folder / "records" / RecordName(stage);
    std::string recordTime = "-.-";
    std::string verdict;
    Replay replay;
    if (!std::filesystem::exists(path, fsError) && !std::filesystem::is_symlink(path, fsError)) {
      verdict = "no record";
      // A stored time no record proves is a fault, unless the caller takes it as today's lenient answer.
      if (best[stage] > 0.0 && missing == MissingRecord::Fails) ++unproven;
    } else if (!LoadReplayFile(path.string(), replay, error)) {
      verdict = "MISMATCH unreadable record: " + error;
    } else {
      recordTime = Shown(replay.passes / static_cast<double>(kPassesPerSecond));
      if (const std::string why = CheckRecord(replay, stage, *state); !why.empty()) {
        verdict = why.starts_with("MISMATCH ") ? "MISMATCH replay " + why.substr(std::strlen("MISMATCH "))
                                               : "MISMATCH " + why;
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
  // Saves another copy could not store yet (it found the folder locked and
  // was killed or is still waiting): the next start of the game stores them.
  int pending = 0;
  for (const std::string& name : FolderEntries(dir.c_str()))
    if (name.starts_with(std::string(kBestTimeFile) + ".") && name.ends_with(".pending")) ++pending;
  if (pending > 0)
    std::fprintf(out, "%d save%s waiting to be stored (%s.PID.pending): the next start of the game stores %s\n", pending,
                 pending == 1 ? "" : "s", kBestTimeFile, pending == 1 ? "it" : "them");
  std::fflush(out);
  return mismatches == 0 && unproven == 0 ? 0 : 1;
}

}  // namespace vrp
