// The ghost beside the player: the record of the stage being played
// (records/stageNN.vrp, or one record named on the command line) raced pass
// for pass. The loop hands it every pass's events after the pass; the pass
// only draws it. Nothing of the player's run passes through here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/game_state.h"
#include "replay/ghost.h"

class SettingsKeeper;

// Whether the ghost shows at start: the settings file's choice. Older games
// kept it in `oldFile` ("settings" beside the best times, a line "ghost on"
// or "ghost off"): while the settings file has no ghost line, that choice is
// taken over into it, once. Off when neither says.
bool StartingGhostChoice(SettingsKeeper& settings, const std::string& oldFile);

// The window's title with the ghost's note, if any: "Velmora - Ghost: off".
std::string WindowTitle(const char* note);

class GhostRace {
 public:
  // `recordsFolder`: where the stages' records are ("" for none).
  explicit GhostRace(std::string recordsFolder);

  // Shown or hidden. Hidden takes the ghost off at once; shown, it starts
  // with the next run of a stage.
  void SetShown(bool shown);
  bool Shown() const { return shown_; }

  // Races the record at `path` on its own stage instead of the stages'
  // records, checked whole now. False, after one line on stderr, when it
  // cannot be read or does not check; then no ghost is raced at all.
  bool UseRecord(const std::string& path);

  // After every pass of the player: G shows or hides the ghost; a run entered
  // (re)starts it, waiting at its first move; once the player's timer runs,
  // a run under way steps it; leaving the stage stops it. A stage's record
  // is read at its run's entry and checked a slice after each pass: the
  // ghost shows once it is proven.
  // Returns true when G changed what is shown (the caller keeps the choice).
  bool AfterPass(const GameState& s);

  // What G did, in a few words for beside the picture ("Ghost: off",
  // "Ghost: on — best 29.1", "Ghost: no record for stage 05"), for about a
  // second after the press; "" otherwise. NoteChanged: the last AfterPass
  // set or cleared it.
  const char* Note() const { return note_; }
  bool NoteChanged() const { return noteChanged_; }

  // A new record of `stage` was written: it is read again at its next run.
  void RecordWritten(int stage);

  // With a board: G cycles no ghost, the ghost of the player's own best, the
  // ghost of the board's best run of the stage and mode (the file
  // `boardRunFile` names, which the board link fills), no ghost. The board's
  // run is checked as any record is before it shows.
  void UseBoardRuns(std::function<std::string(int stage, bool speedRun)> boardRunFile);
  bool ShowsBoard() const { return shown_ && boardShown_; }
  // The board's best of `stage` came into its file: read again at its next run.
  void BoardRunFetched(int stage) {
    if (readBoard_) RecordWritten(stage);
  }

  // What the next pass draws beside the player, or nullptr.
  const GameState* Drawn() const;

  // For tests: the ghost itself.
  const vrp::Ghost& Ghost() const { return *ghost_; }

 private:
  void Prepare(int stage, bool speedRun);
  void CycleOnG();
  void SayWhatGDid(const GameState& s);
  // A slice of the record's check; once proven, in the stage's run under
  // way when `racing`, the ghost joins in on the player's clock.
  void CheckSlice(const GameState& s, bool racing);
  void SayRefusal();

  std::string recordsFolder_;
  std::unique_ptr<vrp::Ghost> ghost_;
  std::string checkName_;  // the record being checked, for its refusal
  bool shown_ = false;
  bool fixed_ = false;  // a record given on the command line: no stage record is read
  int readStage_ = 0;   // the stage whose record was last read (0: none)
  bool readFault_ = false;  // that record was there but unreadable or did not check
  bool readBoard_ = false;  // that record was the board's best (of the mode readSpeedRun_)
  bool readSpeedRun_ = false;
  std::function<std::string(int, bool)> boardRunFile_;  // empty without a board
  bool boardShown_ = false;  // the ghost shown is the board's best
  char note_[96] = {};
  int noteLeft_ = 0;  // passes the note still shows
  bool noteChanged_ = false;
};
