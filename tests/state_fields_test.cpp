// The one list of the state's fields: it must cover the whole state, and what
// is made from it (the hash, a replay's start) must take in every field it
// marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/state_fields.h"
#include "replay/replay_state.h"

namespace {

struct Span {
  std::size_t at;
  std::size_t size;
  std::size_t align;
  std::string name;
};

std::vector<Span> Spans(const GameState& s) {
  std::vector<Span> spans;
  const auto* base = reinterpret_cast<const unsigned char*>(&s);
  ForEachStateField(s, [&](const char* name, auto, const auto& field) {
    using T = std::remove_cvref_t<decltype(field)>;
    const auto at = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&field) - base);
    spans.push_back({at, sizeof(T), alignof(T), name});
  });
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.at < b.at; });
  return spans;
}

// Every byte of the state part of the record belongs to a listed field, but
// for padding: a field left out of the list leaves a gap and fails here.
TEST(StateFields, TheListCoversEveryFieldOfTheState) {
  const auto s = std::make_unique<GameState>();
  const std::vector<Span> spans = Spans(*s);
  auto padded = [](std::size_t end, std::size_t align) { return (end + align - 1) / align * align; };
  std::size_t end = 0;
  for (const Span& span : spans) {
    EXPECT_EQ(span.at, padded(end, span.align)) << "a field not in the list, or listed twice, before " << span.name;
    end = span.at + span.size;
  }
  // Past the state lie the constant lists, the scratch copies and the pictures.
  EXPECT_EQ(offsetof(GameState, enemy), padded(end, alignof(int))) << "a field not in the list at the end";
}

// Each field the hash takes, changed alone, changes the hash.
TEST(StateFields, EveryHashedFieldChangesTheHash) {
  auto s = std::make_unique<GameState>();
  auto changed = std::make_unique<GameState>();
  const std::uint64_t before = vrp::StateHash(*s);
  int hashed = 0;
  ForEachStateField(*s, [&](const char* name, auto uses, const auto& field) {
    if constexpr ((decltype(uses)::value & state_field::kHashed) != 0) {
      ++hashed;
      const std::size_t at = reinterpret_cast<const unsigned char*>(&field) - reinterpret_cast<const unsigned char*>(s.get());
      // The first and the last int of the field, each alone.
      for (std::size_t offset : {std::size_t{0}, sizeof field - sizeof(int)}) {
        *changed = *s;
        *reinterpret_cast<int*>(reinterpret_cast<unsigned char*>(changed.get()) + at + offset) += 7;
        EXPECT_NE(vrp::StateHash(*changed), before) << name << " at byte " << offset;
      }
    }
  });
  EXPECT_GT(hashed, 0);
}

// A run's start keeps every field the list says a run carries in: captured
// from one state and put into a fresh one, each comes back.
TEST(StateFields, EveryCarriedFieldSurvivesTheReplayStart) {
  auto s = std::make_unique<GameState>();
  s->stageNumber = 5;
  int value = 1;
  int carried = 0;
  ForEachStateField(*s, [&](const char*, auto uses, auto& field) {
    if constexpr ((decltype(uses)::value & state_field::kCarried) != 0) {
      field = ++value;  // each its own value, none a default
      ++carried;
    }
  });
  EXPECT_GT(carried, 0);
  vrp::Replay replay;
  replay.stage = 5;
  replay.start = vrp::CaptureStart(*s, vrp::Entry::Retry);
  auto put = std::make_unique<GameState>();
  vrp::ApplyStart(*put, replay);
  ForEachStateField(*s, [&](const char* name, auto uses, const auto& field) {
    if constexpr ((decltype(uses)::value & state_field::kCarried) != 0) {
      const auto at = reinterpret_cast<const unsigned char*>(&field) - reinterpret_cast<const unsigned char*>(s.get());
      EXPECT_EQ(*reinterpret_cast<const int*>(reinterpret_cast<const unsigned char*>(put.get()) + at), field) << name;
    }
  });
}

}  // namespace
