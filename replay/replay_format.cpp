#include "replay/replay_format.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <cinttypes>
#include <cstdio>
#include <optional>

#include "core/keys.h"

namespace vrp {
namespace {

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

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Takes the next token off the front of `rest`; empty when there is none.
std::string_view NextToken(std::string_view& rest) {
  std::size_t at = 0;
  while (at < rest.size() && IsSpace(rest[at])) ++at;
  const std::size_t start = at;
  while (at < rest.size() && !IsSpace(rest[at])) ++at;
  const std::string_view token = rest.substr(start, at - start);
  rest.remove_prefix(at);
  return token;
}

}  // namespace

class ReplayParser::Impl {
 public:
  void ExpectBytes(long long bytes);
  bool Feed(std::string_view piece);
  ParseResult Finish();

 private:
  enum class Section { Header, Input, Done };

  bool Fail(int line, const std::string& message) {
    failed_ = true;
    result_.ok = false;
    result_.line = line;
    result_.error = "line " + std::to_string(line) + ": " + message;
    return false;
  }
  bool Line(std::string_view content);
  bool HeaderLine(int line, std::string_view rest);
  bool InputLine(int line, std::string_view rest);

  ParseResult result_;
  bool failed_ = false;
  Section section_ = Section::Header;
  bool sawFormat_ = false, sawStage_ = false, sawMode_ = false, sawOutcome_ = false,
       sawPasses_ = false, sawHash_ = false;
  long long total_ = 0;
  int line_ = 0;
  // The part of a line cut by the end of a piece, up to any '#'.
  std::string partial_;
  bool inPartial_ = false;  // a line has begun and not yet ended
  bool inComment_ = false;  // that line's '#' has been seen: the rest is dropped
};

bool ReplayParser::Impl::HeaderLine(int line, std::string_view rest) {
  const std::string_view field = NextToken(rest);
  if (!sawFormat_ && field != "format") {
    return Fail(line, "missing header: a replay starts with 'format " +
                          std::to_string(kFormatVersion) + "'");
  }
  const std::string_view value = NextToken(rest);
  const bool moreValues = !NextToken(rest).empty();
  if (field == "input") {
    if (!value.empty()) return Fail(line, "'input' takes no value");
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
  if (value.empty() || moreValues) {
    return Fail(line, "header field '" + Shown(field) + "' takes exactly one value");
  }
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

bool ReplayParser::Impl::InputLine(int line, std::string_view rest) {
  const std::string_view first = NextToken(rest);
  if (first == "end") {
    if (!NextToken(rest).empty()) return Fail(line, "'end' takes no value");
    section_ = Section::Done;
    return true;
  }
  const auto count = ParseCount(first, kMaxPasses);
  if (!count || *count == 0) {
    return Fail(line, "bad pass count '" + Shown(first) + "' (a whole number from 1 to " +
                          std::to_string(kMaxPasses) + ")");
  }
  total_ += *count;
  if (total_ > kMaxPasses) {
    return Fail(line, "replay longer than " + std::to_string(kMaxPasses) + " passes");
  }
  InputRun run;
  run.passes = static_cast<int>(*count);
  std::string_view after = rest;
  const std::string_view second = NextToken(after);
  // "-" alone spells "no key".
  if (second == "-" && NextToken(after).empty()) rest = after;
  for (std::string_view name = NextToken(rest); !name.empty(); name = NextToken(rest)) {
    const int code = KeyCode(name);
    if (code < 0) return Fail(line, "unknown key name '" + Shown(name) + "'");
    run.keys.Insert(code);
  }
  result_.replay.inputs.push_back(run);
  return true;
}

bool ReplayParser::Impl::Line(std::string_view content) {
  ++line_;
  if (const std::size_t hash = content.find('#'); hash != std::string_view::npos) {
    content = content.substr(0, hash);
  }
  std::string_view probe = content;
  if (NextToken(probe).empty()) return true;
  switch (section_) {
    case Section::Header: return HeaderLine(line_, content);
    case Section::Input: return InputLine(line_, content);
    case Section::Done: return Fail(line_, "text after 'end'");
  }
  return true;
}

void ReplayParser::Impl::ExpectBytes(long long bytes) {
  // Every run takes at least two bytes ("1" and a line end), and no replay
  // holds more runs than passes.
  const long long runs = std::min(bytes / 2 + 1, kMaxPasses);
  if (runs > 0) result_.replay.inputs.reserve(static_cast<std::size_t>(runs));
}

bool ReplayParser::Impl::Feed(std::string_view piece) {
  while (!failed_ && !piece.empty()) {
    const std::size_t end = piece.find('\n');
    const std::string_view upToEnd = end == std::string_view::npos ? piece : piece.substr(0, end);
    if (end != std::string_view::npos && !inPartial_) {
      if (!Line(upToEnd)) return false;
    } else {
      if (!inComment_) {
        const std::size_t hash = upToEnd.find('#');
        partial_.append(upToEnd.substr(0, hash));
        inComment_ = hash != std::string_view::npos;
      }
      inPartial_ = true;
      if (end != std::string_view::npos) {
        const bool ok = Line(partial_);
        partial_.clear();
        inPartial_ = inComment_ = false;
        if (!ok) return false;
      }
    }
    piece.remove_prefix(end == std::string_view::npos ? piece.size() : end + 1);
  }
  return !failed_;
}

ParseResult ReplayParser::Impl::Finish() {
  if (failed_) return std::move(result_);
  // A last line without a line end still counts.
  if (inPartial_ && !Line(partial_)) return std::move(result_);
  const int last = line_ == 0 ? 1 : line_;
  if (!sawFormat_) {
    Fail(last, "missing header: the file holds no 'format " + std::to_string(kFormatVersion) + "' line");
  } else if (section_ == Section::Header) {
    Fail(last, "truncated file: the header has no 'input' line");
  } else if (section_ == Section::Input) {
    Fail(last, "truncated file: no 'end' line after the input");
  } else {
    result_.ok = true;
  }
  return std::move(result_);
}

ReplayParser::ReplayParser() : impl_(std::make_unique<Impl>()) {}
ReplayParser::~ReplayParser() = default;
void ReplayParser::ExpectBytes(long long bytes) { impl_->ExpectBytes(bytes); }
bool ReplayParser::Feed(std::string_view piece) { return impl_->Feed(piece); }
ParseResult ReplayParser::Finish() { return impl_->Finish(); }

namespace {

struct NamedKeyIndex {
  std::uint8_t indexOf[256];
};

// Bit i of a KeySet is kKeys[i]; 0xFF marks a code without a name.
constexpr NamedKeyIndex kIndex = [] {
  NamedKeyIndex t{};
  for (auto& i : t.indexOf) i = 0xFF;
  for (std::size_t i = 0; i < std::size(kKeys); ++i) t.indexOf[kKeys[i].code] = static_cast<std::uint8_t>(i);
  return t;
}();
static_assert(std::size(kKeys) <= 32, "one bit a key in a 32-bit set");

}  // namespace

long long Replay::TotalInputPasses() const {
  long long total = 0;
  for (const InputRun& run : inputs) total += run.passes;
  return total;
}

bool KeySet::Insert(int code) {
  if (code < 0 || code > 255 || kIndex.indexOf[code] == 0xFF) return false;
  bits_ |= std::uint32_t{1} << kIndex.indexOf[code];
  return true;
}

std::size_t KeySet::size() const { return static_cast<std::size_t>(std::popcount(bits_)); }

std::uint8_t KeySet::const_iterator::operator*() const {
  return static_cast<std::uint8_t>(kKeys[std::countr_zero(bits_)].code);
}

ParseResult ParseReplay(std::string_view text) {
  ReplayParser parser;
  parser.Feed(text);
  return parser.Finish();
}

std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comment) {
  std::string out;
  for (const std::string& line : comment) out += line.empty() ? "#\n" : "# " + line + "\n";
  char hash[24];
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
    if (run.keys.empty()) out += " -";
    for (std::uint8_t key : run.keys) out += std::string(" ") + KeyName(key);
    out += "\n";
  }
  out += "end\n";
  return out;
}

int KeyCode(std::string_view name) {
  for (const NamedKey& k : kKeys) {
    if (name == k.name) return k.code;
  }
  return -1;
}

const char* KeyName(int code) {
  for (const NamedKey& k : kKeys) {
    if (code == k.code) return k.name;
  }
  return nullptr;
}

const char* ModeName(Mode mode) { return mode == Mode::SpeedRun ? "speedrun" : "practice"; }

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Cleared: return "cleared";
    case Outcome::Dead: return "dead";
    case Outcome::Running: return "running";
    case Outcome::Title: return "title";
  }
  return "?";
}

}  // namespace vrp
