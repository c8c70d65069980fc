// The .vrp replay format: a small header, then the keys held in every pass as
// run-length lines. The whole format is described in docs/replays.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrp {

constexpr int kFormatVersion = 1;
// Far more than any stage needs; keeps a damaged count from running for hours.
constexpr long long kMaxPasses = 10'000'000;

enum class Mode { Practice, SpeedRun };
// Where the run stands after its last pass.
enum class Outcome { Cleared, Dead, Running, Title };

// `passes` consecutive passes with exactly these keys held (DirectInput codes,
// no repeats, in the order first written).
struct InputRun {
  int passes = 0;
  std::vector<std::uint8_t> keys;
};

struct Replay {
  int stage = 1;
  Mode mode = Mode::SpeedRun;
  Outcome outcome = Outcome::Cleared;
  int passes = 0;           // frameCount after the last pass
  std::uint64_t hash = 0;   // StateHash after the last pass
  std::vector<InputRun> inputs;
  long long TotalInputPasses() const;
};

struct ParseResult {
  bool ok = false;
  Replay replay;
  int line = 0;       // 1-based line of the error, 0 when ok
  std::string error;  // "line 7: unknown key name 'Rigth'"
};

ParseResult ParseReplay(std::string_view text);

// The text of a replay; `comment` lines (without '#') go at the top.
std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comment);

// Key names used in input lines; -1 / nullptr for codes and names the format does not know.
int KeyCode(std::string_view name);
const char* KeyName(int code);

const char* ModeName(Mode mode);
const char* OutcomeName(Outcome outcome);

}  // namespace vrp
