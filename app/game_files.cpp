#include "app/game_files.h"

#include <unistd.h>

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

namespace {

// A save waiting for another copy's lock is tried again this often.
constexpr int kRetryPasses = 30;
// How long a save in play waits for the lock before it waits in its files
// instead: less than a pass, so the game never stalls for another copy.
constexpr int kPlayWaitMs = 10;

long Self() { return static_cast<long>(::getpid()); }

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The pid of "<prefix>.<pid><suffix>", or -1 when `entry` is not so named.
long PidIn(const std::string& entry, const std::string& prefix, const std::string& suffix) {
  if (entry.size() <= prefix.size() + 1 + suffix.size() || !entry.starts_with(prefix + ".") || !entry.ends_with(suffix))
    return -1;
  const std::string digits = entry.substr(prefix.size() + 1, entry.size() - prefix.size() - 1 - suffix.size());
  if (digits.empty() || digits.size() > 9) return -1;
  long pid = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// "a/b/save.dat" -> "save.dat"
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOrDot(const std::string& path) {
  const std::string folder = FolderOf(path);
  return folder.empty() ? "." : folder;
}

// A table of waiting times is whole or not used: it is written atomically.
bool ReadWaitingTable(const std::string& path, BestTimeTable& times) {
  unsigned char bytes[kBestTimeFileBytes];
  std::size_t got = 0;
  std::string error;
  if (ReadFileStart(path.c_str(), bytes, sizeof bytes, got, error) != ReadResult::Read || got != sizeof bytes)
    return false;
  DecodeBestTimes(bytes, got, times);
  return true;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

GameFiles::GameFiles(std::string saveFile) : saveFile_(std::move(saveFile)) {
  const std::string folder = FolderOf(saveFile_);
  recordsFolder_ = folder.empty() ? "records" : folder == "/" ? "/records" : folder + "/records";
}

std::string GameFiles::RecordPath(int stage) const { return recordsFolder_ + "/" + vrp::RecordName(stage); }

std::string GameFiles::NewRecordPath(int stage, long pid) const {
  return RecordPath(stage) + "." + std::to_string(pid) + ".new";
}

std::string GameFiles::PendingPath(long pid) const { return saveFile_ + "." + std::to_string(pid) + ".pending"; }

bool GameFiles::Pending() const { return anyWaiting_; }

void GameFiles::ReadBestTimes(GameState& s) {
  storeBlocked_ = false;
  blockReported_ = false;
  RemoveStaleTempFiles(saveFile_.c_str());
  // Records are written as the file is, and a kill leaves the same litter.
  std::vector<std::string> records = {"last.vrp"};
  for (int stage = 1; stage <= kStageCount; ++stage) records.push_back(vrp::RecordName(stage));
  RemoveStaleTempFilesIn(recordsFolder_.c_str(), records);
  std::string error;
  if (ReadBestTimeFile(saveFile_.c_str(), s.saved.BestTime, error) == ReadResult::Failed) {
    std::fprintf(stderr, "velmora: %s; it is kept as it is and no best time will be saved\n", error.c_str());
    storeBlocked_ = true;
    return;
  }
  // Saves that copies killed in the middle of one left to finish.
  Kept finished;
  Commit(s, 0, finished, true);
}

// The folders a save writes in, each made once for it: the best-time file's,
// and the records folder when there is a record to write.
bool GameFiles::MakeFolders(bool withRecords) {
  if (foldersFailed_) return false;  // said once for this save
  std::string error;
  const std::string folder = FolderOf(saveFile_);
  if (!foldersMade_ && !folder.empty() && !MakePrivateFolders(folder.c_str(), error)) {
    std::fprintf(stderr, "velmora: could not save \"%s\": %s\n", saveFile_.c_str(), error.c_str());
    foldersFailed_ = true;
    return false;
  }
  foldersMade_ = true;
  if (withRecords && !recordsMade_) {
    if (!MakePrivateFolders(recordsFolder_.c_str(), error)) {
      std::fprintf(stderr, "velmora: could not save \"%s\": %s\n", saveFile_.c_str(), error.c_str());
      foldersFailed_ = true;
      return false;
    }
    recordsMade_ = true;
  }
  return true;
}

// A clear in the same pass as a key that left the stage (R, F2): the run
// ended before that pass, so the recorder kept it without the clear. The
// clear pass is played again after the kept run with its keys less those that
// left, and the run is the record when it clears in the stored time.
std::string GameFiles::ClearPassRecord(const GameState& s, const vrp::RunRecorder& recorder) {
  const vrp::RecordedRun run = recorder.Finished();
  if (!recorder.FinishedThisPass() || s.events.left == RunExit::None || run.header.stage != s.events.bestStage)
    return "";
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
    return "";
  replay.outcome = summary.outcome;
  replay.passes = summary.frameCount;
  replay.hash = summary.hash;
  char comment[96];
  std::snprintf(comment, sizeof comment, "Stage %02d, %s mode, recorded in play", replay.stage,
                replay.mode == vrp::Mode::SpeedRun ? "speed-run" : "practice");
  return vrp::FormatReplay(replay, {comment});
}

void GameFiles::AddWaiting(const GameState& s, vrp::RunRecorder& recorder) {
  const int stage = s.events.bestStage;
  Waiting w;
  w.time = s.saved.BestTime[stage];
  if (recorder.FinishedNewBest() && recorder.Finished().header.stage == stage) {
    w.record = std::string(recorder.FinishedText());
    if (w.record.empty())
      std::fprintf(stderr, "velmora: could not write \"%s\": the record does not fit its buffer\n",
                   RecordPath(stage).c_str());
  } else if (recorder.UnprovenNewBest()) {
    w.record = ClearPassRecord(s, recorder);
  }
  if (w.record.empty() && (recorder.FinishedNewBest() || recorder.UnprovenNewBest()))
    std::fprintf(stderr, "velmora: the new best time of stage %02d has no record\n", stage);
  waiting_[stage] = std::move(w);
  anyWaiting_ = true;
  WriteWaitingFiles();
}

// The waiting saves as files of this process, so that a kill from now on
// loses none: each record whole under its own name, then the table of times.
void GameFiles::WriteWaitingFiles() {
  bool records = false;
  for (const Waiting& w : waiting_) records = records || (!w.record.empty() && !w.recordOnDisk);
  if (!MakeFolders(records)) return;
  std::string error;
  const auto writeTable = [&](bool withNewRecords) {
    BestTimeTable times{};
    for (int stage = 1; stage < kBestTimeEntries; ++stage) {
      const Waiting& w = waiting_[stage];
      if (withNewRecords || w.record.empty() || w.recordOnDisk) times[stage] = w.time;
    }
    unsigned char bytes[kBestTimeFileBytes];
    EncodeBestTimes(times, bytes);
    SaveStep("waiting table");
    // Not said: the save that follows fails the same way and says why.
    return WriteFileAtomically(PendingPath(Self()).c_str(), bytes, sizeof bytes, error, LinkAtPath::Replace);
  };
  // A table already waiting never names a time beside a record of another:
  // the stage leaves the table before its record is replaced.
  bool replacing = false;
  for (int stage = 1; stage < kBestTimeEntries; ++stage)
    replacing = replacing || (!waiting_[stage].record.empty() && !waiting_[stage].recordOnDisk);
  if (tableOnDisk_ && replacing) writeTable(false);
  for (int stage = 1; stage < kBestTimeEntries; ++stage) {
    Waiting& w = waiting_[stage];
    if (w.record.empty() || w.recordOnDisk) continue;
    SaveStep("waiting record");
    const std::string path = NewRecordPath(stage, Self());
    w.recordOnDisk = WriteFileAtomically(path.c_str(), w.record.data(), w.record.size(), error, LinkAtPath::Replace);
    if (!w.recordOnDisk)
      std::fprintf(stderr, "velmora: %s; the new best time of stage %02d has no record\n", error.c_str(), stage);
  }
  tableOnDisk_ = writeTable(true) || tableOnDisk_;
}

bool GameFiles::Commit(GameState& s, int waitMs, Kept& kept, bool atStart) {
  const std::string saveName = BaseName(saveFile_);
  const std::string saveFolder = FolderOrDot(saveFile_);
  // Whose saves are to be finished: this game's, and those of processes that
  // no longer run (at start-up, files under this process's own id are a dead
  // forerunner's too).
  const auto finishable = [&](long pid) { return pid > 0 && (ProcessGone(pid) || (atStart && pid == Self())); };
  const auto deadTables = [&]() {
    std::vector<long> pids;
    for (const std::string& entry : FolderEntries(saveFolder.c_str())) {
      const long pid = PidIn(entry, saveName, ".pending");
      if (finishable(pid) && (pid != Self() || atStart)) pids.push_back(pid);
    }
    return pids;
  };
  // Records of dead processes whose table never got written, and the
  // temporary files of any of these writes.
  const auto litter = [&]() {
    std::vector<std::string> paths;
    const auto deadOrTemp = [&](const std::string& folder, const std::string& entry, const std::string& prefix,
                                const char* suffix) {
      long pid = PidIn(entry, prefix, suffix);
      if (pid < 0 && entry.ends_with(".tmp")) {
        const std::size_t dot = entry.rfind('.', entry.size() - 5);
        if (dot != std::string::npos) {
          const long writer = PidIn(entry, entry.substr(0, dot), ".tmp");
          if (PidIn(entry.substr(0, dot), prefix, suffix) > 0 && writer > 0 && finishable(writer))
            paths.push_back(folder + "/" + entry);
        }
        return;
      }
      if (pid > 0 && finishable(pid) && (pid != Self() || atStart) && std::string(suffix) == ".new" &&
          !Exists(PendingPath(pid)))
        paths.push_back(folder + "/" + entry);
    };
    for (const std::string& entry : FolderEntries(recordsFolder_.c_str()))
      for (int stage = 1; stage <= kStageCount; ++stage)
        deadOrTemp(recordsFolder_, entry, vrp::RecordName(stage), ".new");
    for (const std::string& entry : FolderEntries(saveFolder.c_str()))
      deadOrTemp(saveFolder, entry, saveName, ".pending");
    return paths;
  };

  if (atStart) foldersMade_ = recordsMade_ = foldersFailed_ = false;
  if (!anyWaiting_ && deadTables().empty() && litter().empty()) return true;
  if (storeBlocked_) return false;
  if (!MakeFolders(false)) return false;
  SaveStep("lock");
  const FileLock lock(saveFile_.c_str(), waitMs);
  if (lock.Busy()) {
    retryLater_ = true;
    if (anyWaiting_ && !busyReported_)
      std::fprintf(stderr, "velmora: %s; the new best time waits and is tried again\n", lock.Error().c_str());
    busyReported_ = true;
    return false;
  }
  busyReported_ = false;
  retryLater_ = false;  // a failure from here on waits for the next save or the end
  if (!lock.Error().empty() && !lockReported_) {
    std::fprintf(stderr, "velmora: %s; saving without it\n", lock.Error().c_str());
    lockReported_ = true;
  }

  std::string error;
  BestTimeTable stored;
  if (ReadBestTimeFile(saveFile_.c_str(), stored, error) == ReadResult::Failed) {
    std::fprintf(stderr, "velmora: %s; it is kept as it is and the new best time is not saved\n", error.c_str());
    // This game's times stay shown; the dead copies' files stay for a start that can read the file.
    for (Waiting& w : waiting_) w = Waiting{};
    anyWaiting_ = false;
    tableOnDisk_ = false;
    std::string ignored;
    RemoveFile(PendingPath(Self()).c_str(), ignored);
    return false;
  }

  // The best candidate of each stage: a time that beats or equals the stored
  // one (an equal one with its record finishes a save killed between its two
  // renames), the better time first, then one with a record.
  struct Candidate {
    double time = 0.0;
    long pid = 0;
    bool record = false;
  };
  std::array<Candidate, kBestTimeEntries> best{};
  const auto offer = [&](int stage, const Candidate& c) {
    if (!(c.time > 0.0) || BeatsBestTime(stored[stage], c.time)) return;
    Candidate& b = best[stage];
    if (b.pid == 0 || BeatsBestTime(c.time, b.time) || (SameBits(c.time, b.time) && c.record && !b.record)) b = c;
  };
  const std::vector<long> dead = deadTables();
  for (const long pid : dead) {
    BestTimeTable times;
    if (!ReadWaitingTable(PendingPath(pid), times)) continue;
    for (int stage = 1; stage < kBestTimeEntries; ++stage)
      offer(stage, {times[stage], pid, Exists(NewRecordPath(stage, pid))});
  }
  for (int stage = 1; stage < kBestTimeEntries; ++stage) {
    // A record that could not be written was said then; the time goes without it.
    const Waiting& w = waiting_[stage];
    offer(stage, {w.time, Self(), w.recordOnDisk});
  }

  BestTimeTable merged;
  bool changed = false;
  for (int stage = 0; stage < kBestTimeEntries; ++stage) {
    merged[stage] = stored[stage];
    const Candidate& b = best[stage];
    if (b.pid == 0 || !BeatsBestTime(b.time, stored[stage])) continue;
    merged[stage] = b.time;
    changed = true;
    // A new time without a record: the old record proves another time and goes.
    if (!b.record) {
      SaveStep("old record");
      if (!RemoveFile(RecordPath(stage).c_str(), error)) std::fprintf(stderr, "velmora: %s\n", error.c_str());
    }
  }
  if (changed) {
    unsigned char bytes[kBestTimeFileBytes];
    EncodeBestTimes(merged, bytes);
    SaveStep("save.dat");
    if (!WriteFileAtomically(saveFile_.c_str(), bytes, sizeof bytes, error)) {
      // Everything waits in its files for the next try.
      std::fprintf(stderr, "velmora: %s\n", error.c_str());
      return false;
    }
  }
  for (int stage = 1; stage < kBestTimeEntries; ++stage) {
    const Candidate& b = best[stage];
    if (b.pid == 0 || !b.record) continue;
    SaveStep("record");
    const std::string path = RecordPath(stage);
    if (!RenameFile(NewRecordPath(stage, b.pid).c_str(), path.c_str(), error)) {
      std::fprintf(stderr, "velmora: %s\n", error.c_str());
      continue;
    }
    kept.recordStages |= 1u << stage;
    kept.recordStage = stage;
    if (onBestKept_) onBestKept_(stage, b.time, path);
  }

  // What is done: the records that lost, then each table, then the litter.
  SaveStep("clean up");
  std::vector<long> done = dead;
  if (anyWaiting_) done.push_back(Self());
  for (const long pid : done) {
    for (int stage = 1; stage <= kStageCount; ++stage) RemoveFile(NewRecordPath(stage, pid).c_str(), error);
    RemoveFile(PendingPath(pid).c_str(), error);
  }
  for (const std::string& path : litter()) RemoveFile(path.c_str(), error);

  for (int stage = 1; stage < kBestTimeEntries; ++stage) {
    const Waiting& w = waiting_[stage];
    if (w.time > 0.0 && BeatsBestTime(merged[stage], w.time))
      std::fprintf(stderr,
                   "velmora: stage %02d: \"%s\" holds a better time (%.2f s) than this one (%.2f s), stored by "
                   "another copy of the game; it is kept\n",
                   stage, saveFile_.c_str(), merged[stage], w.time);
  }
  for (int stage = 0; stage < kBestTimeEntries; ++stage) s.saved.BestTime[stage] = merged[stage];
  for (Waiting& w : waiting_) w = Waiting{};
  anyWaiting_ = false;
  tableOnDisk_ = false;
  kept.bestTimes = kept.bestTimes || changed;
  return true;
}

GameFiles::Kept GameFiles::KeepPass(GameState& s, vrp::RunRecorder& recorder) {
  Kept kept;
  foldersMade_ = recordsMade_ = foldersFailed_ = false;  // made once for each save, not once for the game: a folder may go meanwhile
  if (s.events.bestStage != 0) {
    if (storeBlocked_) {
      if (!blockReported_)
        std::fprintf(stderr,
                     "velmora: new best times are kept only until the game ends: \"%s\" could not be read at "
                     "start-up and is left as it is\n",
                     saveFile_.c_str());
      blockReported_ = true;
      return kept;
    }
    AddWaiting(s, recorder);
    sinceTried_ = 0;
    Commit(s, kPlayWaitMs, kept, false);
  } else if (anyWaiting_ && retryLater_ && ++sinceTried_ >= kRetryPasses) {
    sinceTried_ = 0;
    Commit(s, kPlayWaitMs, kept, false);
  }
  return kept;
}

GameFiles::Kept GameFiles::Flush(GameState& s, int waitMs) {
  Kept kept;
  if (!anyWaiting_) return kept;
  foldersMade_ = recordsMade_ = foldersFailed_ = false;
  Commit(s, waitMs, kept, false);
  if (anyWaiting_ && Exists(PendingPath(Self())))
    std::fprintf(stderr, "velmora: the new best time waits in \"%s\"; the next start of the game stores it\n",
                 PendingPath(Self()).c_str());
  return kept;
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
