/*
 * Splits gamecontrollerdb text into lines, keeps those whose platform field matches, and files
 * each under a normalised GUID key so that a pad is given only its own lines. PadKey normalises
 * for both Add and For, so a stored line and a looked-up pad meet at one key when their GUIDs
 * agree outside the zeroed digits. count_ sums the lines taken across Add calls until Clear.
 */
#include "platform/sdl/pad_mappings.h"

namespace sdl_platform {
namespace {

constexpr std::size_t kGuidDigits = 32;

// A case-insensitive compare for ASCII letters only, so "linux" matches "Linux"; every other byte
// must match exactly.
bool SamePlatform(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// SDL reads a file's line only when it names its platform, and only up to the next comma.
bool ForPlatform(std::string_view line, std::string_view platform) {
  // The value runs from the first "platform:" to the next comma; a value with no comma after it
  // fails the match, so that line is passed over.
  constexpr std::string_view kField = "platform:";
  const std::size_t at = line.find(kField);
  if (at == std::string_view::npos) return false;
  const std::string_view rest = line.substr(at + kField.size());
  const std::size_t comma = rest.find(',');
  return comma != std::string_view::npos && SamePlatform(rest.substr(0, comma), platform);
}

}  // namespace

std::string PadKey(std::string_view guid) {
  if (guid.size() != kGuidDigits) return {};
  std::string key(guid);
  for (std::size_t i = 0; i < key.size(); ++i) {
    char& c = key[i];
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    // Upper-case hex is lowered first, so "ABC…" and "abc…" give one key; the zeroed digits must
    // still have been hex.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    // Bytes 2-3 hold the checksum of the pad's name, bytes 12-13 its version.
    if ((i >= 4 && i < 8) || (i >= 24 && i < 28)) c = '0';
  }
  return key;
}

int PadMappings::Add(std::string_view text, std::string_view platform) {
  int taken = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // With no newline left, `end` is npos: the rest is the last line and the loop ends.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    // The trim above lets CRLF files and trailing blanks match like LF ones.
    if (line.empty() || line.front() == '#' || !ForPlatform(line, platform)) continue;
    const std::string key = PadKey(line.substr(0, line.find(',')));
    if (key.empty()) continue;
    // Duplicate lines for a pad are all kept, in file order.
    byPad_[key].emplace_back(line);
    ++count_;
    ++taken;
  }
  return taken;
}

const std::vector<std::string>* PadMappings::For(std::string_view guid) const {
  const auto found = byPad_.find(PadKey(guid));
  // A bad GUID gives the empty key, which Add never stores, so it yields nullptr.
  return found == byPad_.end() ? nullptr : &found->second;
}

void PadMappings::Clear() {
  byPad_.clear();
  count_ = 0;
}

}  // namespace sdl_platform
