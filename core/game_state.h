// The one record of the whole game. Copy it to snapshot a run; compare two
// copies to check determinism. Default member values are the start-up values.
#pragma once

#include <cstdint>

#include "core/keys.h"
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
};

struct GameState {
  // Scene and title menu.
  int stageNumber = 0;  // 0 = title, 1-20 = stage being played
  int menuRow = 0;
  int menuStage = 1;
  int speedRunMode = 0;

  // Player and view.
  int playerX = kStartX;
  int playerY = kStartY;
  int scrollX = 0;
  int walkSpeed = 5;
  int alignDirection = 0;
  int jumpHeight = 90;
  int jumpPhase = 0;
  int jumpApexY = 0;
  int spriteIndex = 1;

  // Derived at the start of every pass; every rule of the pass uses these.
  int tileCol = 0;
  int tileRow = 0;
  int subTileX = 0;
  int subTileY = 0;

  // Run of a stage.
  int isDead = 0;
  int isCleared = 0;
  int timerStarted = 0;
  int frameCount = 0;
  double elapsedSeconds = 0.0;
  int retryCount = 0;
  int debugOverlay = 0;
  int checkpointX = kStartX;
  int checkpointY = kStartY;
  int checkpointScroll = 0;
  double BestTime[kBestTimeCount] = {};

  // Working map.
  int map[kMapRows][kMapStorageCols] = {};
  int mapLoaded = 0;
  int mapCols = 0;
  int scriptStepA = 0;
  int scriptStepB = 0;
  int scriptStepC = 0;

  // What this pass did (see PassEvents).
  PassEvents events;

  // Keyboard: hold counters (1 = pressed this pass).
  int keyHold[kKeyCount] = {};

  // Everything above is the game's state, each field described once in
  // core/state_fields.h. What follows is not: constant lists, scratch copies,
  // pictures and colours.
  int enemy[4] = {2, 4, 5, 6};
  int enemyCount = 4;
  int clearblank[1] = {3};
  int clearblankCount = 1;
  int mapRows = 0;
  double Data[kBestTimeCount] = {};  // copy of BestTime taken when a time is stored: what the top writes
  std::uint8_t tmpKey[kKeyCount] = {};  // this pass's raw keys

  // Pictures and colours, set once at start-up.
  int Character[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int Tile[7] = {-1, -1, -1, -1, -1, -1, -1};
  int Tile2[7] = {-1, -1, -1, -1, -1, -1, -1};
  int imgTitle = kNoImage;
  int imgCursor = kNoImage;
  int imgClear = kNoImage;
  int imgGameOver = kNoImage;
  int imgBackA = kNoImage;
  int imgBackB = kNoImage;
  int imgTimeUi = kNoImage;
  int imgRetryUi = kNoImage;
  Colour colourRed = 0;
  Colour colourWhite = 0;
  Colour colourYellow = 0;
  Colour colourBlack = 0;
};

// Key tests on the hold counters.
inline bool Pressed(const GameState& s, int k) { return s.keyHold[k] == 1; }
inline bool Held(const GameState& s, int k) { return s.keyHold[k] >= 1; }

// The three reset sets that move the game between runs.
void ApplyRetrySet(GameState& s);        // R or Delete on a stage (also next stage after a clear)
void ApplyBackToTitleSet(GameState& s);  // F2 or End on a stage
void ApplyStartFromTitleSet(GameState& s);  // Enter on the title
