// The lines of a gamecontrollerdb.txt, kept by the pad type they describe, so
// that a pad is given only its own lines. SDL keeps its mappings in a list it
// searches on every addition: handing it a large file whole costs time that
// grows with the square of its lines. No SDL here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sdl_platform {

// Far above SDL's whole community database (about 600 kB for every platform).
constexpr std::size_t kMaxMappingBytes = 1 << 20;

class PadMappings {
 public:
  // Takes every mapping line of `text` for `platform` (SDL's name of it, as in
  // "platform:Linux,"); comments, blank lines, other platforms' lines and
  // lines that are no mapping are passed over, as SDL does. Returns how many
  // were taken. Time and memory grow linearly with the text.
  int Add(std::string_view text, std::string_view platform);
  // The lines for a pad of this GUID (as SDL writes it: 32 hex digits), in
  // the order they were added; SDL picks among them as it would from the whole file.
  const std::vector<std::string>* For(std::string_view guid) const;
  std::size_t size() const { return count_; }
  void Clear();

 private:
  std::unordered_map<std::string, std::vector<std::string>> byPad_;
  std::size_t count_ = 0;
};

// The key SDL matches pads by: the GUID's 32 hex digits in lower case, with
// the name checksum and the version left out (SDL matches without them too).
// Empty when `guid` is not 32 hex digits.
std::string PadKey(std::string_view guid);

}  // namespace sdl_platform
