// The .vrp replay format: a small header, then the keys held in every pass as
// run-length lines. The whole format is described in docs/replays.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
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

// The keys the format names (every key the game reads), one bit each: a
// replay holds millions of runs, so each run's keys take four bytes.
class KeySet {
 public:
  KeySet() = default;
  // From DirectInput codes; a code the format has no name for is left out.
  KeySet(std::initializer_list<std::uint8_t> codes) {
    for (std::uint8_t code : codes) Insert(code);
  }
  // Implicit: the solver and the tests build runs from lists of codes.
  KeySet(const std::vector<std::uint8_t>& codes) {
    for (std::uint8_t code : codes) Insert(code);
  }
  // False for a code the format has no name for.
  bool Insert(int code);
  bool empty() const { return bits_ == 0; }
  std::size_t size() const;
  friend bool operator==(const KeySet&, const KeySet&) = default;

  // The codes held, in the order of the format's key-name table.
  class const_iterator {
   public:
    using value_type = std::uint8_t;
    using difference_type = std::ptrdiff_t;
    const_iterator() = default;
    const_iterator(std::uint32_t bits) : bits_(bits) {}
    std::uint8_t operator*() const;
    const_iterator& operator++() {
      bits_ &= bits_ - 1;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const_iterator, const_iterator) = default;

   private:
    std::uint32_t bits_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::uint8_t;
  const_iterator begin() const { return const_iterator(bits_); }
  const_iterator end() const { return const_iterator(0); }

 private:
  std::uint32_t bits_ = 0;
};

// `passes` consecutive passes with exactly these keys held.
struct InputRun {
  int passes = 0;
  KeySet keys;
};
static_assert(sizeof(InputRun) == 8, "a run stays two words: replays hold millions of them");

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

// Parses a replay while it is read: the text may come in pieces cut anywhere,
// and only the line being read is kept, never the whole text.
class ReplayParser {
 public:
  ReplayParser();
  ~ReplayParser();
  ReplayParser(const ReplayParser&) = delete;
  ReplayParser& operator=(const ReplayParser&) = delete;

  // Room for the runs a text of this many bytes can hold, so that the list of
  // runs is never copied to grow. Untouched room costs no memory.
  void ExpectBytes(long long bytes);
  // The next piece of the text. False once the text has a fault (then the
  // rest need not be read).
  bool Feed(std::string_view piece);
  // The replay, or the first fault with its line; call once, after the last piece.
  ParseResult Finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The text of a replay; `comment` lines (without '#') go at the top.
std::string FormatReplay(const Replay& replay, const std::vector<std::string>& comment);

// Key names used in input lines; -1 / nullptr for codes and names the format does not know.
int KeyCode(std::string_view name);
const char* KeyName(int code);

const char* ModeName(Mode mode);
const char* OutcomeName(Outcome outcome);

}  // namespace vrp
