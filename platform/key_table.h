// What stands for each key, in one table: its physical key on the desktop
// (SDL's name) and in the browser (KeyboardEvent.code), the pad button or
// stick way that holds it, the touch controls that hold it, and the action it
// belongs to (the settings file's name and the help text). The back ends, the
// settings, the touch controls, --help and the rules' key groups all read
// this table.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/keys.h"

// Pad buttons by the browser's "standard" layout numbers; SDL's back end maps
// them to its own.
enum class PadButton : std::int8_t {
  None = -1,
  A, B, X, Y, LeftShoulder, RightShoulder, LeftTrigger, RightTrigger,
  Back, Start, LeftStick, RightStick, Up, Down, Left, Right, Home,
};
inline constexpr int kStandardPadButtons = static_cast<int>(PadButton::Home) + 1;
inline constexpr std::string_view kPadButtonNames[kStandardPadButtons] = {
    "A",     "B",     "X",          "Y",          "left shoulder", "right shoulder",
    "left trigger",   "right trigger", "Back",    "Start",         "left stick press",
    "right stick press", "D-pad up", "D-pad down", "D-pad left",   "D-pad right", "Home"};

// The left stick's ways. Worn sticks rest a little off centre: only past
// about 30% of the way out (on SDL's axis scale, -32768 to 32767) does the
// stick hold a key.
enum class StickWay : std::uint8_t { None, Left, Right, Up, Down };
inline constexpr std::string_view kStickWayNames[] = {"", "left stick left", "left stick right", "left stick up",
                                                     "left stick down"};
inline constexpr int kStickDeadZone = 9830;
inline constexpr int kStickScale = 32767;

// The touch controls, by the names the page's controls carry (data-control),
// a bit each; the direction pad's four ways are controls of their own.
inline constexpr std::string_view kTouchControlNames[] = {"pad-up", "pad-down", "pad-left", "pad-right", "jump",
                                                          "low",    "slow",     "retry",    "giveup",    "title",
                                                          "start"};
enum TouchControl : std::uint16_t {
  kTouchNone = 0,
  kTouchPadUp = 1 << 0,
  kTouchPadDown = 1 << 1,
  kTouchPadLeft = 1 << 2,
  kTouchPadRight = 1 << 3,
  kTouchJump = 1 << 4,
  kTouchLow = 1 << 5,  // a low jump in one touch: low-jump and jump together
  kTouchSlow = 1 << 6,
  kTouchRetry = 1 << 7,
  kTouchGiveUp = 1 << 8,
  kTouchTitle = 1 << 9,
  kTouchStart = 1 << 10,
};

// The actions a player reads about and binds keys to. The first
// kSettingsActions have a line in the settings file.
enum class Action : std::uint8_t { Left, Right, Up, Down, Jump, Slow, LowJump, GiveUp, Retry, Title, Start, Debug, Ghost, None };
struct ActionFacts {
  Action action;
  std::string_view name;  // in the settings file
  std::string_view help;
};
inline constexpr ActionFacts kActions[] = {
    {Action::Left, "left", "walk left; on the title, change the stage or the mode"},
    {Action::Right, "right", "walk right; on the title, change the stage or the mode"},
    {Action::Up, "up", "jump; on the title, move the cursor"},
    {Action::Down, "down", "on the title, move the cursor"},
    {Action::Jump, "jump", "jump (a second jump in the air too)"},
    {Action::Slow, "slow", "one-pixel steps, held"},
    {Action::LowJump, "low-jump", "low jump, held"},
    {Action::GiveUp, "give-up", "give up the run"},
    {Action::Retry, "retry", "retry (after a clear: next stage)"},
    {Action::Title, "title", "back to the title"},
    {Action::Start, "start", "start the stage shown on the title"},
    {Action::Debug, "debug", "show or hide the debug lines"},
    {Action::Ghost, "", "show or hide the ghost of the stage's best run"},
};
inline constexpr int kSettingsActions = static_cast<int>(Action::Debug) + 1;

struct KeyFacts {
  Key key;
  std::string_view sdlName;  // SDL's name of the physical key (SDL_GetScancodeFromName)
  std::string_view domCode;  // the browser's KeyboardEvent.code
  PadButton pad;
  StickWay stick;
  std::uint16_t touch;  // TouchControl bits
  Action action;
};

// In key order. The keys after Enter are the programs' around the game (the
// ghost; watching a replay, whose tool names their use itself).
inline constexpr KeyFacts kKeyTable[] = {
    {Key::Right, "Right", "ArrowRight", PadButton::Right, StickWay::Right, kTouchPadRight, Action::Right},
    {Key::Left, "Left", "ArrowLeft", PadButton::Left, StickWay::Left, kTouchPadLeft, Action::Left},
    {Key::Up, "Up", "ArrowUp", PadButton::Up, StickWay::Up, kTouchPadUp, Action::Up},
    {Key::Down, "Down", "ArrowDown", PadButton::Down, StickWay::Down, kTouchPadDown, Action::Down},
    {Key::Z, "Z", "KeyZ", PadButton::A, StickWay::None, kTouchJump | kTouchLow, Action::Jump},
    {Key::W, "W", "KeyW", PadButton::None, StickWay::None, kTouchNone, Action::Up},
    {Key::A, "A", "KeyA", PadButton::None, StickWay::None, kTouchNone, Action::Left},
    {Key::S, "S", "KeyS", PadButton::None, StickWay::None, kTouchNone, Action::Down},
    {Key::D, "D", "KeyD", PadButton::None, StickWay::None, kTouchNone, Action::Right},
    {Key::Space, "Space", "Space", PadButton::None, StickWay::None, kTouchNone, Action::Jump},
    {Key::LShift, "Left Shift", "ShiftLeft", PadButton::RightShoulder, StickWay::None, kTouchSlow, Action::Slow},
    {Key::RShift, "Right Shift", "ShiftRight", PadButton::None, StickWay::None, kTouchNone, Action::Slow},
    {Key::LCtrl, "Left Ctrl", "ControlLeft", PadButton::X, StickWay::None, kTouchLow, Action::LowJump},
    {Key::RCtrl, "Right Ctrl", "ControlRight", PadButton::None, StickWay::None, kTouchNone, Action::LowJump},
    {Key::Esc, "Escape", "Escape", PadButton::LeftShoulder, StickWay::None, kTouchGiveUp, Action::GiveUp},
    {Key::F, "F", "KeyF", PadButton::None, StickWay::None, kTouchNone, Action::Debug},
    {Key::R, "R", "KeyR", PadButton::Y, StickWay::None, kTouchRetry, Action::Retry},
    {Key::Delete, "Delete", "Delete", PadButton::None, StickWay::None, kTouchNone, Action::Retry},
    {Key::F2, "F2", "F2", PadButton::Back, StickWay::None, kTouchTitle, Action::Title},
    {Key::End, "End", "End", PadButton::None, StickWay::None, kTouchNone, Action::Title},
    {Key::Enter, "Return", "Enter", PadButton::Start, StickWay::None, kTouchStart, Action::Start},
    {Key::G, "G", "KeyG", PadButton::None, StickWay::None, kTouchNone, Action::Ghost},
    {Key::Period, ".", "Period", PadButton::None, StickWay::None, kTouchNone, Action::None},
    {Key::Comma, ",", "Comma", PadButton::None, StickWay::None, kTouchNone, Action::None},
    {Key::Minus, "-", "Minus", PadButton::None, StickWay::None, kTouchNone, Action::None},
    {Key::Equals, "=", "Equal", PadButton::None, StickWay::None, kTouchNone, Action::None},
    {Key::PadMinus, "Keypad -", "NumpadSubtract", PadButton::None, StickWay::None, kTouchNone, Action::None},
    {Key::PadPlus, "Keypad +", "NumpadAdd", PadButton::None, StickWay::None, kTouchNone, Action::None},
    {Key::Home, "Home", "Home", PadButton::None, StickWay::None, kTouchNone, Action::None},
};

constexpr bool KeyTableInKeyOrder() {
  if (std::size(kKeyTable) != static_cast<std::size_t>(kKeyCount)) return false;
  for (int i = 0; i < kKeyCount; ++i)
    if (IndexOf(kKeyTable[i].key) != i) return false;
  for (int i = 0; i < static_cast<int>(std::size(kActions)); ++i)
    if (static_cast<int>(kActions[i].action) != i) return false;
  return true;
}
static_assert(KeyTableInKeyOrder(), "one row per key, in key order; one per action, in action order");

constexpr const KeyFacts& FactsOf(Key key) { return kKeyTable[IndexOf(key)]; }

// The keys of an action, in key order.
constexpr KeySet KeysOf(Action action) {
  KeySet keys;
  for (const KeyFacts& row : kKeyTable)
    if (row.action == action) keys.Add(row.key);
  return keys;
}
// The keys a pad button, the stick's way or a touch control holds.
constexpr KeySet KeysOf(PadButton button) {
  KeySet keys;
  for (const KeyFacts& row : kKeyTable)
    if (button != PadButton::None && row.pad == button) keys.Add(row.key);
  return keys;
}
constexpr KeySet KeysOf(StickWay way) {
  KeySet keys;
  for (const KeyFacts& row : kKeyTable)
    if (way != StickWay::None && row.stick == way) keys.Add(row.key);
  return keys;
}
constexpr KeySet KeysOfTouch(std::uint16_t control) {
  KeySet keys;
  for (const KeyFacts& row : kKeyTable)
    if ((row.touch & control) != 0) keys.Add(row.key);
  return keys;
}

// The key groups the rules read.
inline constexpr KeySet kWalkRightKeys = KeysOf(Action::Right);
inline constexpr KeySet kWalkLeftKeys = KeysOf(Action::Left);
inline constexpr KeySet kJumpKeys = KeysOf(Action::Jump) | KeysOf(Action::Up);
inline constexpr KeySet kSlowKeys = KeysOf(Action::Slow);
inline constexpr KeySet kLowJumpKeys = KeysOf(Action::LowJump);
inline constexpr KeySet kMenuUpKeys = KeysOf(Action::Up);
inline constexpr KeySet kMenuDownKeys = KeysOf(Action::Down);
inline constexpr KeySet kMenuRightKeys = KeysOf(Action::Right);
inline constexpr KeySet kMenuLeftKeys = KeysOf(Action::Left);
inline constexpr KeySet kStartKeys = KeysOf(Action::Start);
inline constexpr KeySet kGiveUpKeys = KeysOf(Action::GiveUp);
inline constexpr KeySet kDebugKeys = KeysOf(Action::Debug);
inline constexpr KeySet kRetryKeys = KeysOf(Action::Retry);
inline constexpr KeySet kTitleKeys = KeysOf(Action::Title);
inline constexpr KeySet kGhostKeys = KeysOf(Action::Ghost);
