// The rules of a run on a stage: timer, text, goal, hazards, retry, title, checkpoints.
#pragma once

#include "core/game_state.h"
#include "core/look.h"

// The rules of a run, each a step of the pass in this order (every cell test
// uses the frame-start tile coordinates, though the player has already moved
// in this pass), with the draw steps between them that show what the rules
// decided. The rule steps draw nothing; the draw steps change nothing.

// What the run's texts show, taken from the state where they are drawn.
struct RunTexts {
  int speedRunMode = 0;
  int isCleared = 0;
  double elapsedSeconds = 0.0;
  double bestTime = 0.0;  // of the stage being played
  int retryCount = 0;
  int debugOverlay = 0;
  GridState grid;
  int playerX = 0;
  int playerY = 0;
  int scrollX = 0;
};
RunTexts RunTextsOf(const GameState& s);

// The two panels behind the time and retry texts, half transparent.
void DrawInterfacePictures(const MenuState& menu, const Look& look);

void GiveUp(GameState& s);              // Esc ends a run under way as a death
void ToggleDebugOverlay(GameState& s);  // F
void AdvanceTimer(GameState& s);        // counts from the first move until the run ends
void DrawRunTexts(const RunTexts& t, const Look& look);  // time, best time, retry count, debug lines
void CheckGoal(GameState& s);           // aligned on the goal cell: a clear
void DrawClearPicture(const RunState& run, const Look& look);
void CheckHazards(GameState& s);        // a spike within reach: a death
// Once per hazard entry tested while dead, from the entry that killed in this pass.
void DrawGameOverPictures(const RunState& run, const PassEvents& events, const Look& look);
void RetryOrNextStage(GameState& s);    // R or Delete
void BackToTitle(GameState& s);         // F2 or End; the rest of the pass still runs
void StoreCheckpoint(GameState& s);     // aligned on a checkpoint cell in another column
void DrawCheckpointBanner(const PassEvents& events, const Look& look);

// Stores the time of a clear in BestTime when it beats the stored one, or when
// none is stored and the run is timed, and notes it in the pass's events (the
// top of the program writes the file).
void ApplyBestTimeRule(GameState& s);

// A best time counts only when it is a finite number above 0.
bool HasBestTime(double stored);

// Whether `time` is the better of two best times of one stage: any time beats
// no time, and a shorter time a longer one; an equal time is not better.
bool BeatsBestTime(double time, double other);

// Checkpoint banner lines, each 624 pixels wide in the default font.
inline constexpr const char* kBannerEdge =
    "■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■■";
inline constexpr const char* kBannerMiddle =
    "■■■■■■■■■■■■■■■■■■SAVE■■■■■■■■■■■■■■■■■■■";
