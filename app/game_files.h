// What the game keeps between runs of the program: the best-time file and, in
// the folder "records" beside it, the run behind every stored best time
// (stageNN.vrp, either mode) and the last finished run (last.vrp). The pass
// touches no file; the loop hands each pass's events here. The records folder
// is the game's own: a link found there is replaced, never written through.
#pragma once

#include <string>

#include "core/game_state.h"
#include "replay/recorder.h"

class GameFiles {
 public:
  // `saveFile` is the best-time file ("save.dat", or a path); "records" goes beside it.
  explicit GameFiles(std::string saveFile);

  const std::string& SaveFile() const { return saveFile_; }
  const std::string& RecordsFolder() const { return recordsFolder_; }

  // Start-up: fills BestTime from the file and removes temporary files that
  // interrupted saves left beside it and in the records folder. A file that is there but cannot be
  // read (or is no regular file) is reported in one line and kept as it is:
  // the game runs with the times it could read and stores none over it.
  void ReadBestTimes(GameState& s);

  // What one call wrote: the best-time file, a record of a best time (its stage), last.vrp.
  struct Kept {
    bool bestTimes = false;
    int recordStage = 0;
    bool lastRun = false;
  };

  // After every recorded pass. A best time the pass stored goes into the
  // file; only once it is there is the run that set it written as its
  // record. A time that cannot be stored writes no record and leaves the old
  // one as it is. Failures are reported in one line each; the game plays on.
  //
  // Other copies of the game may have saved since this one read the file: it
  // is read again under a lock and each stage keeps the better of its stored
  // time and this game's, so no copy undoes another. This game's BestTime
  // takes in the times kept from the file, and a new best time that the file
  // already beats writes no record (the copy that stored it wrote its own).
  // Allocates: it runs outside the pass.
  Kept KeepPass(GameState& s, vrp::RunRecorder& recorder);

  // The last finished run as records/last.vrp: when the game closes (the page,
  // which has no close, after every run).
  Kept KeepLastRun(vrp::RunRecorder& recorder);

 private:
  bool MergeBestTimes(GameState& s, bool& written);
  bool WriteRecord(vrp::RunRecorder& recorder, const char* name);
  bool WriteClearPassRecord(const GameState& s, const vrp::RunRecorder& recorder);

  std::string saveFile_;
  std::string recordsFolder_;
  bool storeBlocked_ = false;  // the file could not be read: replacing it would lose times
  bool blockReported_ = false;
  bool lockReported_ = false;
};
