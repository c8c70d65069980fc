// The mapping-file reader: any text is taken line by line, and every line
// taken is found again under its own pad's GUID.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/sdl/pad_mappings.h"

// Feeds any bytes to PadMappings::Add as mapping text for "Linux" and checks that the count it
// returns equals size(). It then splits the text on newlines. For each line whose first 32
// characters give a non-empty PadKey, every line kept under that prefix must give the same key.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sdl_platform::PadMappings mappings;
  const int taken = mappings.Add(text, "Linux");
  if (taken < 0 || static_cast<std::size_t>(taken) != mappings.size()) std::abort();
  std::size_t found = 0;
  // A last line without '\n' ends at text.size(), so at becomes size + 1 and the loop stops.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::string key = sdl_platform::PadKey(line.substr(0, std::min<std::size_t>(32, line.size())));
    if (key.empty()) continue;
    if (const auto* lines = mappings.For(line.substr(0, 32))) {
      for (const std::string& kept : *lines)
        if (sdl_platform::PadKey(std::string_view(kept).substr(0, 32)) != key) std::abort();
      found += 1;
    }
  }
  // Lines were taken but no line's prefix found any of them.
  if (taken > 0 && found == 0) std::abort();
  return 0;
}
