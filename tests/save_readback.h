// What the save tests read back: a stage's time as save.dat holds it (read
// from the bytes, not through the game's decoder), and --check-save's answer.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "tools/replay/check_save.h"

inline double StoredBest(const std::filesystem::path& save, int stage) {
  std::ifstream in(save, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string bytes = text.str();
  if (bytes.size() < 8u * (stage + 1)) return 0.0;
  std::uint64_t bits = 0;
  for (int b = 0; b < 8; ++b)
    bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[8 * stage + b])) << (8 * b);
  return std::bit_cast<double>(bits);
}

// --check-save on `dir`: its exit status and its output.
inline std::pair<int, std::string> CheckSaveOutput(const std::filesystem::path& dir) {
  std::FILE* out = std::tmpfile();
  const int status = vrp::CheckSave(dir.string(), out);
  std::rewind(out);
  std::string text;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) text += line;
  std::fclose(out);
  return {status, text};
}
