// What the game keeps between runs of the program: the best-time file and, in
// the folder "records" beside it, the run behind every stored best time
// (stageNN.vrp, either mode) and the last finished run (last.vrp). The pass
// touches no file; the loop hands each pass's events here. The records folder
// is the game's own: a link found there is replaced, never written through.
//
// A best time and its record are kept as one, whatever stops the game
// between their writes. A new best goes first to files of this process
// beside them: the record as "records/stageNN.vrp.PID.new", the time in
// "save.dat.PID.pending" (the 168-byte table of the times waiting). Then,
// under the lock on the folder, "save.dat" is read, merged and replaced, and
// each record renamed into place; the waiting files go last. Any copy that
// finds such files of a process that no longer runs finishes its save the
// same way (at start-up and with every save of its own), so a kill at any
// step leaves a stored time with the record that proves it. A save that
// finds the folder locked by another copy is not written past it: it stays
// waiting (in memory and in those files), is tried again a little later and
// when the game ends, and never holds up a pass.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/game_state.h"
#include "replay/recorder.h"

class GameFiles {
 public:
  // `saveFile` is the best-time file ("save.dat", or a path); "records" goes beside it.
  explicit GameFiles(std::string saveFile);

  const std::string& SaveFile() const { return saveFile_; }
  const std::string& RecordsFolder() const { return recordsFolder_; }

  // Start-up: finishes the saves of copies that died in the middle of one,
  // removes temporary files that interrupted writes left, and fills BestTime
  // from the file. A file that is there but cannot be read (or is no regular
  // file) is reported in one line and kept as it is: the game runs with the
  // times it could read and stores none over it.
  void ReadBestTimes(GameState& s);

  // What one call stored: the best-time file, records of best times (a bit
  // per stage; `recordStage` the last of them), last.vrp.
  struct Kept {
    bool bestTimes = false;
    std::uint32_t recordStages = 0;
    int recordStage = 0;
    bool lastRun = false;
    bool Recorded(int stage) const { return (recordStages >> stage & 1u) != 0; }
  };

  // After every recorded pass. A best time the pass stored is saved with the
  // run that set it as its record (see above); a save waiting for another
  // copy's lock is tried again every half second, one that failed otherwise
  // (a full disk) with the next save or at the end. Failures are reported in
  // one line each; the game plays on.
  //
  // Other copies of the game may have saved since this one read the file: it
  // is read again under the lock and each stage keeps the better of its
  // stored time and this game's, so no copy undoes another. This game's
  // BestTime takes in the times kept from the file, and a new best time that
  // the file already beats writes no record (the copy that stored it wrote
  // its own). Allocates: it runs outside the pass.
  Kept KeepPass(GameState& s, vrp::RunRecorder& recorder);

  // The last finished run as records/last.vrp: when the game closes (the page,
  // which has no close, after every run).
  Kept KeepLastRun(vrp::RunRecorder& recorder);

  // When the game ends: a save still waiting gets up to `waitMs` for the lock;
  // past that it stays in its files for the next start, said in one line.
  Kept Flush(GameState& s, int waitMs = 5000);

  // Whether a save is waiting for the lock.
  bool Pending() const;

  // Called once a new best time and the record that proves it are both
  // stored: the stage, the time and the record's path.
  using BestKept = std::function<void(int stage, double time, const std::string& recordPath)>;
  void OnBestKept(BestKept hook) { onBestKept_ = std::move(hook); }

 private:
  struct Waiting {
    double time = 0.0;      // 0: nothing waits for this stage
    std::string record;     // the record's text; empty: the time has none
    bool recordOnDisk = false;
  };
  void AddWaiting(const GameState& s, vrp::RunRecorder& recorder);
  void WriteWaitingFiles();
  bool Commit(GameState& s, int waitMs, Kept& kept, bool atStart);
  std::string RecordPath(int stage) const;
  std::string NewRecordPath(int stage, long pid) const;
  std::string PendingPath(long pid) const;
  std::string ClearPassRecord(const GameState& s, const vrp::RunRecorder& recorder);
  bool WriteRecord(vrp::RunRecorder& recorder, const char* name);
  bool MakeFolders(bool withRecords);

  std::string saveFile_;
  std::string recordsFolder_;
  std::array<Waiting, 21> waiting_{};
  bool anyWaiting_ = false;
  bool tableOnDisk_ = false;
  bool foldersMade_ = false;
  bool recordsMade_ = false;
  bool foldersFailed_ = false;
  int sinceTried_ = 0;
  bool retryLater_ = false;  // the lock was busy: tried again after kRetryPasses
  bool storeBlocked_ = false;  // the file could not be read: replacing it would lose times
  bool blockReported_ = false;
  bool lockReported_ = false;
  bool busyReported_ = false;
  BestKept onBestKept_;
};
