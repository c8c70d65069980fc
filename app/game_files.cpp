#include "app/game_files.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "app/pass.h"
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
  std::string error;
  if (ReadBestTimeFile(saveFile_.c_str(), s.saved.BestTime, error) == ReadResult::Failed) {
    std::fprintf(stderr, "velmora: %s; it is kept as it is and no best time will be saved\n", error.c_str());
    storeBlocked_ = true;
  }
}

GameFiles::Kept GameFiles::KeepPass(const GameState& s, vrp::RunRecorder& recorder) {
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
  std::string error;
  if (!WriteBestTimeFile(saveFile_.c_str(), s.saved.BestTime, error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return kept;
  }
  kept.bestTimes = true;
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
  replay.inputs.clear();
  const auto keysOf = [](std::uint32_t mask) {
    vrp::KeySet keys;
    for (int i = 0; i < vrp::kNamedKeyCount; ++i)
      if ((mask >> i) & 1u) keys.Insert(vrp::NamedKeyCode(i));
    return keys;
  };
  for (std::size_t i = 0; i < run.count; ++i)
    replay.inputs.push_back({static_cast<int>(run.runs[i].passes), keysOf(run.runs[i].keys)});
  std::uint32_t clearPass = recorder.PassKeys();
  for (int code : kRetryKeys) clearPass &= ~(1u << vrp::KeyIndex(code));
  for (int code : kTitleKeys) clearPass &= ~(1u << vrp::KeyIndex(code));
  replay.inputs.push_back({1, keysOf(clearPass)});

  auto played = std::make_unique<GameState>();
  const vrp::RunSummary summary = vrp::RunReplay(replay, *played, RunPassWithKeys);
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
      !WriteFileAtomically(path.c_str(), text.data(), text.size(), error)) {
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
      !WriteFileAtomically(path.c_str(), text.data(), text.size(), error)) {
    std::fprintf(stderr, "velmora: %s\n", error.c_str());
    return false;
  }
  return true;
}
