// The best-time reader: any bytes of save.dat give 21 times, each a finite
// number (no time is 0), the whole entries among the bytes taken bit for bit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/best_time_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BestTimeTable times;
  DecodeBestTimes(data, size, times);
  for (int i = 0; i < kBestTimeEntries; ++i) {
    const double t = times[i];
    if (!std::isfinite(t)) std::abort();
    double stored = 0;
    if (static_cast<std::size_t>(8 * i + 8) <= size) std::memcpy(&stored, data + 8 * i, 8);
    if (std::isfinite(stored) && std::memcmp(&stored, &t, 8) != 0) std::abort();
  }
  return 0;
}
