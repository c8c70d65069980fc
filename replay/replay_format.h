// Replays: the .vrp text format, shared by the game (which records every run)
// and the tools (which check, play and find runs). A small header, then the
// keys held in every pass as run-length lines; docs/replays.md describes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_state.h"
#include "platform/keys.h"

namespace vrp {

constexpr int kFormatVersion = 1;
// Far more than any stage needs; keeps a damaged count from running for hours.
constexpr long long kMaxPasses = 10'000'000;
// A replay of the longest allowed run is a few megabytes; a file far larger
// than this is no replay and is refused before it is read.
constexpr std::size_t kMaxReplayFileBytes = 64u * 1024 * 1024;

enum class Mode { Practice, SpeedRun };

// Where the run stands after its last pass.
enum class Outcome { Cleared, Dead, Running, Title };
// What a run carries in from before its first pass: how it was entered (from
// the title menu, by a retry, or by the next-stage key after a clear), and
// the fields the state's field list marks as carried (core/state_fields.h),
// kept in the state's own parts with the state's defaults. Those are what the
// title menu's passes leave, so a replay without start fields starts there.
// Only the carried fields of these parts are used.
struct Start {
  RunEntry entry = RunEntry::Title;
  MenuState menu{.menuStage = 0};  // menuStage 0: the replay's stage
  PlayerState player;
  MoveState move;
  VisitState visit;
  bool heldGiven = false;           // false: the menu's counters (Enter pressed in its last pass)
  int held[kGameKeyCount] = {};     // hold counters, by IndexOf the key
  // The map's columns past the stage's width, which keep what a wider stage
  // left there (all 0 after start-up). Only those columns are used.
  std::uint8_t leftover[kMapRows][kMapStorageCols] = {};
};

// `passes` consecutive passes with exactly these keys held: a run of a
// replay, of the recorder's buffer, of a ghost or of a watched replay alike.
struct KeyRun {
  int passes = 0;
  KeySet keys;
};
static_assert(sizeof(KeyRun) == 8, "a run stays two words: replays hold millions of them");

struct Replay {
  int stage = 1;
  Mode mode = Mode::SpeedRun;
  Outcome outcome = Outcome::Cleared;
  int passes = 0;           // frameCount after the last pass
  std::uint64_t hash = 0;   // StateHash after the last pass
  Start start;
  std::vector<KeyRun> inputs;
  long long TotalInputPasses() const;
};

struct ParseResult {
  bool ok = false;
  Replay replay;
  int line = 0;       // 1-based line of the error, 0 when ok
  std::string error;  // "line 7: unknown key name 'Rigth'"
};

ParseResult ParseReplay(std::string_view text);

// Parses a replay while it is read: the text may come in pieces cut anywhere,
// and only the line being read is kept, never the whole text.
class ReplayParser {
 public:
  ReplayParser();
  ~ReplayParser();
  ReplayParser(const ReplayParser&) = delete;
  ReplayParser& operator=(const ReplayParser&) = delete;

  // Room for the runs a text of this many bytes can hold, so that the list of
  // runs is never copied to grow. Untouched room costs no memory.
  void ExpectBytes(long long bytes);
  // The next piece of the text. False once the text has a fault (then the
  // rest need not be read).
  bool Feed(std::string_view piece);
  // The replay, or the first fault with its line; call once, after the last piece.
  ParseResult Finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Text written into a fixed buffer (the game, which allocates nothing while it
// plays) or into a growing string (the tools). A fixed buffer that runs out
// keeps what fitted and reports overflow.
class TextOut {
 public:
  TextOut(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  explicit TextOut(std::string& grow) : grow_(&grow) {}
  void Put(std::string_view text);
  void PutNumber(long long value);
  std::size_t size() const { return grow_ != nullptr ? grow_->size() : size_; }
  bool overflow() const { return overflow_; }

 private:
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::string* grow_ = nullptr;
  bool overflow_ = false;
};

// The pieces of a replay's text, in order: comment lines, header (with the
// start fields that differ from the defaults), input lines, end.
void WriteComment(TextOut& out, std::string_view line);
void WriteHeader(TextOut& out, const Replay& replay);
void WriteInputLine(TextOut& out, const KeyRun& run);
void WriteEnd(TextOut& out);

// The text of a replay; `comment` lines (without '#') go at the top.
std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comment);

// The key of a name in input lines and 'held'; only the keys of play have one.
std::optional<Key> GameKeyNamed(std::string_view name);

const char* ModeName(Mode mode);
const char* OutcomeName(Outcome outcome);
const char* EntryName(RunEntry entry);

}  // namespace vrp
