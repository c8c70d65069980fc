// Every field of the game's state, written down once with what it takes part
// in. The state hash, a replay's start fields and the route finder's nodes
// are all made from this list, so a new field is added here and nowhere else.
#pragma once

#include <cstring>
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

// X(name, uses): every field of GameState that is the game's state. Pictures,
// colours, constant lists and scratch copies are not state and are not here.
#define VELMORA_STATE_FIELDS(X)                                               \
  X(stageNumber, kHashed)                                                     \
  X(menuRow, kHashed | kCarried)                                              \
  X(menuStage, kHashed | kCarried)                                            \
  X(speedRunMode, kHashed)                                                    \
  X(playerX, kHashed | kCarried | kNode)                                      \
  X(playerY, kHashed | kCarried | kNode)                                      \
  X(scrollX, kHashed | kCarried | kNode)                                      \
  X(walkSpeed, kHashed | kCarried | kNode)                                    \
  X(alignDirection, kHashed | kCarried | kNode)                               \
  X(jumpHeight, kHashed | kCarried)                                           \
  X(jumpPhase, kHashed | kNode)                                               \
  X(jumpApexY, kHashed | kNode)                                               \
  X(spriteIndex, kHashed)                                                     \
  X(isDead, kHashed)                                                          \
  X(isCleared, kHashed)                                                       \
  X(timerStarted, kHashed)                                                    \
  X(frameCount, kHashed)                                                      \
  X(retryCount, kHashed | kCarried)                                           \
  X(checkpointX, kHashed | kCarried)                                          \
  X(checkpointY, kHashed | kCarried)                                          \
  X(checkpointScroll, kHashed | kCarried)                                     \
  X(mapLoaded, kHashed)                                                       \
  X(mapCols, kHashed)                                                         \
  X(scriptStepA, kHashed)                                                     \
  X(scriptStepB, kHashed)                                                     \
  X(scriptStepC, kHashed)                                                     \
  X(map, kHashed | kCarriedInPart | kShared)                                  \
  /* Worked out again at the start of every pass. */                          \
  X(tileCol, 0)                                                               \
  X(tileRow, 0)                                                               \
  X(subTileX, 0)                                                              \
  X(subTileY, 0)                                                              \
  /* Always frameCount / kPassesPerSecond. */                                 \
  X(elapsedSeconds, 0)                                                        \
  X(debugOverlay, 0)                                                          \
  X(BestTime, 0)                                                              \
  X(events, 0)                                                                \
  /* Of these only the jump key's counter differs between routes. */         \
  X(keyHold, kCarriedInPart)

// Calls visit(name, uses, field) for every field in the order listed; `uses`
// is a std::integral_constant, so `decltype(uses)::value` is a constant.
template <class State, class Visit>
constexpr void ForEachStateField(State& s, Visit&& visit) {
  using namespace state_field;
#define VELMORA_VISIT_FIELD(name, uses) visit(#name, std::integral_constant<unsigned, (uses)>{}, s.name);
  VELMORA_STATE_FIELDS(VELMORA_VISIT_FIELD)
#undef VELMORA_VISIT_FIELD
}

// Copies the fields that have every bit of kWith and none of kWithout from one
// record to another with fields of the same names and types (the state, a
// replay's start); `To` needs only the fields copied.
template <unsigned kWith, unsigned kWithout = 0, class To, class From>
constexpr void CopyStateFields(To& to, const From& from) {
  using namespace state_field;
#define VELMORA_COPY_FIELD(name, uses)                                                             \
  if constexpr (((uses) & kWith) == kWith && ((uses) & kWithout) == 0) {                           \
    static_assert(std::is_same_v<decltype(to.name), decltype(from.name)>, "one type on both sides"); \
    std::memcpy(&to.name, &from.name, sizeof to.name);                                             \
  }
  VELMORA_STATE_FIELDS(VELMORA_COPY_FIELD)
#undef VELMORA_COPY_FIELD
}
