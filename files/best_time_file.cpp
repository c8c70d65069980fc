/*
 * Converts the table of best times to and from its 168-byte form, and moves it to and from disk.
 * Decoding builds each entry from eight bytes taken least significant first, and encoding writes
 * every entry the same way. Reading decodes whatever bytes arrived, even when the read failed.
 * Writing makes the folders before the atomic replace.
 */
#include "files/best_time_file.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);

void DecodeBestTimes(const unsigned char* bytes, std::size_t size, BestTimeTable& times) {
  for (double& t : times) t = 0.0;
  // Only whole eight-byte entries count: 20 bytes give 2 entries and the last 4 are dropped, while
  // 200 bytes stop at entry 21.
  const std::size_t whole = size / 8 < kBestTimeEntries ? size / 8 : kBestTimeEntries;
  for (std::size_t i = 0; i < whole; ++i) {
    // The byte order is fixed by the format, not by the host.
    std::uint64_t bits = 0;
    // Byte b lands in bits 8b to 8b+7, so byte 0 is the least significant.
    for (int b = 0; b < 8; ++b) bits |= static_cast<std::uint64_t>(bytes[8 * i + b]) << (8 * b);
    const double value = std::bit_cast<double>(bits);
    times[i] = std::isfinite(value) ? value : 0.0;
  }
}

void EncodeBestTimes(const BestTimeTable& times, unsigned char (&bytes)[kBestTimeFileBytes]) {
  for (int i = 0; i < kBestTimeEntries; ++i) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(times[i]);
    for (int b = 0; b < 8; ++b) bytes[8 * i + b] = static_cast<unsigned char>(bits >> (8 * b));
  }
}

ReadResult ReadBestTimeFile(const char* path, BestTimeTable& times, std::string& error) {
  unsigned char bytes[kBestTimeFileBytes];
  std::size_t got = 0;
  const ReadResult result = ReadFileStart(path, bytes, sizeof bytes, got, error);
  // A missing file gives got 0, so every entry is 0.0.
  DecodeBestTimes(bytes, got, times);
  return result;
}

bool WriteBestTimeFile(const char* path, const BestTimeTable& times, std::string& error) {
  unsigned char bytes[kBestTimeFileBytes];
  EncodeBestTimes(times, bytes);
  const std::string folder = FolderOf(path);
  if (!folder.empty() && !MakePrivateFolders(folder.c_str(), error)) {
    // The folder's own sentence is put after the name of the file that could not be saved.
    error = std::string("could not save \"") + path + "\": " + error;
    return false;
  }
  return WriteFileAtomically(path, bytes, sizeof bytes, error);
}
