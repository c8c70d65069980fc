// The rules of a run on a stage: timer, text, goal, hazards, retry, title, checkpoints.
#pragma once

#include "core/game_state.h"

// The two panels behind the time and retry texts, half transparent.
void DrawInterfacePictures(const GameState& s);

// The run rules in their fixed order. Every cell test uses the frame-start
// tile coordinates, even though the player has already moved in this pass.
// With draw false it draws nothing (its texts and pictures): a pass with
// drawing off, such as a ghost's beside the player's, leaves the frame alone.
void ApplyRunRules(GameState& s, bool draw = true);

// Stores the time of a clear in BestTime when it beats the stored one, or when
// none is stored and the run is timed, and notes it in the pass's events (the
// top of the program writes the file).
void ApplyBestTimeRule(GameState& s);

// The keys that leave a run: a retry (the next stage after a clear), and back to the title.
inline constexpr int kRetryKeys[] = {key::R, key::Delete};
inline constexpr int kTitleKeys[] = {key::F2, key::End};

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
