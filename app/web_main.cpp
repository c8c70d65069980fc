// The game in a web page: the desktop game's start-up and loop passes (the
// ghost included), driven by the browser's animation frames, plus the watch
// player of velmora-replay-watch for .vrp replays.
// The page's script (web/host.js) loads the pictures, the font and the stored
// files, then calls velmora_start; the functions below marked
// EMSCRIPTEN_KEEPALIVE are what the page may call.
#include <emscripten.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/game_files.h"
#include "app/ghost_race.h"
#include "app/loop.h"
#include "app/startup.h"
#include "core/keyboard.h"
#include "files/best_time_file.h"
#include "game/frame.h"
#include "run/run_rules.h"
#include "platform/platform.h"
#include "platform/web/web_loop.h"
#include "replay/recorder.h"
#include "replay/replay_format.h"
#include "replay/replay_run.h"
#include "replay/replay_state.h"
#include "replay/replay_watch.h"

EM_JS(void, velmora_host_saved, (), { Module.velmoraHost.saved(); });
EM_JS(void, velmora_host_recorded, (const char* name), { Module.velmoraHost.recorded(UTF8ToString(name)); });
EM_JS(void, velmora_host_watch_ended, (const char* text), { Module.velmoraHost.watchEnded(UTF8ToString(text)); });
EM_JS(void, velmora_host_watch_shown, (const char* text), { Module.velmoraHost.watchShown(UTF8ToString(text)); });
EM_JS(void, velmora_host_ghost_shown, (int shown), { Module.velmoraHost.ghostShown(shown !== 0); });
EM_JS(void, velmora_host_ghost_note, (const char* text), { Module.velmoraHost.ghostNote(UTF8ToString(text)); });

namespace {

// The game's folder in the page's in-memory file system: the page puts the
// stored "save.dat" and "records/" there before start-up, and stores again
// what the game tells it it wrote.
constexpr const char* kSaveFile = "/velmora/save.dat";
constexpr const char* kPictureFolder = "/velmora/画像";

// A replay played as the player's own keys (the page check), pass for pass
// from its runs as they are held, never expanded into passes.
struct PlayedReplay {
  explicit PlayedReplay(vrp::Replay played) : replay(std::move(played)), cursor(replay) {}
  PlayedReplay(const PlayedReplay&) = delete;
  PlayedReplay& operator=(const PlayedReplay&) = delete;
  vrp::Replay replay;
  vrp::ReplayCursor cursor;  // over replay
};

// A replay being watched: the same player as velmora-replay-watch's, and what
// the page was last told of it.
struct Watch {
  std::unique_ptr<vrp::ReplayWatch> view;
  std::string shown;  // the line beside the picture
  const char* shownSpeed = nullptr;
  bool shownMoving = false;
  double shownAt = 0;  // ms, the page's clock
  bool told = false;  // the end was reported
};

// The line beside the picture is text the browser lays out and paints again
// each time it changes, which costs more than the picture itself: while the
// run plays on, its clock is shown anew four times a second; a pause, a step or
// a seek while paused, a new speed and the end show at once.
constexpr double kLineRefreshMs = 250;

std::unique_ptr<GameState> state;
Look look;  // loaded at start-up
std::unique_ptr<GameState> startState;  // just after start-up: every replay starts from here
std::unique_ptr<vrp::RunRecorder> recorder;  // the player's runs; every buffer made once
std::unique_ptr<GameFiles> files;
std::unique_ptr<GhostRace> ghost;
std::unique_ptr<Watch> watch;
std::unique_ptr<PlayedReplay> played;
// A race started from the page's board: the title's passes that enter the
// raced run's stage, played before the player's keys count again.
std::vector<KeySet> raceMenu;
std::size_t raceMenuDone = 0;
// A replay being read in pieces before it is watched; only the line being
// read is kept of its text.
std::unique_ptr<vrp::ReplayParser> incoming;
std::string message;

// A fresh game at the title, with the best times stored now.
void Restart() {
  *state = *startState;
  files->ReadBestTimes(*state);
}

// The page has no close, so the last finished run is written as it finishes.
void KeepLastRun() {
  if (!recorder->FinishedThisPass()) return;
  if (files->KeepLastRun(*recorder).lastRun) velmora_host_recorded("last.vrp");
}

// After a recorded pass: what it did is kept, and the page stores what was written.
void KeepWhatPassDid(const GameFiles::Kept& kept) {
  if (kept.bestTimes) velmora_host_saved();
  for (int stage = 1; stage <= kStageCount; ++stage)
    if (kept.Recorded(stage)) velmora_host_recorded(vrp::RecordName(stage).c_str());
  KeepLastRun();
}

// The player's run under way ends where the game goes back to a fresh title
// for a replay, as the desktop's run ends when the window closes.
void CloseRun() {
  if (!recorder->Recording()) return;
  recorder->Close(*state);
  KeepLastRun();
}

void StopWatching() {
  if (!watch && !played) return;
  if (played) CloseRun();
  watch.reset();
  played.reset();
  SetWindowTitle("Velmora");
  Restart();
}

void PlayedPass(bool draw) {
  PlayedReplay& p = *played;
  // Past its end the game goes on with no key held. The start fields go in
  // right after the last menu pass, as the recorder must see them.
  const bool given = !p.cursor.Ended();
  const KeySet keys = p.cursor.Next();
  const bool atStart = given && p.cursor.AtRunStart();
  const FrameShown shown = vrp::RecordedStep(*state, *recorder, keys, atStart ? &p.replay : nullptr);
  if (draw) Draw(*state, shown, look);
  const GameFiles::Kept kept = files->KeepPass(*state, *recorder);
  for (int stage = 1; stage <= kStageCount; ++stage)
    if (kept.Recorded(stage)) ghost->RecordWritten(stage);
  KeepWhatPassDid(kept);
}

// The watched run's end, in velmora-replay's words.
std::string EndLine(const vrp::ReplayWatch& view) {
  const vrp::Replay& replay = view.Watched();
  vrp::RunSummary run;
  run.outcome = vrp::OutcomeOf(view.State());
  run.frameCount = view.State().run.frameCount;
  run.hash = vrp::StateHash(view.State());
  char text[256];
  std::snprintf(text, sizeof text, "stage %02d %s: %s after %d passes (%s s); %s", replay.stage,
                vrp::ModeName(replay.mode), vrp::OutcomeName(run.outcome), run.frameCount,
                vrp::ShownTime(run.frameCount).c_str(), vrp::Verdict(replay, run).c_str());
  return text;
}

// One animation frame of a watched run: the watcher's keys, the passes due at
// its speed, its picture, and its line beside the picture when it changed.
void WatchFrame(int frames) {
  Watch& w = *watch;
  vrp::ReplayWatch& view = *w.view;
  view.ReadKeys(ReadKeys());
  for (int i = 0; i < frames; ++i) view.Frame();
  ClearScreen();
  view.Draw(look);
  if (view.Ended() && !w.told) velmora_host_watch_ended(EndLine(view).c_str());
  w.told = view.Ended();
  const bool moving = !view.Paused() && !view.Ended();
  const double now = emscripten_get_now();
  if (moving && w.shownMoving && view.SpeedName() == w.shownSpeed && now - w.shownAt < kLineRefreshMs) return;
  // velmora-replay-watch's two lines: the run's timed passes as its header
  // counts them, then the replay's own passes and what the first leaves out.
  const std::vector<std::string> lines = vrp::WatchLines(view, "", 80);
  const std::string line = lines[0] + "\n" + lines[1];
  if (w.shown != line) {
    w.shown = line;
    w.shownSpeed = view.SpeedName();
    w.shownMoving = moving;
    w.shownAt = now;
    velmora_host_watch_shown(line.c_str());
  }
}

// The player's Esc or F2 ends a replay early.
bool PlayerStopsReplay() {
  const KeySet keys = ReadKeys();
  return keys.Has(Key::Esc) || keys.Has(Key::F2);
}

// One animation frame: the passes due, only the last of them drawn.
void Frame(int passes) {
  if ((watch || played) && PlayerStopsReplay()) StopWatching();
  if (watch) {
    WatchFrame(passes);
    PresentFrame();
    return;
  }
  for (int i = 0; i < passes; ++i) {
    const bool draw = i == passes - 1;
    if (draw) ClearScreen();
    if (played) {
      PlayedPass(draw);
      continue;
    }
    if (raceMenuDone < raceMenu.size()) {
      const FrameShown shown = vrp::RecordedStep(*state, *recorder, raceMenu[raceMenuDone++]);
      if (draw) Draw(*state, shown, look, ghost->Drawn());
      const GameFiles::Kept kept = files->KeepPass(*state, *recorder);
      if (kept.recordStage != 0) ghost->RecordWritten(kept.recordStage);
      KeepWhatPassDid(kept);
      ghost->AfterPass(*state);
      continue;
    }
    const LoopPass done = RunLoopPass(*state, *recorder, *files, *ghost, draw ? &look : nullptr);
    KeepWhatPassDid(done.kept);
    if (done.ghostToggled) velmora_host_ghost_shown(ghost->Shown() ? 1 : 0);
    if (ghost->NoteChanged()) velmora_host_ghost_note(ghost->Note());
  }
  PresentFrame();
}

}  // namespace

extern "C" {

// Starts the game; 0, or -1 after the reason went to the console. The ghost
// shows when `ghostShown` (the player's choice, kept by the page) is 1.
EMSCRIPTEN_KEEPALIVE int velmora_start(int ghostShown) {
  if (state) return 0;
  ChangeWindowMode(1);
  if (PlatformInit() != 0) return -1;
  SetWindowTitle("Velmora");
  state = std::make_unique<GameState>();
  recorder = std::make_unique<vrp::RunRecorder>();
  files = std::make_unique<GameFiles>(kSaveFile);
  ghost = std::make_unique<GhostRace>(files->RecordsFolder());
  ghost->SetShown(ghostShown == 1);
  StartUp(*state, look, kPictureFolder);
  startState = std::make_unique<GameState>(*state);
  files->ReadBestTimes(*state);
  web_platform::RunAnimationFrames(Frame);
  return 0;
}

// The page replaced "save.dat": show its times (after a replay if one is on).
EMSCRIPTEN_KEEPALIVE void velmora_reload_best_times() {
  if (!state || watch || played) return;
  files->ReadBestTimes(*state);
}

// Whether the ghost shows (the page check reads it).
EMSCRIPTEN_KEEPALIVE int velmora_ghost_shown() { return ghost && ghost->Shown() ? 1 : 0; }

// The ghost's place in the stage, or -1 when no ghost is drawn (the page check reads it).
EMSCRIPTEN_KEEPALIVE int velmora_ghost_x() {
  const GameState* drawn = ghost ? ghost->Drawn() : nullptr;
  return drawn != nullptr ? drawn->player.playerX - drawn->player.scrollX : -1;
}

}  // extern "C"

namespace {

// Whatever played before ends as a close ends it, so a replay starts from the
// title; false (with `message` set) when the replay did not parse.
bool ClearTheWayFor(const vrp::ParseResult& parsed) {
  if (!parsed.ok) {
    message = parsed.error;
    return false;
  }
  StopWatching();
  CloseRun();
  Restart();
  return true;
}

const char* StartWatching(vrp::ParseResult parsed) {
  if (!ClearTheWayFor(parsed)) return message.c_str();
  // A watched run's clears are not the player's: it plays on its own state,
  // by the plain pass, and nothing of it is kept.
  auto w = std::make_unique<Watch>();
  w->view = std::make_unique<vrp::ReplayWatch>(std::move(parsed.replay), *state);
  watch = std::move(w);
  SetWindowTitle("Velmora - replay");
  return "";
}

}  // namespace

extern "C" {

// Starts showing the replay in text; "" when it plays, else why not.
EMSCRIPTEN_KEEPALIVE const char* velmora_watch(const char* text) {
  if (!state) return "the game has not started";
  return StartWatching(vrp::ParseReplay(text == nullptr ? "" : text));
}

// A replay file read in pieces, as the desktop tools read one: begin with the
// number of its lines (room for that many runs, made once), feed the bytes in
// pieces cut anywhere, then end: "" when it plays, else why not.
EMSCRIPTEN_KEEPALIVE void velmora_watch_begin(double lines) {
  incoming = std::make_unique<vrp::ReplayParser>();
  // Room for one run a line, made at once: the parser reckons a run per two
  // bytes, and WebAssembly pays for room whether it is used or not.
  incoming->ExpectBytes(2 * static_cast<long long>(lines));
}

EMSCRIPTEN_KEEPALIVE int velmora_watch_feed(const char* bytes, int size) {
  if (!incoming || bytes == nullptr || size < 0) return 0;
  return incoming->Feed(std::string_view(bytes, static_cast<std::size_t>(size))) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* velmora_watch_end() {
  if (!incoming) return "no replay was begun";
  if (!state) return "the game has not started";
  vrp::ParseResult parsed = incoming->Finish();
  incoming.reset();
  return StartWatching(std::move(parsed));
}

// The page check's stand-in for a player with perfect timing: the replay's
// keys played as the player's own, so a speed-run clear is stored as theirs.
EMSCRIPTEN_KEEPALIVE const char* velmora_check_play(const char* text) {
  if (!state) return "the game has not started";
  vrp::ParseResult parsed = vrp::ParseReplay(text == nullptr ? "" : text);
  if (!ClearTheWayFor(parsed)) return message.c_str();
  played = std::make_unique<PlayedReplay>(std::move(parsed.replay));
  SetWindowTitle("Velmora - replay");
  return "";
}

EMSCRIPTEN_KEEPALIVE void velmora_stop_watching() { StopWatching(); }

EMSCRIPTEN_KEEPALIVE int velmora_watching() { return watch || played ? 1 : 0; }

// The watched run's pass, or -1 when none is watched (the page check reads it).
EMSCRIPTEN_KEEPALIVE double velmora_watch_pass() { return watch ? static_cast<double>(watch->view->Pass()) : -1; }

// The watched run's state hash as text, "" when none is watched: the page
// check compares where seeking lands with a straight play.
EMSCRIPTEN_KEEPALIVE const char* velmora_watch_hash() {
  if (!watch) return "";
  message = std::to_string(vrp::StateHash(watch->view->State()));
  return message.c_str();
}

// The page keeps save.dat in the browser's storage as bytes; what they mean
// and which time is better are the game's, the desktop's own rules. Merges
// two tables of 168 bytes, stage by stage the better time (`mine` on a tie),
// into `out`; returns a bit for each stage whose time came from `theirs`.
EMSCRIPTEN_KEEPALIVE int velmora_merge_saves(const unsigned char* mine, const unsigned char* theirs,
                                             unsigned char* out) {
  BestTimeTable a, b, merged;
  DecodeBestTimes(mine, kBestTimeFileBytes, a);
  DecodeBestTimes(theirs, kBestTimeFileBytes, b);
  int taken = 0;
  for (int i = 0; i < kBestTimeEntries; ++i) {
    const bool theirsBetter = BeatsBestTime(b[i], a[i]);
    merged[i] = theirsBetter ? b[i] : a[i];
    if (theirsBetter) taken |= 1 << i;
  }
  unsigned char bytes[kBestTimeFileBytes];
  EncodeBestTimes(merged, bytes);
  std::memcpy(out, bytes, sizeof bytes);
  return taken;
}

// The file name of stage `stage`'s record, the desktop's own.
EMSCRIPTEN_KEEPALIVE const char* velmora_record_name(int stage) {
  static std::string name;
  name = vrp::RecordName(stage);
  return name.c_str();
}

// What replacing the stored times (`current`, or null for none) by an
// uploaded table would change: `clean` gets the table as the game reads it
// (a value that is no number is no time); the text's first line is how many
// of its stages' values are no numbers, then one line a changed stage:
// "Stage 05: 13.0 → 12.1".
EMSCRIPTEN_KEEPALIVE const char* velmora_upload_changes(const unsigned char* current, const unsigned char* uploaded,
                                                        unsigned char* clean) {
  BestTimeTable mine{}, theirs;
  if (current != nullptr) DecodeBestTimes(current, kBestTimeFileBytes, mine);
  DecodeBestTimes(uploaded, kBestTimeFileBytes, theirs);
  int notNumbers = 0;
  for (int i = 1; i < kBestTimeEntries; ++i) {
    std::uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= static_cast<std::uint64_t>(uploaded[8 * i + b]) << (8 * b);
    if (!std::isfinite(std::bit_cast<double>(bits))) ++notNumbers;
  }
  const auto shown = [](double t) {
    if (!(t > 0.0)) return std::string("-.-");
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", t);
    return std::string(text);
  };
  message = std::to_string(notNumbers) + "\n";
  for (int i = 1; i < kBestTimeEntries; ++i) {
    if (mine[i] == theirs[i]) continue;
    char line[64];
    std::snprintf(line, sizeof line, "Stage %02d: %s \u2192 %s\n", i, shown(mine[i]).c_str(), shown(theirs[i]).c_str());
    message += line;
  }
  unsigned char bytes[kBestTimeFileBytes];
  EncodeBestTimes(theirs, bytes);
  std::memcpy(clean, bytes, sizeof bytes);
  return message.c_str();
}

// The page's memory, in bytes (the page check reads it).
EMSCRIPTEN_KEEPALIVE double velmora_memory_bytes() {
  return static_cast<double>(__builtin_wasm_memory_size(0)) * 65536.0;
}

// Passes run since start (the page's clock check reads it).
EMSCRIPTEN_KEEPALIVE double velmora_passes_run() { return static_cast<double>(web_platform::PassesRun()); }

// The scene shown: 0 on the title, else the stage number.
EMSCRIPTEN_KEEPALIVE int velmora_stage() { return state ? state->menu.stageNumber : -1; }

// The stage chosen on the title or being played, and its mode (1: speed-run):
// the page's board shows that stage's times.
EMSCRIPTEN_KEEPALIVE int velmora_chosen_stage() {
  return !state ? -1 : state->menu.stageNumber != 0 ? state->menu.stageNumber : state->menu.menuStage;
}
EMSCRIPTEN_KEEPALIVE int velmora_speed_run() { return state ? state->menu.speedRunMode : -1; }

// Race: the run in `text` (a board's) becomes the ghost, checked by the
// game's own pass as any record is, and its stage starts from a fresh title.
// "" when the race is on, else why not.
EMSCRIPTEN_KEEPALIVE const char* velmora_race(const char* text) {
  if (!state) return "the game has not started";
  vrp::ParseResult parsed = vrp::ParseReplay(text == nullptr ? "" : text);
  if (!parsed.ok) {
    message = parsed.error;
    return message.c_str();
  }
  constexpr const char* kRaceFile = "/velmora/race.vrp";
  std::FILE* out = std::fopen(kRaceFile, "wb");
  const std::size_t size = std::strlen(text);
  const bool written = out != nullptr && std::fwrite(text, 1, size, out) == size;
  if (out != nullptr) std::fclose(out);
  if (!written) return "the run could not be kept for the race";
  auto race = std::make_unique<GhostRace>(files->RecordsFolder());
  if (!race->UseRecord(kRaceFile)) return "the run does not check (see the browser console)";
  StopWatching();
  CloseRun();
  Restart();
  ghost = std::move(race);
  ghost->SetShown(true);
  raceMenu = vrp::MenuPasses(parsed.replay.stage, parsed.replay.mode);
  raceMenuDone = 0;
  return "";
}

}  // extern "C"

int main() {
  // The page calls velmora_start once the pictures and the font are in.
  return 0;
}
