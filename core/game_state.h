// The one record of the whole game. Copy it to snapshot a run; compare two
// copies to check determinism. Default member values are the start-up values.
#pragma once

#include <cstdint>

#include "platform/key_table.h"
#include "platform/keys.h"
#include "platform/platform.h"

constexpr int kTileSize = 40;
constexpr int kPassesPerSecond = 60;
constexpr int kScrollLine = 320;
constexpr int kMapRows = 12;
constexpr int kMapStorageCols = 128;  // the widest stage; narrower ones use the left part
constexpr int kStageCount = 20;
constexpr int kStartX = 80;
constexpr int kStartY = 385;
constexpr int kBestTimeCount = kStageCount + 1;  // index 0 belongs to no stage

// How a run of a stage begins: from the title menu, by a retry, by the next-stage key.
enum class RunEntry { None, Title, Retry, Next };
// How the run under way was left by a key: a retry, the next stage after a clear, the title.
enum class RunExit { None, Retry, Next, Title };

// What one pass did, noted by the rules for the top of the program, which
// saves and records from it: the pass itself touches no file. Cleared at the
// start of every pass.
struct PassEvents {
  RunEntry entered = RunEntry::None;  // a run of stageNumber begins with the next pass
  RunExit left = RunExit::None;       // the run under way ended before this pass (its keys left it)
  bool cleared = false;               // the run ended on the goal in this pass
  bool died = false;                  // the run ended on a hazard or by giving up in this pass
  int bestStage = 0;                  // BestTime[bestStage] was stored in this pass; 0: none
  int bestMode = 0;                   // the speedRunMode that stored it
  // For the draw steps later in the same pass, which show what the rules decided:
  int deathEntry = -1;            // the hazard entry whose cell killed in this pass (game-over pictures from it on)
  bool checkpointStored = false;  // the checkpoint banner shows only in the pass that stores it
};

// The parts of the record, each a group of fields that reset together. Each
// field is described once in core/state_fields.h.

// The scene and the title menu's choices; the debug switch. Kept across runs.
struct MenuState {
  int stageNumber = 0;  // 0 = title, 1-20 = stage being played
  int menuRow = 0;
  int menuStage = 1;
  int speedRunMode = 0;
  int debugOverlay = 0;
};

// The player's box and the view; put back at the start of every run.
struct PlayerState {
  int playerX = kStartX;
  int playerY = kStartY;
  int scrollX = 0;
  int jumpPhase = 0;
  int jumpApexY = 0;
  int spriteIndex = 1;
};

// How the player moves: carried from run to run, never reset.
struct MoveState {
  int walkSpeed = 5;
  int alignDirection = 0;
  int jumpHeight = 90;
};

// Where the box sits on the grid, worked out at the start of every pass;
// every rule of the pass uses these.
struct GridState {
  int tileCol = 0;
  int tileRow = 0;
  int subTileX = 0;
  int subTileY = 0;
};

// The run under way; cleared at the start of every run.
struct RunState {
  int isDead = 0;
  int isCleared = 0;
  int timerStarted = 0;
  int frameCount = 0;
  double elapsedSeconds = 0.0;
};

// A visit to a stage: its retries and its checkpoint, kept through retries.
struct VisitState {
  int retryCount = 0;
  int checkpointX = kStartX;
  int checkpointY = kStartY;
  int checkpointScroll = 0;
};

// The working map and the script counters that rewrite it.
struct StageState {
  int map[kMapRows][kMapStorageCols] = {};
  int mapLoaded = 0;
  int mapCols = 0;
  int scriptStepA = 0;
  int scriptStepB = 0;
  int scriptStepC = 0;
};

// The best times, as save.dat keeps them.
struct SavedState {
  double BestTime[kBestTimeCount] = {};
};

// Hold counters, one per key (1 = pressed this pass).
struct KeysState {
  int keyHold[kKeyCount] = {};
};

struct GameState {
  MenuState menu;
  PlayerState player;
  MoveState move;
  GridState grid;
  RunState run;
  VisitState visit;
  StageState stage;
  SavedState saved;
  KeysState keys;
  PassEvents events;  // what this pass did (see PassEvents)
};

// Key tests on the hold counters.
inline int HoldOf(const GameState& s, Key k) { return s.keys.keyHold[IndexOf(k)]; }
inline bool Pressed(const GameState& s, Key k) { return HoldOf(s, k) == 1; }
inline bool Held(const GameState& s, Key k) { return HoldOf(s, k) >= 1; }
// Any key of a group (platform/key_table.h).
inline bool PressedAny(const GameState& s, KeySet keys) {
  for (Key k : keys)
    if (Pressed(s, k)) return true;
  return false;
}
inline bool HeldAny(const GameState& s, KeySet keys) {
  for (Key k : keys)
    if (Held(s, k)) return true;
  return false;
}

// The three reset sets that move the game between runs.
void ApplyRetrySet(GameState& s);        // R or Delete on a stage (also next stage after a clear)
void ApplyBackToTitleSet(GameState& s);  // F2 or End on a stage
void ApplyStartFromTitleSet(GameState& s);  // Enter on the title
