// "save.dat": 21 little-endian IEEE-754 doubles, the best time of stage i at
// index i, 168 bytes with no header. The one decoder and encoder of it.
#pragma once

#include <cstddef>
#include <string>

#include "files/files.h"

inline constexpr const char* kBestTimeFile = "save.dat";
inline constexpr int kBestTimeEntries = 21;
inline constexpr std::size_t kBestTimeFileBytes = kBestTimeEntries * 8;

using BestTimeTable = double[kBestTimeEntries];

// Every whole entry of `bytes`; the entries past them are 0.0, bytes after
// the 21st entry are ignored. A value that is no finite number is 0.0 (no
// time): it would never be beaten and would print as "nan".
void DecodeBestTimes(const unsigned char* bytes, std::size_t size, BestTimeTable& times);
void EncodeBestTimes(const BestTimeTable& times, unsigned char (&bytes)[kBestTimeFileBytes]);

// Reads the file at `path`. Missing: every time 0.0. Failed (not a regular
// file, unreadable): the times read so far, and `error` says why; such a file
// must be kept as it is.
ReadResult ReadBestTimeFile(const char* path, BestTimeTable& times, std::string& error);

// Writes the table whole and atomically, making the private folders above it first.
bool WriteBestTimeFile(const char* path, const BestTimeTable& times, std::string& error);
