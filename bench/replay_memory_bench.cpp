// Memory taken by reading the largest replay the format accepts: 64 MB with
// the most runs allowed (10 000 000 one-pass lines), generated on the fly.
// Reported as the peak resident growth while loading, in MB and as a share of
// the file's size (the goal: at most 2 plus a small constant).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/replay/replay_file.h"

namespace {

constexpr long long kFileBytes = 64LL * 1024 * 1024;

// Writes the file in pieces; returns its size, or 0 on failure.
long long WriteLargestReplay(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "format 1\nstage 1\nmode speedrun\noutcome running\npasses 0\nhash 0\ninput\n";
  // Runs that differ from their neighbours, as a key-mashing recorder would write.
  for (long long i = 0; i < vrp::kMaxPasses; ++i) out << (i % 2 == 0 ? "1 Z\n" : "1 -\n");
  out << "end\n";
  long long size = static_cast<long long>(out.tellp());
  const std::string comment = "#" + std::string(1022, 'x') + "\n";
  while (size + static_cast<long long>(comment.size()) <= kFileBytes) {
    out << comment;
    size += static_cast<long long>(comment.size());
  }
  out << std::string(static_cast<std::size_t>(kFileBytes - size), '\n');
  out.close();
  return out ? kFileBytes : 0;
}

// VmRSS or VmHWM of this process, in kB.
long StatusKilobytes(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long value = -1;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') value = std::atol(line + n + 1);
  std::fclose(f);
  return value;
}

// Resets the peak (VmHWM) to the current size.
bool ResetPeak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

void BM_LoadLargestReplay(benchmark::State& state) {
  char pattern[] = "/tmp/velmora-replay-memory-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(pattern) + "/largest.vrp";
  const long long size = WriteLargestReplay(path);
  double peakMb = 0;
  for (auto _ : state) {
    vrp::Replay replay;
    std::string error;
    const bool resettable = ResetPeak();
    const long before = StatusKilobytes("VmRSS");
    const bool loaded = vrp::LoadReplayFile(path, replay, error);
    const long peak = StatusKilobytes("VmHWM");
    if (!loaded || !resettable) {
      state.SkipWithError(loaded ? "cannot reset the peak resident size" : error.c_str());
      break;
    }
    benchmark::DoNotOptimize(replay.inputs.data());
    peakMb = (peak - before) / 1024.0;
  }
  std::filesystem::remove_all(pattern);
  state.counters["file_MB"] = static_cast<double>(size) / (1024.0 * 1024.0);
  state.counters["peak_MB"] = peakMb;
  state.counters["peak_per_file_byte"] = peakMb * 1024.0 * 1024.0 / static_cast<double>(size);
}
BENCHMARK(BM_LoadLargestReplay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
