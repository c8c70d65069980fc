// Every field of the game's state, written down once with what it takes part
// in. The state hash, a replay's start fields and the route finder's nodes
// are all made from this list, so a new field is added here and nowhere else.
#pragma once

#include <cstring>
#include <string_view>
#include <type_traits>

#include "core/game_state.h"

namespace state_field {

// In the state hash that a replay's end proves; hashed in the order listed.
constexpr unsigned kHashed = 1u << 0;
// Carried into a run from before its first pass: a replay's start field.
constexpr unsigned kCarried = 1u << 1;
// Carried only in part, by a start field of its own shape (the map's columns
// past the stage's width, the named keys' hold counters).
constexpr unsigned kCarriedInPart = 1u << 2;
// Differs between two routes through the same pass of a stage: the route
// finder packs it into its node. Every other field, the map aside, is the
// same for all routes at the same pass.
constexpr unsigned kNode = 1u << 3;
// One for all routes: the route finder keeps it shared and never copies it.
constexpr unsigned kShared = 1u << 4;

}  // namespace state_field

// X(part, name, uses): every field of every part of GameState, in order of
// the state hash for the hashed ones.
#define VELMORA_STATE_FIELDS(X)                                   \
  X(menu, stageNumber, kHashed)                                   \
  X(menu, menuRow, kHashed | kCarried)                            \
  X(menu, menuStage, kHashed | kCarried)                          \
  X(menu, speedRunMode, kHashed)                                  \
  X(player, playerX, kHashed | kCarried | kNode)                  \
  X(player, playerY, kHashed | kCarried | kNode)                  \
  X(player, scrollX, kHashed | kCarried | kNode)                  \
  X(move, walkSpeed, kHashed | kCarried | kNode)                  \
  X(move, alignDirection, kHashed | kCarried | kNode)             \
  X(move, jumpHeight, kHashed | kCarried)                         \
  X(player, jumpPhase, kHashed | kNode)                           \
  X(player, jumpApexY, kHashed | kNode)                           \
  X(player, spriteIndex, kHashed)                                 \
  X(run, isDead, kHashed)                                         \
  X(run, isCleared, kHashed)                                      \
  X(run, timerStarted, kHashed)                                   \
  X(run, frameCount, kHashed)                                     \
  X(visit, retryCount, kHashed | kCarried)                        \
  X(visit, checkpointX, kHashed | kCarried)                       \
  X(visit, checkpointY, kHashed | kCarried)                       \
  X(visit, checkpointScroll, kHashed | kCarried)                  \
  X(stage, mapLoaded, kHashed)                                    \
  X(stage, mapCols, kHashed)                                      \
  X(stage, scriptStepA, kHashed)                                  \
  X(stage, scriptStepB, kHashed)                                  \
  X(stage, scriptStepC, kHashed)                                  \
  X(stage, map, kHashed | kCarriedInPart | kShared)               \
  /* Always frameCount / kPassesPerSecond. */                     \
  X(run, elapsedSeconds, 0)                                       \
  X(menu, debugOverlay, 0)                                        \
  /* Worked out again at the start of every pass. */              \
  X(grid, tileCol, 0)                                             \
  X(grid, tileRow, 0)                                             \
  X(grid, subTileX, 0)                                            \
  X(grid, subTileY, 0)                                            \
  X(saved, BestTime, 0)                                           \
  /* Of these only the jump key's counter differs between routes. */ \
  X(keys, keyHold, kCarriedInPart)                                \
  /* Cleared at the start of every pass. */                       \
  X(events, entered, 0)                                           \
  X(events, left, 0)                                              \
  X(events, cleared, 0)                                           \
  X(events, died, 0)                                              \
  X(events, bestStage, 0)                                         \
  X(events, bestMode, 0)                                          \
  X(events, deathEntry, 0)                                        \
  X(events, checkpointStored, 0)

// Calls visit(part, name, uses, field) for every field in the order listed; `uses`
// is a std::integral_constant, so `decltype(uses)::value` is a constant.
template <class State, class Visit>
constexpr void ForEachStateField(State& s, Visit&& visit) {
  using namespace state_field;
#define VELMORA_VISIT_FIELD(part, name, uses) visit(#part, #name, std::integral_constant<unsigned, (uses)>{}, s.part.name);
  VELMORA_STATE_FIELDS(VELMORA_VISIT_FIELD)
#undef VELMORA_VISIT_FIELD
}

// Copies the fields that have every bit of kWith and none of kWithout from
// one record to another: two states, or a state and a record of some of its
// parts (a replay's start), which needs only the parts whose fields are copied.
template <unsigned kWith, unsigned kWithout = 0, class To, class From>
constexpr void CopyStateFields(To& to, const From& from) {
  using namespace state_field;
#define VELMORA_COPY_FIELD(part, name, uses)                                                          \
  if constexpr (((uses) & kWith) == kWith && ((uses) & kWithout) == 0) {                              \
    static_assert(std::is_same_v<decltype(to.part.name), decltype(from.part.name)>, "same type");    \
    std::memcpy(&to.part.name, &from.part.name, sizeof to.part.name);                                 \
  }
  VELMORA_STATE_FIELDS(VELMORA_COPY_FIELD)
#undef VELMORA_COPY_FIELD
}

// What the list says of the field `part`.`name`; no bit set for a name not in it.
constexpr unsigned UsesOfStateField(std::string_view part, std::string_view name) {
  using namespace state_field;
#define VELMORA_USES_OF(p, n, uses) \
  if (part == #p && name == #n) return (uses);
  VELMORA_STATE_FIELDS(VELMORA_USES_OF)
#undef VELMORA_USES_OF
  return 0;
}

// How many fields have every bit of `with`.
constexpr int CountStateFields(unsigned with) {
  using namespace state_field;
  int count = 0;
#define VELMORA_COUNT_FIELD(p, n, uses) \
  if (((uses) & with) == with) ++count;
  VELMORA_STATE_FIELDS(VELMORA_COUNT_FIELD)
#undef VELMORA_COUNT_FIELD
  return count;
}
