#include "app/ghost_race.h"

#include <cstdio>
#include <string_view>

#include "app/settings.h"
#include "files/files.h"

namespace {

// Far beyond any record the game writes; the format refuses larger files too.
constexpr std::size_t kMaxRecordBytes = 64u * 1024 * 1024;

enum class Got { Replay, Missing, Fault };

Got ReadRecord(const std::string& path, vrp::Replay& replay, std::string& error) {
  std::string text;
  switch (ReadWholeFile(path.c_str(), text, kMaxRecordBytes, error)) {
    case ReadResult::Missing: return Got::Missing;
    case ReadResult::Failed: return Got::Fault;
    case ReadResult::Read: break;
  }
  vrp::ParseResult parsed = vrp::ParseReplay(text);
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

GhostRace::GhostRace(std::string recordsFolder)
    : recordsFolder_(std::move(recordsFolder)),
      ghost_(std::make_unique<vrp::Ghost>()),
      scratch_(std::make_unique<GameState>()) {}

void GhostRace::SetShown(bool shown) {
  shown_ = shown;
  if (!shown) ghost_->Stop();
}

bool GhostRace::Check(const vrp::Replay& replay, int stage, const std::string& name) {
  const std::string why = vrp::LoadGhost(*ghost_, replay, stage, *scratch_);
  if (why.empty()) return true;
  std::fprintf(stderr, "velmora: %s: no ghost: %s\n", name.c_str(), why.c_str());
  return false;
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
  return Check(replay, replay.stage, path);
}

void GhostRace::Prepare(int stage) {
  if (fixed_ || readStage_ == stage) return;
  readStage_ = stage;
  ghost_->Unload();
  if (recordsFolder_.empty()) return;
  char name[16];
  std::snprintf(name, sizeof name, "stage%02d.vrp", stage);
  const std::string path = recordsFolder_ + "/" + name;
  vrp::Replay replay;
  std::string error;
  switch (ReadRecord(path, replay, error)) {
    case Got::Missing: return;  // no best run of this stage yet
    case Got::Fault: std::fprintf(stderr, "velmora: no ghost: %s\n", error.c_str()); return;
    case Got::Replay: Check(replay, stage, path); return;
  }
}

bool GhostRace::AfterPass(const GameState& s) {
  bool toggled = false;
  if (Pressed(s, Key::G)) {
    SetShown(!shown_);
    toggled = true;
  }
  if (!shown_) return toggled;
  if (s.events.entered != RunEntry::None) {
    Prepare(s.menu.stageNumber);
    if (ghost_->Loaded() && ghost_->Stage() == s.menu.stageNumber) ghost_->Restart();
    else ghost_->Stop();
  } else if (s.menu.stageNumber == 0 || s.events.left != RunExit::None) {
    ghost_->Stop();
  } else {
    ghost_->Step();
  }
  return toggled;
}

void GhostRace::RecordWritten(int stage) {
  if (stage == readStage_) readStage_ = 0;
}

const GameState* GhostRace::Drawn() const {
  return shown_ && ghost_->Running() ? &ghost_->State() : nullptr;
}
