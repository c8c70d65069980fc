// "save.dat": 21 little-endian IEEE-754 doubles, best time of stage i at index i.
#pragma once

#include <cstddef>

#include "core/game_state.h"

inline constexpr const char* kBestTimeFile = "save.dat";  // in the working directory
inline constexpr int kBestTimeEntries = 21;
inline constexpr std::size_t kBestTimeFileBytes = kBestTimeEntries * 8;

// Fills BestTime from the file. A missing file, or the part of a short one
// that holds no whole entry, leaves 0.0 (no time); bytes after the 21st entry
// are ignored. A value that is not a finite number is taken as 0.0.
void ReadBestTimes(GameState& s);

// Copies BestTime into Data and writes it whole. The file is replaced
// atomically: on any failure the previous file stays as it was, one line
// naming the file and the reason goes to stderr, and false is returned.
bool WriteBestTimes(GameState& s);

// For tests: when set, a write stops after the temporary file is complete
// and synced, as if the program died before putting it in place.
void SetBestTimesFailBeforeRename(bool fail);
