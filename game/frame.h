// The frame: one pass of the rules (Step) and the picture of it (Draw).
//
// Step runs every rule step of a pass on the state with the pass's keys and
// draws nothing. The picture of a pass is drawn as the pass goes: the map
// after the cycles and scripts, the player where the previous pass left it,
// the texts after the timer but before the goal test, and so on. What the
// rules change later in the same pass must not reach those parts of the
// picture, so Step hands back what each of them shows (FrameShown), and Draw
// shows the state with it, changing nothing.
#pragma once

#include "core/game_state.h"
#include "core/look.h"
#include "run/run_rules.h"

struct FrameShown {
  // The scene as the pass found it, after the map's cycles and scripts: the
  // map, the panels and the ghost are drawn for it (the rules may leave it later).
  MenuState menu;
  // Where the previous pass left the player, and the view's scroll then.
  PlayerState player;
  // The title menu as this pass's keys left it.
  MenuState menuAfter;
  // The run's texts after the timer, before the goal test: the time turns
  // yellow one pass after the clear.
  RunTexts texts;
  RunState afterGoal;     // the clear picture
  RunState afterHazards;  // the game-over pictures
  PassEvents events;      // what the pass did, as s.events holds it
};

// One pass of the rules with these keys held: the hold counters, then every
// rule step in order. No platform call; allocates nothing.
FrameShown Step(GameState& s, KeySet keys);

// The picture of the pass that left `s` and `shown`, drawn with `look`.
// `ghost`, when given, is another run's state drawn beside the player.
// Reads the map from `s`; everything else it shows is in `shown`.
void Draw(const GameState& s, const FrameShown& shown, const Look& look, const GameState* ghost = nullptr);
