// The best-time file: 21 little-endian IEEE-754 doubles, best time of stage i at index i.
#pragma once

#include <cstddef>

#include "core/game_state.h"

inline constexpr const char* kBestTimeFile = "save.dat";  // the default, in the working directory
inline constexpr int kBestTimeEntries = 21;
inline constexpr std::size_t kBestTimeFileBytes = kBestTimeEntries * 8;

// Where the best times are read and written; "save.dat" until set. Set it
// before ReadBestTimes; the path is copied. Missing folders above it are made,
// mode 0700, by the first write.
void SetBestTimeFilePath(const char* path);
const char* BestTimeFilePath();

// Fills BestTime from the file and removes temporary files that interrupted
// saves left beside it. A missing file, or the part of a short one that holds
// no whole entry, leaves 0.0 (no time); bytes after the 21st entry are
// ignored. A value that is not a finite number is taken as 0.0.
// Anything but a regular file (after following links) is not opened, and a
// file that cannot be read is not replaced: either is reported in one line on
// stderr, and the game runs with the times it could read but stores none.
void ReadBestTimes(GameState& s);

// Copies BestTime into Data and writes it whole, atomically: on any failure
// the previous file stays as it was, one line naming the file and the reason
// goes to stderr, and false is returned. When the file could not be read at
// start-up nothing is written; the first attempt says so in one line.
bool WriteBestTimes(GameState& s);
