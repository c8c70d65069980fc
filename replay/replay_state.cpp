/*
 * Reads and writes the parts of GameState that a replay depends on: a hash of the fields marked
 * hashed, the outcome from the menu and run flags, and the start of a run. CaptureStart and
 * ApplyStart mirror each other over the same carried fields, held keys and map columns past the
 * stage's width. A start taken after the pass that entered a run is put back, after the menu
 * passes, into those same fields.
 */
#include "replay/replay_state.h"

#include "core/state_fields.h"
#include "stage/tile_map.h"

namespace vrp {
namespace {

struct Fnv {
  std::uint64_t value = 0xcbf29ce484222325ULL;
  // Each int goes in as its 32-bit pattern, low byte first, so a negative field hashes by its
  // two's-complement bits.
  void Add(int field) {
    const auto bits = static_cast<std::uint32_t>(field);
    for (int i = 0; i < 4; ++i) {
      value ^= (bits >> (8 * i)) & 0xFFu;
      value *= 0x100000001b3ULL;
    }
  }
  template <std::size_t N>
  void Add(const int (&cells)[N]) {
    for (int cell : cells) Add(cell);
  }
  template <std::size_t R, std::size_t C>
  void Add(const int (&rows)[R][C]) {
    for (const auto& row : rows) Add(row);
  }
};

}  // namespace

std::uint64_t StateHash(const GameState& s) {
  Fnv h;
  ForEachStateField(s, [&](const char*, const char*, auto uses, const auto& field) {
    // Chosen at compile time: a field without kHashed adds no code. The hash follows
    // ForEachStateField's order, so reordering or marking fields changes every hash.
    if constexpr ((decltype(uses)::value & state_field::kHashed) != 0) h.Add(field);
  });
  return h.value;
}

Outcome OutcomeOf(const GameState& s) {
  // Title wins over the run flags; a pass with both flags set counts as Cleared.
  if (s.menu.stageNumber == 0) return Outcome::Title;
  if (s.run.isCleared == 1) return Outcome::Cleared;
  if (s.run.isDead == 1) return Outcome::Dead;
  return Outcome::Running;
}

Start CaptureStart(const GameState& s, RunEntry entry) {
  Start start;
  start.entry = entry;
  CopyStateFields<state_field::kCarried>(start, s);
  // The title menu leaves Enter pressed in its last pass and nothing else held.
  for (int i = 0; i < kGameKeyCount; ++i) {
    start.held[i] = s.keys.keyHold[i];
    // Only keys other than the menu's lone Enter mark the held keys as given; Enter plus Right
    // held gives true.
    if (start.held[i] != (static_cast<Key>(i) == Key::Enter ? 1 : 0)) start.heldGiven = true;
  }
  // An ungiven set is zeroed, so a default start stays all zeros.
  if (!start.heldGiven) {
    for (int& held : start.held) held = 0;
  }
  for (int row = 0; row < kMapRows; ++row) {
    for (int col = StageCols(s.menu.stageNumber); col < kMapStorageCols; ++col) {
      start.leftover[row][col] = static_cast<std::uint8_t>(s.stage.map[row][col]);
    }
  }
  return start;
}

void ApplyStart(GameState& s, const Replay& replay) {
  const Start& start = replay.start;
  CopyStateFields<state_field::kCarried>(s, start);
  // A zero menuStage means none was given; the replay's stage fills it.
  if (start.menu.menuStage == 0) s.menu.menuStage = replay.stage;
  if (start.heldGiven) {
    for (int i = 0; i < kGameKeyCount; ++i) s.keys.keyHold[i] = start.held[i];
  }
  for (int row = 0; row < kMapRows; ++row) {
    for (int col = StageCols(replay.stage); col < kMapStorageCols; ++col) s.stage.map[row][col] = start.leftover[row][col];
  }
}

}  // namespace vrp
