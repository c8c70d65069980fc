// The best-time reader: any bytes in save.dat give 21 times, each a finite
// number (no time is 0), the whole entries among the bytes taken bit for bit.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/game_state.h"
#include "run/best_times.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/velmora-fuzz-save-" + std::to_string(getpid()) + ".dat";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  SetBestTimeFilePath(path.c_str());
  auto state = std::make_unique<GameState>();
  ReadBestTimes(*state);
  std::remove(path.c_str());
  for (int i = 0; i < kBestTimeEntries; ++i) {
    const double t = state->BestTime[i];
    if (!std::isfinite(t)) std::abort();
    double stored = 0;
    if (static_cast<std::size_t>(8 * i + 8) <= size) std::memcpy(&stored, data + 8 * i, 8);
    if (std::isfinite(stored) && std::memcmp(&stored, &t, 8) != 0) std::abort();
  }
  return 0;
}
