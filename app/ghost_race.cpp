#include "app/ghost_race.h"

#include <cstdio>
#include <string_view>
#include <utility>

#include "app/settings.h"
#include "files/files.h"
#include "replay/replay_run.h"

namespace {

// The passes of a record's check run after each pass of the player: about
// a millisecond's worth, so a long record never holds up the game.
constexpr long long kCheckSlice = 2048;

// About a second of passes: long enough to read a few words.
constexpr int kNotePasses = kPassesPerSecond;

enum class Got { Replay, Missing, Fault };

Got ReadRecord(const std::string& path, vrp::Replay& replay, std::string& error) {
  // Parsed as it is read: the text is never held whole.
  vrp::ReplayParser parser;
  std::size_t size = 0;
  bool first = true;
  const auto feed = [&](std::string_view piece) {
    if (first) parser.ExpectBytes(static_cast<long long>(size));
    first = false;
    return parser.Feed(piece);
  };
  switch (ReadFileInPieces(path.c_str(), vrp::kMaxReplayFileBytes, size, feed, error)) {
    case ReadResult::Missing: return Got::Missing;
    case ReadResult::Failed: return Got::Fault;
    case ReadResult::Read: break;
  }
  vrp::ParseResult parsed = parser.Finish();
  if (!parsed.ok) {
    error = path + ": " + parsed.error;
    return Got::Fault;
  }
  replay = std::move(parsed.replay);
  return Got::Replay;
}

}  // namespace

bool StartingGhostChoice(SettingsKeeper& settings, const std::string& oldFile) {
  if (settings.settings().ghostSet) return settings.settings().ghost;
  std::string text;
  std::string error;
  if (ReadWholeFile(oldFile.c_str(), text, 4096, error) != ReadResult::Read) return false;
  bool found = false;
  bool shown = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    if (line == "ghost on" || line == "ghost off") {
      found = true;
      shown = line == "ghost on";
    }
    at = end + 1;
  }
  if (found) settings.SetGhost(shown);
  return shown;
}

std::string WindowTitle(const char* note) {
  return note[0] == '\0' ? std::string("Velmora") : std::string("Velmora - ") + note;
}

GhostRace::GhostRace(std::string recordsFolder)
    : recordsFolder_(std::move(recordsFolder)), ghost_(std::make_unique<vrp::Ghost>()) {}

void GhostRace::SetShown(bool shown) {
  shown_ = shown;
  if (!shown) ghost_->Stop();
}

void GhostRace::SayRefusal() {
  std::fprintf(stderr, "velmora: %s: no ghost: %s\n", checkName_.c_str(), ghost_->Refusal().c_str());
  readFault_ = true;
}

void GhostRace::CheckSlice(const GameState& s, bool racing) {
  if (!ghost_->Checking()) return;
  ghost_->Work(kCheckSlice);
  if (ghost_->Checking()) return;
  if (!ghost_->Loaded()) {
    SayRefusal();
    return;
  }
  // Proven while the player's run of its stage is under way: it joins in on the player's clock.
  const bool underWay = s.events.entered != RunEntry::None || s.events.left == RunExit::None;
  if (racing && s.menu.stageNumber == ghost_->Stage() && underWay) {
    ghost_->Restart();
    if (s.run.timerStarted == 1) {
      ghost_->StartClock();
      ghost_->CatchUp(s.run.frameCount);
    }
  }
}

bool GhostRace::UseRecord(const std::string& path) {
  fixed_ = true;
  ghost_->Unload();
  vrp::Replay replay;
  std::string error;
  switch (ReadRecord(path, replay, error)) {
    case Got::Missing:
      std::fprintf(stderr, "velmora: %s: no ghost: no such file\n", path.c_str());
      return false;
    case Got::Fault:
      std::fprintf(stderr, "velmora: no ghost: %s\n", error.c_str());
      return false;
    case Got::Replay: break;
  }
  // Named on the command line: checked whole before the game starts.
  checkName_ = path;
  if (vrp::LoadGhost(*ghost_, replay, replay.stage).empty()) return true;
  SayRefusal();
  return false;
}

void GhostRace::Prepare(int stage, bool speedRun) {
  const bool board = boardShown_;
  if (fixed_ || (readStage_ == stage && readBoard_ == board && (!board || readSpeedRun_ == speedRun))) return;
  readStage_ = stage;
  readBoard_ = board;
  readSpeedRun_ = speedRun;
  readFault_ = false;
  ghost_->Unload();
  if (!board && recordsFolder_.empty()) return;
  const std::string path = board ? boardRunFile_(stage, speedRun) : recordsFolder_ + "/" + vrp::RecordName(stage);
  vrp::Replay replay;
  std::string error;
  switch (ReadRecord(path, replay, error)) {
    case Got::Missing: return;  // no best run of this stage yet (or not fetched yet)
    case Got::Fault:
      std::fprintf(stderr, "velmora: no ghost: %s\n", error.c_str());
      readFault_ = true;
      return;
    case Got::Replay:
      // Checked in slices after the passes to come; it shows once proven.
      checkName_ = path;
      ghost_->Check(replay, stage);
      if (!ghost_->Checking() && !ghost_->Loaded()) SayRefusal();
      return;
  }
}

void GhostRace::SayWhatGDid(const GameState& s) {
  noteLeft_ = kNotePasses;
  noteChanged_ = true;
  if (!shown_) {
    std::snprintf(note_, sizeof note_, "Ghost: off");
    return;
  }
  // On the title, the stage the menu has chosen.
  const int stage = s.menu.stageNumber != 0 ? s.menu.stageNumber : s.menu.menuStage;
  Prepare(stage, s.menu.speedRunMode != 0);
  CheckSlice(s, false);  // a record of usual length is proven at once
  const int raced = fixed_ && ghost_->Loaded() ? ghost_->Stage() : stage;
  if (boardShown_) {
    if (ghost_->Loaded() && ghost_->Stage() == raced)
      std::snprintf(note_, sizeof note_, "Ghost: the board's best — %.1f",
                    ghost_->RecordPasses() / static_cast<double>(kPassesPerSecond));
    else if (ghost_->Checking())
      std::snprintf(note_, sizeof note_, "Ghost: the board's best — checking its run for stage %02d", raced);
    else if (readFault_)
      std::snprintf(note_, sizeof note_, "Ghost: the board's best for stage %02d does not check", raced);
    else
      std::snprintf(note_, sizeof note_, "Ghost: the board's best for stage %02d is not here yet", raced);
    return;
  }
  if (ghost_->Loaded() && ghost_->Stage() == raced) {
    // The time as the game shows a best time.
    const double best = ghost_->RecordPasses() / static_cast<double>(kPassesPerSecond);
    if (raced == stage) std::snprintf(note_, sizeof note_, "Ghost: on — best %.1f", best);
    else std::snprintf(note_, sizeof note_, "Ghost: on — best %.1f (stage %02d only)", best, raced);
  } else if (fixed_) {
    std::snprintf(note_, sizeof note_, "Ghost: on — the record given could not be used");
  } else if (ghost_->Checking()) {
    std::snprintf(note_, sizeof note_, "Ghost: on — checking the record for stage %02d", raced);
  } else if (readFault_) {
    std::snprintf(note_, sizeof note_, "Ghost: on — the record for stage %02d does not check", raced);
  } else {
    std::snprintf(note_, sizeof note_, "Ghost: no record for stage %02d", raced);
  }
}

bool GhostRace::AfterPass(const GameState& s) {
  noteChanged_ = false;
  if (noteLeft_ > 0 && --noteLeft_ == 0) {
    note_[0] = '\0';
    noteChanged_ = true;
  }
  bool toggled = false;
  if (PressedAny(s, kGhostKeys)) {
    CycleOnG();
    toggled = true;
    SayWhatGDid(s);
  }
  if (!shown_) {
    CheckSlice(s, false);
    return toggled;
  }
  if (s.events.entered != RunEntry::None) {
    Prepare(s.menu.stageNumber, s.menu.speedRunMode != 0);
    if (ghost_->Loaded() && ghost_->Stage() == s.menu.stageNumber) ghost_->Restart();
    else ghost_->Stop();
  } else if (s.menu.stageNumber == 0 || s.events.left != RunExit::None) {
    ghost_->Stop();
  } else {
    if (s.run.timerStarted == 1) ghost_->StartClock();
    ghost_->Step();
  }
  CheckSlice(s, true);
  return toggled;
}

void GhostRace::UseBoardRuns(std::function<std::string(int, bool)> boardRunFile) {
  boardRunFile_ = std::move(boardRunFile);
}

// Without a board G shows or hides; with one, the board's best comes after the own.
void GhostRace::CycleOnG() {
  if (!shown_) {
    boardShown_ = false;
    SetShown(true);
  } else if (!boardShown_ && boardRunFile_ && !fixed_) {
    boardShown_ = true;
    ghost_->Stop();  // the board's run starts with the next run of a stage
  } else {
    boardShown_ = false;
    SetShown(false);
  }
}

void GhostRace::RecordWritten(int stage) {
  if (stage == readStage_) readStage_ = 0;
}

const GameState* GhostRace::Drawn() const {
  return shown_ && ghost_->Running() ? &ghost_->State() : nullptr;
}
