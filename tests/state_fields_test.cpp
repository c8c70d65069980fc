// The one list of the state's fields: it must cover the whole state, and what
// is made from it (the hash, a replay's start) must take in every field it
// marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <iterator>
#include <map>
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

std::size_t Padded(std::size_t end, std::size_t align) { return (end + align - 1) / align * align; }

// The spans tile [0, size) but for padding; a gap or an overlap names the field after it.
void ExpectTiled(std::vector<Span> spans, std::size_t size, std::size_t align, const std::string& what) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.at < b.at; });
  std::size_t end = 0;
  for (const Span& span : spans) {
    EXPECT_EQ(span.at, Padded(end, span.align)) << "a field left out of the list, or listed twice, before "
                                                << what << "." << span.name;
    end = span.at + span.size;
  }
  EXPECT_EQ(size, Padded(end, align)) << "a field left out of the list at the end of " << what;
}

// Every byte of every part belongs to a listed field, but for padding, and
// the parts make up the whole record: a field or a part left out of the list
// leaves a gap.
TEST(StateFields, TheListCoversEveryFieldOfTheState) {
  const auto s = std::make_unique<GameState>();
  const auto* record = reinterpret_cast<const unsigned char*>(s.get());
  std::map<std::string, std::vector<Span>> fields;  // by part
  ForEachStateField(*s, [&](const char* part, const char* name, auto, const auto& field) {
    using T = std::remove_cvref_t<decltype(field)>;
    const auto at = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&field) - record);
    fields[part].push_back({at, sizeof(T), alignof(T), name});
  });
  struct Part {
    std::string name;
    std::size_t at, size, align;
  };
#define PART(name) Part{#name, offsetof(GameState, name), sizeof(GameState::name), alignof(decltype(GameState::name))}
  const Part parts[] = {PART(menu), PART(player), PART(move), PART(grid), PART(run), PART(visit),
                        PART(stage), PART(saved), PART(keys), PART(events)};
#undef PART
  std::vector<Span> partSpans;
  for (const Part& part : parts) {
    std::vector<Span> inPart = fields[part.name];
    EXPECT_FALSE(inPart.empty()) << "no field of " << part.name << " is listed";
    for (Span& span : inPart) span.at -= part.at;
    ExpectTiled(inPart, part.size, part.align, part.name);
    partSpans.push_back({part.at, part.size, part.align, part.name});
  }
  EXPECT_EQ(fields.size(), std::size(parts)) << "a listed part is missing here";
  ExpectTiled(partSpans, sizeof(GameState), alignof(GameState), "GameState");
}

// Each field the hash takes, changed alone, changes the hash.
TEST(StateFields, EveryHashedFieldChangesTheHash) {
  auto s = std::make_unique<GameState>();
  auto changed = std::make_unique<GameState>();
  const std::uint64_t before = vrp::StateHash(*s);
  int hashed = 0;
  ForEachStateField(*s, [&](const char*, const char* name, auto uses, const auto& field) {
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
  s->menu.stageNumber = 5;
  int value = 1;
  int carried = 0;
  ForEachStateField(*s, [&](const char*, const char*, auto uses, auto& field) {
    if constexpr ((decltype(uses)::value & state_field::kCarried) != 0) {
      field = ++value;  // each its own value, none a default
      ++carried;
    }
  });
  EXPECT_GT(carried, 0);
  vrp::Replay replay;
  replay.stage = 5;
  replay.start = vrp::CaptureStart(*s, RunEntry::Retry);
  auto put = std::make_unique<GameState>();
  vrp::ApplyStart(*put, replay);
  ForEachStateField(*s, [&](const char*, const char* name, auto uses, const auto& field) {
    if constexpr ((decltype(uses)::value & state_field::kCarried) != 0) {
      const auto at = reinterpret_cast<const unsigned char*>(&field) - reinterpret_cast<const unsigned char*>(s.get());
      EXPECT_EQ(*reinterpret_cast<const int*>(reinterpret_cast<const unsigned char*>(put.get()) + at), field) << name;
    }
  });
}

}  // namespace
