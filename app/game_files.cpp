#include "app/game_files.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "files/best_time_file.h"
#include "files/files.h"
#include "replay/replay_run.h"
#include "run/run_rules.h"

static_assert(kBestTimeEntries == kBestTimeCount);

GameFiles::GameFiles(std::string saveFile) : saveFile_(std::move(saveFile)) {
  const std::string folder = FolderOf(saveFile_);
  recordsFolder_ = folder.empty() ? "records" : folder == "/" ? "/records" : folder + "/records";
}

void GameFiles::ReadBestTimes(GameState& s) {
  storeBlocked_ = false;
  blockReported_ = false;
  RemoveStaleTempFiles(saveFile_.c_str());
  // Records are written as the file is, and a kill leaves the same litter.
  std::vector<std::string> records = {"last.vrp"};
  for (int stage = 1; stage <= kStageCount; ++stage) {
    char name[16];
    std::snprintf(name, sizeof name, "stage%02d.vrp", stage);
    records.push_back(name);
  }
  RemoveStaleTempFilesIn(recordsFolder_.c_str(), records);
  std::string error;
  if (ReadBestTimeFile(saveFile_.c_str(), s.saved.BestTime, error) == ReadResult::Failed) {
    std::fprintf(stderr, "velmora: %s; it is kept as it is and no best time will be saved\n", error.c_str());
    storeBlocked_ = true;
  }
}

// Reads the file again and writes, stage by stage, the better of its times and
// this game's; BestTime then holds what the file holds. False when
// the file could not be read or written: it stays as it is.
bool GameFiles::MergeBestTimes(GameState& s, bool& written) {
  written = false;
  std::string error;
  BestTimeTable stored;
  if (ReadBestTimeFile(saveFile_.c_str(), stored, error) == ReadResult::Failed) {
    std::fprintf(stderr, "velmora: %s; it is kept as it is and the new best time is not saved\n", error.c_str());
    return false;
  }
  BestTimeTable merged;
  bool changed = false;
  for (int i = 0; i < kBestTimeEntries; ++i) {
    merged[i] = BeatsBestTime(s.saved.BestTime[i], stored[i]) ? s.saved.BestTime[i] : stored[i];
    changed = changed || std::bit_cast<std::uint64_t>(merged[i]) != std::bit_cast<std::uint64_t>(stored[i]);
  }
  if (changed && !WriteBestTimeFile(saveFile_.c_str(), merged, error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return false;
  }
  written = changed;
  for (int i = 0; i < kBestTimeEntries; ++i) s.saved.BestTime[i] = merged[i];
  return true;
}

GameFiles::Kept GameFiles::KeepPass(GameState& s, vrp::RunRecorder& recorder) {
  Kept kept;
  if (s.events.bestStage == 0) return kept;
  if (storeBlocked_) {
    if (!blockReported_)
      std::fprintf(stderr,
                   "velmora: new best times are kept only until the game ends: \"%s\" could not be read at "
                   "start-up and is left as it is\n",
                   saveFile_.c_str());
    blockReported_ = true;
    return kept;
  }
  // The folders first, so that a fresh install's first save is locked too;
  // making them can fail only as the save then does, which says why.
  std::string ignored;
  const std::string folder = FolderOf(saveFile_);
  if (!folder.empty()) MakePrivateFolders(folder.c_str(), ignored);
  // Held until the record is written too, so that the record beside the file
  // is always that of the time the file holds.
  const FileLock lock(saveFile_.c_str());
  if (!lock.Error().empty() && !lockReported_) {
    std::fprintf(stderr, "velmora: %s; saving without it\n", lock.Error().c_str());
    lockReported_ = true;
  }
  const int stage = s.events.bestStage;
  const double time = s.saved.BestTime[stage];
  if (!MergeBestTimes(s, kept.bestTimes)) return kept;
  if (s.saved.BestTime[stage] != time) {
    std::fprintf(stderr,
                 "velmora: stage %02d: \"%s\" holds a better time (%.2f s) than this one (%.2f s), stored by "
                 "another copy of the game; it is kept\n",
                 stage, saveFile_.c_str(), s.saved.BestTime[stage], time);
    return kept;
  }
  if (recorder.FinishedNewBest()) {
    char name[16];
    std::snprintf(name, sizeof name, "stage%02d.vrp", recorder.Finished().header.stage);
    if (WriteRecord(recorder, name)) kept.recordStage = recorder.Finished().header.stage;
  } else if (recorder.UnprovenNewBest()) {
    if (WriteClearPassRecord(s, recorder)) kept.recordStage = s.events.bestStage;
  }
  return kept;
}

// A clear in the same pass as a key that left the stage (R, F2): the run
// ended before that pass, so the recorder kept it without the clear. The
// clear pass is played again after the kept run with its keys less those that
// left, and the run is the record when it clears in the stored time.
bool GameFiles::WriteClearPassRecord(const GameState& s, const vrp::RunRecorder& recorder) {
  const vrp::RecordedRun run = recorder.Finished();
  const auto noRecord = [&]() {
    std::fprintf(stderr, "velmora: the new best time of stage %02d has no record; the old one is kept\n",
                 s.events.bestStage);
    return false;
  };
  if (!recorder.FinishedThisPass() || s.events.left == RunExit::None || run.header.stage != s.events.bestStage)
    return noRecord();
  vrp::Replay replay = run.header;
  replay.inputs.assign(run.runs, run.runs + run.count);
  KeySet clearPass = recorder.PassKeys();
  for (Key key : kRetryKeys) clearPass.Remove(key);
  for (Key key : kTitleKeys) clearPass.Remove(key);
  replay.inputs.push_back({1, clearPass});

  auto played = std::make_unique<GameState>();
  const vrp::RunSummary summary = vrp::RunReplay(replay, *played);
  if (summary.outcome != vrp::Outcome::Cleared ||
      summary.frameCount / static_cast<double>(kPassesPerSecond) != s.saved.BestTime[s.events.bestStage])
    return noRecord();
  replay.outcome = summary.outcome;
  replay.passes = summary.frameCount;
  replay.hash = summary.hash;
  char comment[96];
  std::snprintf(comment, sizeof comment, "Stage %02d, %s mode, recorded in play", replay.stage,
                replay.mode == vrp::Mode::SpeedRun ? "speed-run" : "practice");
  const std::string text = vrp::FormatReplay(replay, {comment});
  char name[16];
  std::snprintf(name, sizeof name, "stage%02d.vrp", replay.stage);
  const std::string path = recordsFolder_ + "/" + name;
  std::string error;
  if (!MakePrivateFolders(recordsFolder_.c_str(), error) ||
      !WriteFileAtomically(path.c_str(), text.data(), text.size(), error, LinkAtPath::Replace)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return false;
  }
  return true;
}

GameFiles::Kept GameFiles::KeepLastRun(vrp::RunRecorder& recorder) {
  Kept kept;
  if (recorder.HasFinished()) kept.lastRun = WriteRecord(recorder, "last.vrp");
  return kept;
}

bool GameFiles::WriteRecord(vrp::RunRecorder& recorder, const char* name) {
  const std::string path = recordsFolder_ + "/" + name;
  const std::string_view text = recorder.FinishedText();
  std::string error;
  if (text.empty()) {
    std::fprintf(stderr, "velmora: could not write \"%s\": the record does not fit its buffer\n", path.c_str());
    return false;
  }
  // The folder and its parents are made with the first record, whatever it is.
  if (!MakePrivateFolders(recordsFolder_.c_str(), error) ||
      !WriteFileAtomically(path.c_str(), text.data(), text.size(), error, LinkAtPath::Replace)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return false;
  }
  return true;
}
