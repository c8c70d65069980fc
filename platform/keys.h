// The keys the game and its programs read, named once for the door and the
// game alike: the keyboard, the pads and the page fill a KeySet per pass, the
// rules count how long each key is held, and replays write the game's keys
// by these names.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>

// Every key, in order. The game's own keys come first, in the order of the
// bits of a replay's key set; after them the keys of the programs around the
// game (the ghost, watching a replay).
#define VELMORA_KEYS(X)                                                                          \
  X(Right) X(Left) X(Up) X(Down) X(Z) X(W) X(A) X(S) X(D) X(Space) X(LShift) X(RShift) X(LCtrl) \
  X(RCtrl) X(Esc) X(F) X(R) X(Delete) X(F2) X(End) X(Enter)                                     \
  X(G) X(Period) X(Comma) X(Minus) X(Equals) X(PadMinus) X(PadPlus) X(Home)

enum class Key : std::uint8_t {
#define VELMORA_KEY_ENUM(name) name,
  VELMORA_KEYS(VELMORA_KEY_ENUM)
#undef VELMORA_KEY_ENUM
};

inline constexpr std::string_view kKeyNames[] = {
#define VELMORA_KEY_NAME(name) #name,
    VELMORA_KEYS(VELMORA_KEY_NAME)
#undef VELMORA_KEY_NAME
};
#undef VELMORA_KEYS

constexpr int kKeyCount = static_cast<int>(std::size(kKeyNames));
// Right to Enter: the keys of play, the only ones a replay holds.
constexpr int kGameKeyCount = static_cast<int>(Key::Enter) + 1;
static_assert(kKeyCount <= 32, "a key set is one 32-bit word");

constexpr int IndexOf(Key key) { return static_cast<int>(key); }
constexpr std::string_view KeyName(Key key) { return kKeyNames[IndexOf(key)]; }
constexpr bool IsGameKey(Key key) { return IndexOf(key) < kGameKeyCount; }
constexpr std::optional<Key> KeyNamed(std::string_view name) {
  for (int i = 0; i < kKeyCount; ++i)
    if (kKeyNames[i] == name) return static_cast<Key>(i);
  return std::nullopt;
}

// The keys held in one pass, a bit each.
class KeySet {
 public:
  constexpr KeySet() = default;
  constexpr KeySet(std::initializer_list<Key> keys) {
    for (Key key : keys) Add(key);
  }
  // Bits past the last key are dropped.
  static constexpr KeySet FromBits(std::uint32_t bits) {
    KeySet set;
    set.bits_ = bits & kAll;
    return set;
  }
  constexpr std::uint32_t Bits() const { return bits_; }

  constexpr void Add(Key key) { bits_ |= Bit(key); }
  constexpr void Remove(Key key) { bits_ &= ~Bit(key); }
  constexpr bool Has(Key key) const { return (bits_ & Bit(key)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr int size() const { return std::popcount(bits_); }
  // The keys of play alone.
  constexpr KeySet GameKeys() const { return FromBits(bits_ & kGame); }

  constexpr KeySet& operator|=(KeySet other) {
    bits_ |= other.bits_;
    return *this;
  }
  friend constexpr KeySet operator|(KeySet a, KeySet b) { return a |= b; }
  friend constexpr bool operator==(KeySet, KeySet) = default;

  // The keys held, in key order.
  class const_iterator {
   public:
    using value_type = Key;
    using difference_type = std::ptrdiff_t;
    constexpr const_iterator() = default;
    constexpr explicit const_iterator(std::uint32_t bits) : bits_(bits) {}
    constexpr Key operator*() const { return static_cast<Key>(std::countr_zero(bits_)); }
    constexpr const_iterator& operator++() {
      bits_ &= bits_ - 1;
      return *this;
    }
    constexpr const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend constexpr bool operator==(const_iterator, const_iterator) = default;

   private:
    std::uint32_t bits_ = 0;
  };
  constexpr const_iterator begin() const { return const_iterator(bits_); }
  constexpr const_iterator end() const { return const_iterator(0); }

 private:
  static constexpr std::uint32_t Bit(Key key) { return std::uint32_t{1} << IndexOf(key); }
  static constexpr std::uint32_t kAll = kKeyCount == 32 ? ~0u : (1u << kKeyCount) - 1;
  static constexpr std::uint32_t kGame = (1u << kGameKeyCount) - 1;
  std::uint32_t bits_ = 0;
};
