/*
 * Reads and writes the line-based replay text: a header of 'field value' lines, optional start
 * fields, then 'COUNT KEYS' input lines closed by 'end'. ReplayParser::Impl takes text in pieces
 * through Feed, cuts it into lines, drops everything after '#', and hands each non-blank line to
 * HeaderLine or InputLine according to the section reached. The first failure is recorded and
 * stops all later work. The table kStartLines drives both the parsing of the start fields and
 * their writing in WriteHeader, so a written replay reads back into the same Start. Finish must
 * come after the last Feed, since it moves the result out.
 */
#include "replay/replay_format.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "core/state_fields.h"
#include "core/tile_codes.h"
#include "stage/tile_map.h"

namespace vrp {
namespace {

// Leftover map cells, one character per tile code.
constexpr char kCellDigits[] = "0123456789abc";
// Each tile code is the index of its character in this string, so the string needs exactly one
// character per code; the parser maps a character back by its offset and the writer by indexing.
static_assert(sizeof kCellDigits - 1 == kTileCodeCount);

// Start positions: whole pixels well outside any reachable place, so nothing overflows.
constexpr long long kPositionLimit = 5120;
// Upper bound for a 'held' counter; it stays below the largest 32-bit int, so a parsed count fits
// the int counters it is stored in.
constexpr long long kHeldLimit = 2'000'000'000;

// A token as it may be shown in an error message: printable, short.
std::string Shown(std::string_view token) {
  std::string out;
  // At most 32 characters are shown, and each byte outside printable ASCII becomes an escape such
  // as \x07, so a damaged file cannot put control bytes into the message.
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
  // At most 18 digits keeps the value below 10^18, under the long long maximum, so the loop cannot
  // overflow before the limit is checked; leading zeros are accepted, so '007' gives 7.
  if (token.empty() || token.size() > 18) return std::nullopt;
  long long value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > limit) return std::nullopt;
  return value;
}

// A leading '-' negates a count parsed under the same limit, so the range is [-limit, limit]; a
// lone '-' leaves an empty token and fails, and '-0' gives 0.
std::optional<long long> ParseSigned(std::string_view token, long long limit) {
  const bool negative = !token.empty() && token[0] == '-';
  const auto value = ParseCount(negative ? token.substr(1) : token, limit);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

std::optional<std::uint64_t> ParseHash(std::string_view token) {
  // Sixteen hex digits at most, each shifted in four bits at a time, so the value always fits 64
  // bits; either letter case is accepted.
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

// Line ends are split off before tokens are read, so '\n' is not listed; '\r' is, so files with
// CRLF line ends read the same.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Takes the next token off the front of `rest`; empty when there is none.
std::string_view NextToken(std::string_view& rest) {
  // Skips leading blanks, takes the run of non-blanks, and leaves `rest` starting just after the
  // token, so repeated calls walk the line; the returned view points into the caller's text.
  std::size_t at = 0;
  while (at < rest.size() && IsSpace(rest[at])) ++at;
  const std::size_t start = at;
  while (at < rest.size() && !IsSpace(rest[at])) ++at;
  const std::string_view token = rest.substr(start, at - start);
  rest.remove_prefix(at);
  return token;
}

// A value of a start field in the file: the state's field it holds, and the
// values it may take (low to high, or only those listed).
struct StartValue {
  const char* part;
  const char* name;
  // Returns a reference into a Start, so the same entry serves both to read a value for writing
  // and to store a parsed one.
  int& (*field)(Start& start);
  long long low = 0, high = 0;
  // When allowedCount is above 0, the value must be one of the first allowedCount entries and
  // low/high are unused; otherwise it must lie in [low, high].
  int allowed[3] = {};
  int allowedCount = 0;
};

// A line of start fields: its word in the file and its values, in order.
struct StartLine {
  const char* word;
  StartValue values[3];
  // How many entries of values are used, and so how many values the line takes.
  int count;
  bool orStage = false;  // the replay's stage counts as unset too
};

// Expands to the part and name strings and a capture-free lambda reaching s.part.name, which
// converts to the field function pointer.
#define VELMORA_START_VALUE(part, name) #part, #name, [](Start& s) -> int& { return s.part.name; }
constexpr StartLine kStartLines[] = {
    {"retries", {{VELMORA_START_VALUE(visit, retryCount), 0, kMaxPasses}}, 1},
    {"cursor", {{VELMORA_START_VALUE(menu, menuRow), 0, 0, {0, 1}, 2}}, 1},
    {"menu", {{VELMORA_START_VALUE(menu, menuStage), 1, kStageCount}}, 1, true},
    {"walk",
     {{VELMORA_START_VALUE(move, walkSpeed), 0, 0, {1, 5}, 2},
      {VELMORA_START_VALUE(move, alignDirection), 0, 0, {0, 1, 2}, 3}},
     2},
    {"jumpheight", {{VELMORA_START_VALUE(move, jumpHeight), 0, 0, {45, 90}, 2}}, 1},
    {"position",
     {{VELMORA_START_VALUE(player, playerX), -kPositionLimit, kPositionLimit},
      {VELMORA_START_VALUE(player, playerY), -kPositionLimit, kPositionLimit},
      {VELMORA_START_VALUE(player, scrollX), -kPositionLimit, 0}},
     3},
    {"checkpoint",
     {{VELMORA_START_VALUE(visit, checkpointX), -kPositionLimit, kPositionLimit},
      {VELMORA_START_VALUE(visit, checkpointY), -kPositionLimit, kPositionLimit},
      {VELMORA_START_VALUE(visit, checkpointScroll), -kPositionLimit, 0}},
     3},
};
#undef VELMORA_START_VALUE
constexpr std::size_t kStartLineCount = std::size(kStartLines);

// The lines hold every field the state's list carries into a run, each once.
constexpr bool StartLinesHoldTheCarriedFields() {
  // Compile-time check: each value must be marked carried by UsesOfStateField, no part/name pair
  // may sit at two table entries (the address comparison skips the entry itself), and the count of
  // values must equal CountStateFields of carried fields; together these mean the table holds
  // exactly the carried fields.
  int values = 0;
  for (const StartLine& line : kStartLines) {
    for (int i = 0; i < line.count; ++i) {
      if ((UsesOfStateField(line.values[i].part, line.values[i].name) & state_field::kCarried) == 0) return false;
      for (const StartLine& other : kStartLines) {
        for (int j = 0; j < other.count; ++j) {
          const bool same = std::string_view(line.values[i].name) == other.values[j].name &&
                            std::string_view(line.values[i].part) == other.values[j].part;
          if (same && &other.values[j] != &line.values[i]) return false;
        }
      }
      ++values;
    }
  }
  return values == CountStateFields(state_field::kCarried);
}
static_assert(StartLinesHoldTheCarriedFields(), "a carried field of core/state_fields.h has no start field");

// The field accessor takes a non-const Start, hence the const_cast; the reference is only read
// here.
int ValueIn(const StartValue& value, const Start& start) { return value.field(const_cast<Start&>(start)); }

// What the title menu's passes leave.
const Start kNoStart{};

// Whether the line says anything the title menu's passes would not leave.
bool Differs(const StartLine& line, const Start& start, int stage) {
  // Compares each value with the default Start. On the menu line, a menuStage equal to the
  // replay's stage also counts as unset, since 0 already means that stage: with stage 7, menuStage
  // 0 or 7 both give false, while 3 gives true.
  for (int i = 0; i < line.count; ++i) {
    const int value = ValueIn(line.values[i], start);
    if (value != ValueIn(line.values[i], kNoStart) && !(line.orStage && value == stage)) return true;
  }
  return false;
}

// Linear search of the table by the line's word; null when the word names no start line.
const StartLine* StartLineOf(std::string_view word) {
  for (const StartLine& line : kStartLines) {
    if (word == line.word) return &line;
  }
  return nullptr;
}

bool IsStartField(std::string_view field) {
  return field == "entry" || field == "held" || field == "leftover" || StartLineOf(field) != nullptr;
}

}  // namespace

// Holds the parse state between pieces: the section reached, which header and start fields were
// seen (to refuse duplicates and to find missing ones at 'input'), the running total of input
// passes, and the unfinished line of the last piece.
class ReplayParser::Impl {
 public:
  void ExpectBytes(long long bytes);
  bool Feed(std::string_view piece);
  ParseResult Finish();

 private:
  enum class Section { Header, Input, Done };

  // Records the fault in result_ and returns false, so callers can write 'return Fail(...)';
  // failed_ makes Feed and Finish stop without parsing more.
  bool Fail(int line, const std::string& message) {
    failed_ = true;
    result_.ok = false;
    result_.line = line;
    result_.error = "line " + std::to_string(line) + ": " + message;
    return false;
  }
  bool Line(std::string_view content);
  bool HeaderLine(int line, std::string_view rest);
  bool StartField(int line, const std::vector<std::string_view>& tokens);
  bool CheckStart(int line);
  bool InputLine(int line, std::string_view rest);

  ParseResult result_;
  bool failed_ = false;
  Section section_ = Section::Header;
  bool sawFormat_ = false, sawStage_ = false, sawMode_ = false, sawOutcome_ = false,
       sawPasses_ = false, sawHash_ = false;
  bool sawEntry_ = false, sawHeld_ = false;
  // Indexed by a line's position in kStartLines.
  bool sawLine_[kStartLineCount] = {};
  // Indexed by leftover row number.
  bool sawLeftover_[kMapRows] = {};
  int leftoverLength_ = -1;  // characters of the first leftover row, checked against the stage at 'input'
  // Sum of the input lines' pass counts, kept to refuse a replay above kMaxPasses.
  long long total_ = 0;
  // Count of lines passed to Line, blank and comment lines included, so error numbers match the
  // file's lines counted from 1.
  int line_ = 0;
  // The part of a line cut by the end of a piece, up to any '#'.
  std::string partial_;
  bool inPartial_ = false;  // a line has begun and not yet ended
  bool inComment_ = false;  // that line's '#' has been seen: the rest is dropped
};

bool ReplayParser::Impl::HeaderLine(int line, std::string_view rest) {
  const std::string_view field = NextToken(rest);
  // Until 'format' has been seen, any other field is refused, so 'format' must be the first
  // non-blank line.
  if (!sawFormat_ && field != "format") {
    return Fail(line, "missing header: a replay starts with 'format " +
                          std::to_string(kFormatVersion) + "'");
  }
  // Start fields are collected as whole token lists because they take differing numbers of values.
  if (IsStartField(field)) {
    std::vector<std::string_view> tokens{field};
    for (std::string_view t = NextToken(rest); !t.empty(); t = NextToken(rest)) tokens.push_back(t);
    return StartField(line, tokens);
  }
  const std::string_view value = NextToken(rest);
  // Looks one token further so that a field followed by extra values can be refused.
  const bool moreValues = !NextToken(rest).empty();
  if (field == "input") {
    if (!value.empty()) return Fail(line, "'input' takes no value");
    // 'format' needs no check here, since any line before it has already failed; the first missing
    // field in this order is reported.
    const char* missing = !sawStage_    ? "stage"
                          : !sawMode_    ? "mode"
                          : !sawOutcome_ ? "outcome"
                          : !sawPasses_  ? "passes"
                          : !sawHash_    ? "hash"
                                         : nullptr;
    if (missing != nullptr) return Fail(line, std::string("missing header field '") + missing + "'");
    // All start fields precede 'input', so this is the one point where they can be checked against
    // the stage and mode.
    if (!CheckStart(line)) return false;
    section_ = Section::Input;
    return true;
  }
  if (value.empty() || moreValues) {
    return Fail(line, "header field '" + Shown(field) + "' takes exactly one value");
  }
  // Shared guard for each field allowed at most once; returns false after recording the fault.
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
    // The limit of 1000 only rejects huge numbers early; stages run from 1 to 20.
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

// The optional fields that say where a run entered by retry or next stage, or
// with state carried from earlier runs, starts.
bool ReplayParser::Impl::StartField(int line, const std::vector<std::string_view>& tokens) {
  const std::string_view field = tokens[0];
  Start& start = result_.replay.start;
  // Number of values after the field's word.
  const std::size_t values = tokens.size() - 1;
  auto once = [&](bool& seen) {
    if (seen) return Fail(line, "header field '" + std::string(field) + "' given twice");
    seen = true;
    return true;
  };
  auto count = [&](std::size_t wanted) {
    if (values == wanted) return true;
    return Fail(line, "header field '" + std::string(field) + "' takes " + std::to_string(wanted) +
                          (wanted == 1 ? " value" : " values"));
  };
  auto number = [&](std::size_t i, long long low, long long high, int& out) {
    // Parses under the larger magnitude of the two bounds, then checks the exact range: for
    // scrollX (-5120 to 0), '-6000' fails at parsing and '10' at the range check.
    const auto value = ParseSigned(tokens[i], std::max(-low, high));
    if (!value || *value < low || *value > high) {
      return Fail(line, "bad " + std::string(field) + " value '" + Shown(tokens[i]) + "' (" +
                            std::to_string(low) + " to " + std::to_string(high) + ")");
    }
    out = static_cast<int>(*value);
    return true;
  };
  auto oneOf = [&](std::size_t i, std::span<const int> allowed, int& out) {
    // Listed values are never negative, so the unsigned parser is enough; the fault message lists
    // the allowed values, as '(1, 5)' for walkSpeed.
    const auto value = ParseCount(tokens[i], 1000);
    if (!value || std::find(allowed.begin(), allowed.end(), static_cast<int>(*value)) == allowed.end()) {
      std::string list;
      for (int a : allowed) list += (list.empty() ? "" : ", ") + std::to_string(a);
      return Fail(line, "bad " + std::string(field) + " value '" + Shown(tokens[i]) + "' (" + list + ")");
    }
    out = static_cast<int>(*value);
    return true;
  };

  if (field == "entry") {
    if (!once(sawEntry_) || !count(1)) return false;
    if (tokens[1] == "title") start.entry = RunEntry::Title;
    else if (tokens[1] == "retry") start.entry = RunEntry::Retry;
    else if (tokens[1] == "next") start.entry = RunEntry::Next;
    else return Fail(line, "bad entry '" + Shown(tokens[1]) + "' (title, retry or next)");
    return true;
  }
  if (const StartLine* given = StartLineOf(field)) {
    // given - kStartLines is the line's table index, used for its seen flag; each value is then
    // parsed straight into the Start through its field reference.
    if (!once(sawLine_[given - kStartLines]) || !count(static_cast<std::size_t>(given->count))) return false;
    for (int i = 0; i < given->count; ++i) {
      const StartValue& value = given->values[i];
      const std::size_t at = static_cast<std::size_t>(i) + 1;
      const bool ok = value.allowedCount > 0
                          ? oneOf(at, std::span<const int>(value.allowed, value.allowedCount), value.field(start))
                          : number(at, value.low, value.high, value.field(start));
      if (!ok) return false;
    }
    return true;
  }
  if (field == "held") {
    if (!once(sawHeld_)) return false;
    if (values == 0) return Fail(line, "header field 'held' takes key names with counts, or '-'");
    // Set even for '-', which stands for every counter at 0, as opposed to the menu's counters
    // when 'held' is absent.
    start.heldGiven = true;
    if (values == 1 && tokens[1] == "-") return true;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      const std::size_t colon = tokens[i].find(':');
      const std::optional<Key> key =
          colon == std::string_view::npos ? std::nullopt : GameKeyNamed(tokens[i].substr(0, colon));
      if (!key) return Fail(line, "bad held key '" + Shown(tokens[i]) + "' (NAME:COUNT)");
      const auto held = ParseCount(tokens[i].substr(colon + 1), kHeldLimit);
      // A zero count is refused, which also lets a nonzero counter below mark a key already given
      // on this line.
      if (!held || *held == 0) {
        return Fail(line, "bad hold count in '" + Shown(tokens[i]) + "' (1 to " + std::to_string(kHeldLimit) + ")");
      }
      int& count = start.held[IndexOf(*key)];
      if (count != 0) return Fail(line, "key '" + Shown(tokens[i].substr(0, colon)) + "' held twice");
      count = static_cast<int>(*held);
    }
    return true;
  }
  // leftover ROW CELLS
  if (!count(2)) return false;
  int row = 0;
  if (!number(1, 0, kMapRows - 1, row)) return false;
  if (sawLeftover_[row]) return Fail(line, "leftover row " + std::to_string(row) + " given twice");
  sawLeftover_[row] = true;
  const std::string_view cells = tokens[2];
  // Every row must have the first row's length; CheckStart later compares that length with the
  // stage's width.
  if (leftoverLength_ >= 0 && static_cast<int>(cells.size()) != leftoverLength_) {
    return Fail(line, "leftover rows of different lengths");
  }
  if (cells.size() > static_cast<std::size_t>(kMapStorageCols)) return Fail(line, "leftover row too long");
  leftoverLength_ = static_cast<int>(cells.size());
  // Cells are right-aligned in storage: with, say, 40 storage columns and an 8-cell row, they fill
  // columns 32 to 39.
  const int first = kMapStorageCols - leftoverLength_;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const char* digit = std::strchr(kCellDigits, cells[i]);
    // strchr also finds the string's terminator, so a '\0' byte in the token is refused
    // explicitly; a found character's offset in kCellDigits is its tile code.
    if (cells[i] == '\0' || digit == nullptr) {
      return Fail(line, "bad leftover cell '" + Shown(cells.substr(i, 1)) + "' (0 to 9, a to c)");
    }
    start.leftover[row][first + static_cast<int>(i)] = static_cast<std::uint8_t>(digit - kCellDigits);
  }
  return true;
}

// Start fields that only make sense together with the stage and mode.
bool ReplayParser::Impl::CheckStart(int line) {
  const Replay& r = result_.replay;
  const Start& start = r.start;
  if (r.mode == Mode::SpeedRun) {
    // Checkpoints are off in speed runs: every run starts at the stage's start.
    if (Differs(*StartLineOf("position"), start, r.stage) || Differs(*StartLineOf("checkpoint"), start, r.stage)) {
      return Fail(line, "a speed run starts at the stage's start: 'position' and 'checkpoint' are for practice");
    }
  }
  // The writer emits the columns from StageCols(stage) up to kMapStorageCols, so a valid row has
  // exactly kMapStorageCols - StageCols(stage) cells.
  if (leftoverLength_ >= 0 && leftoverLength_ != kMapStorageCols - StageCols(r.stage)) {
    return Fail(line, "leftover rows of stage " + std::to_string(r.stage) + " hold " +
                          std::to_string(kMapStorageCols - StageCols(r.stage)) + " cells");
  }
  return true;
}

bool ReplayParser::Impl::InputLine(int line, std::string_view rest) {
  const std::string_view first = NextToken(rest);
  // 'end' must stand alone and moves to the Done section, after which any non-blank line fails.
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
  // Each count is at most kMaxPasses and the running total is refused once above it, so run.passes
  // and the sum stay within int.
  total_ += *count;
  if (total_ > kMaxPasses) {
    return Fail(line, "replay longer than " + std::to_string(kMaxPasses) + " passes");
  }
  KeyRun run;
  run.passes = static_cast<int>(*count);
  // Reads ahead on a copy so that only a lone '-' is skipped as 'no keys'; a line holding just the
  // count also gives an empty key set.
  std::string_view after = rest;
  const std::string_view second = NextToken(after);
  // "-" alone spells "no key".
  if (second == "-" && NextToken(after).empty()) rest = after;
  for (std::string_view name = NextToken(rest); !name.empty(); name = NextToken(rest)) {
    const std::optional<Key> key = GameKeyNamed(name);
    if (!key) return Fail(line, "unknown key name '" + Shown(name) + "'");
    run.keys.Add(*key);
  }
  result_.replay.inputs.push_back(run);
  return true;
}

bool ReplayParser::Impl::Line(std::string_view content) {
  // Counted before the blank test, so line numbers include blank and comment lines.
  ++line_;
  if (const std::size_t hash = content.find('#'); hash != std::string_view::npos) {
    content = content.substr(0, hash);
  }
  std::string_view probe = content;
  // A line blank after its comment is removed is skipped in every section, even after 'end'.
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
  // 1000 bytes reserve 501 runs, and any larger count stops at kMaxPasses.
  if (runs > 0) result_.replay.inputs.reserve(static_cast<std::size_t>(runs));
}

bool ReplayParser::Impl::Feed(std::string_view piece) {
  while (!failed_ && !piece.empty()) {
    const std::size_t end = piece.find('\n');
    const std::string_view upToEnd = end == std::string_view::npos ? piece : piece.substr(0, end);
    // A whole line inside this piece, with nothing pending, is parsed straight from the piece
    // without copying.
    if (end != std::string_view::npos && !inPartial_) {
      if (!Line(upToEnd)) return false;
    } else {
      // Otherwise the text is kept in partial_ up to the first '#', and once a '#' has been seen
      // the rest of that line in later pieces is dropped: with pieces 'sta' and 'ge 3 # x\n', Line
      // gets 'stage 3 '.
      if (!inComment_) {
        const std::size_t hash = upToEnd.find('#');
        partial_.append(upToEnd.substr(0, hash));
        inComment_ = hash != std::string_view::npos;
      }
      inPartial_ = true;
      if (end != std::string_view::npos) {
        const bool ok = Line(partial_);
        partial_.clear();
        // Reset before ok is checked, so the pending-line state is clear whichever way the line
        // went.
        inPartial_ = inComment_ = false;
        if (!ok) return false;
      }
    }
    // Drops the consumed text and its '\n'; a piece without one is consumed whole and waits in
    // partial_.
    piece.remove_prefix(end == std::string_view::npos ? piece.size() : end + 1);
  }
  return !failed_;
}

ParseResult ReplayParser::Impl::Finish() {
  // After a fault the result already holds ok false and the error line.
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
    // Only a text that reached 'end' is ok.
    result_.ok = true;
  }
  return std::move(result_);
}

ReplayParser::ReplayParser() : impl_(std::make_unique<Impl>()) {}
ReplayParser::~ReplayParser() = default;
void ReplayParser::ExpectBytes(long long bytes) { impl_->ExpectBytes(bytes); }
bool ReplayParser::Feed(std::string_view piece) { return impl_->Feed(piece); }
ParseResult ReplayParser::Finish() { return impl_->Finish(); }

long long Replay::TotalInputPasses() const {
  long long total = 0;
  for (const KeyRun& run : inputs) total += run.passes;
  return total;
}

ParseResult ParseReplay(std::string_view text) {
  ReplayParser parser;
  parser.Feed(text);
  return parser.Finish();
}

void TextOut::Put(std::string_view text) {
  if (grow_ != nullptr) {
    grow_->append(text);
    return;
  }
  // Fixed buffer: copies what fits and sets overflow_, which stays set; size_ never passes
  // capacity_, so later calls copy nothing.
  const std::size_t room = capacity_ - size_;
  const std::size_t n = std::min(room, text.size());
  std::memcpy(buffer_ + size_, text.data(), n);
  size_ += n;
  if (n < text.size()) overflow_ = true;
}

void TextOut::PutNumber(long long value) {
  // 24 chars hold any long long in decimal, sign and terminator included.
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%lld", value);
  Put(std::string_view(digits, static_cast<std::size_t>(n)));
}

void WriteComment(TextOut& out, std::string_view line) {
  // An empty line becomes a bare '#' without trailing space; the parser drops everything from '#'
  // on, so these lines are ignored on reading.
  out.Put(line.empty() ? "#" : "# ");
  out.Put(line);
  out.Put("\n");
}

void WriteHeader(TextOut& out, const Replay& replay) {
  char hash[24];
  // Sixteen zero-padded lowercase hex digits, the most ParseHash accepts.
  std::snprintf(hash, sizeof hash, "%016" PRIx64, replay.hash);
  auto field = [&](const char* name, std::initializer_list<long long> values) {
    out.Put(name);
    for (long long v : values) {
      out.Put(" ");
      out.PutNumber(v);
    }
    out.Put("\n");
  };
  field("format", {kFormatVersion});
  field("stage", {replay.stage});
  out.Put("mode ");
  out.Put(ModeName(replay.mode));
  out.Put("\noutcome ");
  out.Put(OutcomeName(replay.outcome));
  out.Put("\n");
  field("passes", {replay.passes});
  out.Put("hash ");
  out.Put(hash);
  out.Put("\n");

  // Start fields, only where the run did not start as the title menu leaves a game.
  const Start& start = replay.start;
  // The entry is written only when it is not the default Title.
  if (start.entry != kNoStart.entry) {
    out.Put("entry ");
    out.Put(EntryName(start.entry));
    out.Put("\n");
  }
  for (const StartLine& line : kStartLines) {
    // A start line is written only when Differs finds a value away from the default, mirroring the
    // parser, where an absent line leaves the default.
    if (!Differs(line, start, replay.stage)) continue;
    out.Put(line.word);
    for (int i = 0; i < line.count; ++i) {
      out.Put(" ");
      out.PutNumber(ValueIn(line.values[i], start));
    }
    out.Put("\n");
  }
  if (start.heldGiven) {
    out.Put("held");
    bool any = false;
    for (int i = 0; i < kGameKeyCount; ++i) {
      if (start.held[i] == 0) continue;
      out.Put(" ");
      out.Put(kKeyNames[i]);
      out.Put(":");
      out.PutNumber(start.held[i]);
      any = true;
    }
    // With no nonzero counter the line is 'held -', which the parser reads back as heldGiven with
    // every counter 0.
    out.Put(any ? "\n" : " -\n");
  }
  // Leftover columns start at the stage's width; rows whose cells there are all 0 are left out,
  // and written rows all span the same columns, as the parser requires.
  const int first = StageCols(replay.stage);
  for (int row = 0; row < kMapRows; ++row) {
    bool any = false;
    for (int col = first; col < kMapStorageCols; ++col) any = any || start.leftover[row][col] != 0;
    if (!any) continue;
    out.Put("leftover ");
    out.PutNumber(row);
    out.Put(" ");
    char cells[kMapStorageCols + 1];
    int n = 0;
    for (int col = first; col < kMapStorageCols; ++col) {
      const int code = start.leftover[row][col];
      // A code outside the table is written as '0'.
      cells[n++] = code >= 0 && code < kTileCodeCount ? kCellDigits[code] : '0';
    }
    out.Put(std::string_view(cells, static_cast<std::size_t>(n)));
    out.Put("\n");
  }
  out.Put("input\n");
}

void WriteInputLine(TextOut& out, const KeyRun& run) {
  out.PutNumber(run.passes);
  // An empty key set is written as '-', the form InputLine reads as 'no keys'.
  if (run.keys.empty()) out.Put(" -");
  for (Key key : run.keys) {
    out.Put(" ");
    out.Put(KeyName(key));
  }
  out.Put("\n");
}

void WriteEnd(TextOut& out) { out.Put("end\n"); }

std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comment) {
  std::string text;
  // A growing string, so nothing is cut off and overflow never arises.
  TextOut out(text);
  for (const std::string& line : comment) WriteComment(out, line);
  WriteHeader(out, replay);
  for (const KeyRun& run : replay.inputs) WriteInputLine(out, run);
  WriteEnd(out);
  return text;
}

std::optional<Key> GameKeyNamed(std::string_view name) {
  const std::optional<Key> key = KeyNamed(name);
  // Names KeyNamed knows but IsGameKey rejects are treated as unknown.
  if (key && IsGameKey(*key)) return key;
  return std::nullopt;
}

const char* EntryName(RunEntry entry) {
  switch (entry) {
    case RunEntry::Title: return "title";
    case RunEntry::Retry: return "retry";
    case RunEntry::Next: return "next";
    case RunEntry::None: break;
  }
  // None has no name in the file; it and any value outside the enum give '?'.
  return "?";
}

// Every value other than SpeedRun reads as 'practice'.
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
