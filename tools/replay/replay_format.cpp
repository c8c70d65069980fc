/*
 * Reads and writes the line-based replay text: one-value header fields starting with "format", an
 * "input" line, one line per run of passes with the keys held, and a closing "end". ParseReplay
 * hands the text to a fresh Parser. The Parser cuts '#' comments, splits each line into tokens,
 * handles it according to the current section, and stops at the first fault with its line number
 * in the message. FormatReplay writes the same layout back, using KeyName, the mode and outcome
 * names, and a 16-digit hex hash in a form ParseHash reads again. KeyCode and KeyName are the two
 * lookup directions of the one kKeys table.
 */
#include "tools/replay/replay_format.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <optional>

#include "core/keys.h"

namespace vrp {
namespace {

// Pairs a key's text name with its key code; each entry serves both KeyCode and KeyName.
struct NamedKey {
  const char* name;
  int code;
};

// Every key the game reads, under one name each.
constexpr NamedKey kKeys[] = {
    {"Right", key::Right},      {"Left", key::Left},       {"Up", key::Up},
    {"Down", key::Down},        {"Z", key::Z},             {"W", key::W},
    {"A", key::A},              {"S", key::S},             {"D", key::D},
    {"Space", key::Space},      {"LShift", key::LeftShift}, {"RShift", key::RightShift},
    {"LCtrl", key::LeftCtrl},   {"RCtrl", key::RightCtrl}, {"Esc", key::Esc},
    {"F", key::F},              {"R", key::R},             {"Delete", key::Delete},
    {"F2", key::F2},            {"End", key::End},         {"Enter", key::Enter},
};

// A token as it may be shown in an error message: printable, short.
std::string Shown(std::string_view token) {
  std::string out;
  // Only the first 32 bytes are shown, each byte outside printable ASCII as \xNN (a tab gives
  // "\x09"), with "..." marking a cut.
  for (std::size_t i = 0; i < token.size() && i < 32; ++i) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (token.size() > 32) out += "...";
  return out;
}

// Whole decimal number in [0, limit]; no sign, no spaces, no overflow.
std::optional<long long> ParseCount(std::string_view token, long long limit) {
  // At most 18 digits: the largest, 999,999,999,999,999,999, is below 2^63 − 1 (about 9.22e18), so
  // value * 10 + digit cannot overflow before the limit check.
  if (token.empty() || token.size() > 18) return std::nullopt;
  long long value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > limit) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> ParseHash(std::string_view token) {
  // Sixteen hex digits fill 64 bits exactly, so no shift loses bits; either letter case is
  // accepted, and "ff" gives 255.
  if (token.empty() || token.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : token) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

// '\r' counts as a space so CRLF files parse; '\n' never reaches here because Run splits the lines
// first.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// "  3  Z\tLeft\r" gives "3", "Z", "Left"; a blank line gives an empty vector, which Run skips.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsSpace(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !IsSpace(line[at])) ++at;
    if (at > start) out.push_back(line.substr(start, at - start));
  }
  return out;
}

// Single use: the section, the seen-flags and total_ only move forward, so ParseReplay builds a
// new Parser for each text.
class Parser {
 public:
  ParseResult Run(std::string_view text);

 private:
  enum class Section { Header, Input, Done };

  // Always returns false so callers can write `return Fail(...)`; Run returns at the first false,
  // so only the first fault is recorded.
  bool Fail(int line, const std::string& message) {
    result_.ok = false;
    result_.line = line;
    result_.error = "line " + std::to_string(line) + ": " + message;
    return false;
  }
  bool HeaderLine(int line, const std::vector<std::string_view>& tokens);
  bool InputLine(int line, const std::vector<std::string_view>& tokens);

  ParseResult result_;
  Section section_ = Section::Header;
  // One flag per header field, set by `once` below; all but sawFormat_ are checked when "input"
  // arrives.
  bool sawFormat_ = false, sawStage_ = false, sawMode_ = false, sawOutcome_ = false,
       sawPasses_ = false, sawHash_ = false;
  // Running sum of input pass counts, checked against kMaxPasses after every input line.
  long long total_ = 0;
};

bool Parser::HeaderLine(int line, const std::vector<std::string_view>& tokens) {
  const std::string_view field = tokens[0];
  // "format" must be the first non-blank line; any other field before it, "input" included,
  // reports the missing header.
  if (!sawFormat_ && field != "format") {
    return Fail(line, "missing header: a replay starts with 'format " +
                          std::to_string(kFormatVersion) + "'");
  }
  if (field == "input") {
    if (tokens.size() != 1) return Fail(line, "'input' takes no value");
    // Names the first missing field in the fixed order stage, mode, outcome, passes, hash,
    // whatever order the file used.
    const char* missing = !sawStage_    ? "stage"
                          : !sawMode_    ? "mode"
                          : !sawOutcome_ ? "outcome"
                          : !sawPasses_  ? "passes"
                          : !sawHash_    ? "hash"
                                         : nullptr;
    if (missing != nullptr) return Fail(line, std::string("missing header field '") + missing + "'");
    section_ = Section::Input;
    return true;
  }
  if (tokens.size() != 2) {
    return Fail(line, "header field '" + Shown(field) + "' takes exactly one value");
  }
  const std::string_view value = tokens[1];
  // Marks the field as seen, or fails when it appears a second time.
  auto once = [&](bool& seen) {
    if (seen) return Fail(line, "header field '" + std::string(field) + "' given twice");
    seen = true;
    return true;
  };
  Replay& r = result_.replay;
  if (field == "format") {
    if (!once(sawFormat_)) return false;
    const auto version = ParseCount(value, 1'000'000);
    if (!version) return Fail(line, "bad format version '" + Shown(value) + "'");
    if (*version != kFormatVersion) {
      return Fail(line, "format version " + std::to_string(*version) + " is not supported (this tool reads " +
                            std::to_string(kFormatVersion) + ")");
    }
  } else if (field == "stage") {
    if (!once(sawStage_)) return false;
    // Parsed with a wide limit, then held to 1 to 20, so "0", "21" and "abc" all fail with the
    // same range message.
    const auto stage = ParseCount(value, 1'000);
    if (!stage || *stage < 1 || *stage > 20) return Fail(line, "bad stage '" + Shown(value) + "' (1 to 20)");
    r.stage = static_cast<int>(*stage);
  } else if (field == "mode") {
    if (!once(sawMode_)) return false;
    if (value == "speedrun") r.mode = Mode::SpeedRun;
    else if (value == "practice") r.mode = Mode::Practice;
    else return Fail(line, "bad mode '" + Shown(value) + "' (speedrun or practice)");
  } else if (field == "outcome") {
    if (!once(sawOutcome_)) return false;
    if (value == "cleared") r.outcome = Outcome::Cleared;
    else if (value == "dead") r.outcome = Outcome::Dead;
    else if (value == "running") r.outcome = Outcome::Running;
    else if (value == "title") r.outcome = Outcome::Title;
    else return Fail(line, "bad outcome '" + Shown(value) + "' (cleared, dead, running or title)");
  } else if (field == "passes") {
    if (!once(sawPasses_)) return false;
    // The header's passes value is not compared here with the sum of the input lines.
    const auto passes = ParseCount(value, kMaxPasses);
    if (!passes) return Fail(line, "bad number of passes '" + Shown(value) + "'");
    r.passes = static_cast<int>(*passes);
  } else if (field == "hash") {
    if (!once(sawHash_)) return false;
    const auto hash = ParseHash(value);
    if (!hash) return Fail(line, "bad hash '" + Shown(value) + "' (up to 16 hex digits)");
    r.hash = *hash;
  } else {
    return Fail(line, "unknown header field '" + Shown(field) + "'");
  }
  return true;
}

bool Parser::InputLine(int line, const std::vector<std::string_view>& tokens) {
  if (tokens[0] == "end") {
    if (tokens.size() != 1) return Fail(line, "'end' takes no value");
    section_ = Section::Done;
    return true;
  }
  const auto count = ParseCount(tokens[0], kMaxPasses);
  // A zero count is refused: every input line covers at least one pass.
  if (!count || *count == 0) {
    return Fail(line, "bad pass count '" + Shown(tokens[0]) + "' (a whole number from 1 to " +
                          std::to_string(kMaxPasses) + ")");
  }
  total_ += *count;
  // With each count at most kMaxPasses and the total at most kMaxPasses before adding, the long
  // long sum cannot overflow; the line that first passes the limit is the one reported.
  if (total_ > kMaxPasses) {
    return Fail(line, "replay longer than " + std::to_string(kMaxPasses) + " passes");
  }
  InputRun run;
  run.passes = static_cast<int>(*count);
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    // "-" means no key only when it is the sole key token: "5 -" gives five passes with no keys,
    // while "5 - Z" fails on the unknown key name "-".
    if (tokens[i] == "-" && tokens.size() == 2) break;  // "-" spells "no key"
    const int code = KeyCode(tokens[i]);
    if (code < 0) return Fail(line, "unknown key name '" + Shown(tokens[i]) + "'");
    const auto key = static_cast<std::uint8_t>(code);
    // Repeated keys are dropped and first-seen order kept: "2 Z A Z" gives the keys Z, A.
    if (std::find(run.keys.begin(), run.keys.end(), key) == run.keys.end()) run.keys.push_back(key);
  }
  result_.replay.inputs.push_back(std::move(run));
  return true;
}

ParseResult Parser::Run(std::string_view text) {
  int line = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++line;
    // A last line without a newline runs to the end of the text.
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(at, end - at);
    at = end + 1;
    // '#' anywhere starts a comment, so no header value or key name can contain '#'.
    if (const std::size_t hash = content.find('#'); hash != std::string_view::npos) {
      content = content.substr(0, hash);
    }
    const auto tokens = Tokens(content);
    if (tokens.empty()) continue;
    bool ok = true;
    switch (section_) {
      case Section::Header: ok = HeaderLine(line, tokens); break;
      case Section::Input: ok = InputLine(line, tokens); break;
      // Any non-blank, non-comment line after "end" is a fault.
      case Section::Done: ok = Fail(line, "text after 'end'"); break;
    }
    if (!ok) return result_;
  }
  // Count the line that a final newline would open as the end of the file.
  const int last = line == 0 ? 1 : line;
  if (!sawFormat_) {
    Fail(last, "missing header: the file holds no 'format " + std::to_string(kFormatVersion) + "' line");
  } else if (section_ == Section::Header) {
    Fail(last, "truncated file: the header has no 'input' line");
  } else if (section_ == Section::Input) {
    Fail(last, "truncated file: no 'end' line after the input");
  } else {
    result_.ok = true;
  }
  return result_;
}

}  // namespace

long long Replay::TotalInputPasses() const {
  long long total = 0;
  // Summed in long long, matching the limit check the parser applies to total_.
  for (const InputRun& run : inputs) total += run.passes;
  return total;
}

ParseResult ParseReplay(std::string_view text) { return Parser().Run(text); }

std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comment) {
  std::string out;
  // An empty comment line is written as a bare "#", with no trailing space.
  for (const std::string& line : comment) out += line.empty() ? "#\n" : "# " + line + "\n";
  char hash[24];
  // Zero-padded lowercase hex: hash 255 gives "00000000000000ff", sixteen digits, which ParseHash
  // accepts.
  std::snprintf(hash, sizeof hash, "%016" PRIx64, replay.hash);
  out += "format " + std::to_string(kFormatVersion) + "\n";
  out += "stage " + std::to_string(replay.stage) + "\n";
  out += std::string("mode ") + ModeName(replay.mode) + "\n";
  out += std::string("outcome ") + OutcomeName(replay.outcome) + "\n";
  out += "passes " + std::to_string(replay.passes) + "\n";
  out += std::string("hash ") + hash + "\n";
  out += "input\n";
  for (const InputRun& run : replay.inputs) {
    out += std::to_string(run.passes);
    // An empty key list is written as " -", which InputLine reads back as no keys.
    if (run.keys.empty()) out += " -";
    for (std::uint8_t key : run.keys) out += std::string(" ") + KeyName(key);
    out += "\n";
  }
  out += "end\n";
  return out;
}

int KeyCode(std::string_view name) {
  // Exact, case-sensitive match over the table: "z" gives −1.
  for (const NamedKey& k : kKeys) {
    if (name == k.name) return k.code;
  }
  return -1;
}

const char* KeyName(int code) {
  for (const NamedKey& k : kKeys) {
    if (code == k.code) return k.name;
  }
  // Codes not in kKeys give nullptr.
  return nullptr;
}

// Any mode other than SpeedRun is named "practice".
const char* ModeName(Mode mode) { return mode == Mode::SpeedRun ? "speedrun" : "practice"; }

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Cleared: return "cleared";
    case Outcome::Dead: return "dead";
    case Outcome::Running: return "running";
    case Outcome::Title: return "title";
  }
  // Reached only for a value outside the four listed outcomes.
  return "?";
}

}  // namespace vrp
