#include "replay/replay_state.h"

#include "stage/tile_map.h"

namespace vrp {
namespace {

struct Fnv {
  std::uint64_t value = 0xcbf29ce484222325ULL;
  void Add(int field) {
    const auto bits = static_cast<std::uint32_t>(field);
    for (int i = 0; i < 4; ++i) {
      value ^= (bits >> (8 * i)) & 0xFFu;
      value *= 0x100000001b3ULL;
    }
  }
};

}  // namespace

std::uint64_t StateHash(const GameState& s) {
  Fnv h;
  const int fields[] = {
      s.stageNumber,   s.menuRow,        s.menuStage,       s.speedRunMode,  s.playerX,
      s.playerY,       s.scrollX,        s.walkSpeed,       s.alignDirection, s.jumpHeight,
      s.jumpPhase,     s.jumpApexY,      s.spriteIndex,     s.isDead,        s.isCleared,
      s.timerStarted,  s.frameCount,     s.retryCount,      s.checkpointX,   s.checkpointY,
      s.checkpointScroll, s.mapLoaded,   s.mapCols,         s.scriptStepA,   s.scriptStepB,
      s.scriptStepC,
  };
  for (int field : fields) h.Add(field);
  for (const auto& row : s.map) {
    for (int cell : row) h.Add(cell);
  }
  return h.value;
}

Outcome OutcomeOf(const GameState& s) {
  if (s.stageNumber == 0) return Outcome::Title;
  if (s.isCleared == 1) return Outcome::Cleared;
  if (s.isDead == 1) return Outcome::Dead;
  return Outcome::Running;
}

Start CaptureStart(const GameState& s, Entry entry) {
  Start start;
  start.entry = entry;
  start.retries = s.retryCount;
  start.cursor = s.menuRow;
  start.menuStage = s.menuStage;
  start.walkSpeed = s.walkSpeed;
  start.drift = s.alignDirection;
  start.jumpHeight = s.jumpHeight;
  start.playerX = s.playerX;
  start.playerY = s.playerY;
  start.scrollX = s.scrollX;
  start.checkpointX = s.checkpointX;
  start.checkpointY = s.checkpointY;
  start.checkpointScroll = s.checkpointScroll;
  // The title menu leaves Enter pressed in its last pass and nothing else held.
  for (int i = 0; i < kNamedKeyCount; ++i) {
    const int code = NamedKeyCode(i);
    start.held[i] = s.keyHold[code];
    if (start.held[i] != (code == key::Enter ? 1 : 0)) start.heldGiven = true;
  }
  if (!start.heldGiven) {
    for (int& held : start.held) held = 0;
  }
  for (int row = 0; row < kMapRows; ++row) {
    for (int col = StageCols(s.stageNumber); col < kMapStorageCols; ++col) {
      start.leftover[row][col] = static_cast<std::uint8_t>(s.map[row][col]);
    }
  }
  return start;
}

void ApplyStart(GameState& s, const Replay& replay) {
  const Start& start = replay.start;
  s.retryCount = start.retries;
  s.menuRow = start.cursor;
  s.menuStage = start.menuStage != 0 ? start.menuStage : replay.stage;
  s.walkSpeed = start.walkSpeed;
  s.alignDirection = start.drift;
  s.jumpHeight = start.jumpHeight;
  s.playerX = start.playerX;
  s.playerY = start.playerY;
  s.scrollX = start.scrollX;
  s.checkpointX = start.checkpointX;
  s.checkpointY = start.checkpointY;
  s.checkpointScroll = start.checkpointScroll;
  if (start.heldGiven) {
    for (int i = 0; i < kNamedKeyCount; ++i) s.keyHold[NamedKeyCode(i)] = start.held[i];
  }
  for (int row = 0; row < kMapRows; ++row) {
    for (int col = StageCols(replay.stage); col < kMapStorageCols; ++col) s.map[row][col] = start.leftover[row][col];
  }
}

}  // namespace vrp
