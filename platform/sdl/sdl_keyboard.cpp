// Keyboard: SDL scancodes (physical keys) mapped to the game's keys, merged
// with what gamepads hold; the full-screen and quit keys are kept from the
// game. By default each physical key holds the key of its name; the player's
// settings may give a key to other physical keys (BindKeys).
#include <SDL.h>

#include <cstring>
#include <iterator>
#include <optional>

#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/sdl_test_hooks.h"

namespace sdl_platform {
namespace {

struct KeyPair {
  SDL_Scancode scancode;
  Key key;
};

// The physical key of each of the game's keys.
constexpr KeyPair kKeyMap[] = {
    {SDL_SCANCODE_RIGHT, Key::Right},   {SDL_SCANCODE_LEFT, Key::Left},    {SDL_SCANCODE_UP, Key::Up},
    {SDL_SCANCODE_DOWN, Key::Down},     {SDL_SCANCODE_Z, Key::Z},          {SDL_SCANCODE_W, Key::W},
    {SDL_SCANCODE_A, Key::A},           {SDL_SCANCODE_S, Key::S},          {SDL_SCANCODE_D, Key::D},
    {SDL_SCANCODE_SPACE, Key::Space},   {SDL_SCANCODE_LSHIFT, Key::LShift}, {SDL_SCANCODE_RSHIFT, Key::RShift},
    {SDL_SCANCODE_LCTRL, Key::LCtrl},   {SDL_SCANCODE_RCTRL, Key::RCtrl},  {SDL_SCANCODE_ESCAPE, Key::Esc},
    {SDL_SCANCODE_F, Key::F},           {SDL_SCANCODE_R, Key::R},          {SDL_SCANCODE_DELETE, Key::Delete},
    {SDL_SCANCODE_F2, Key::F2},         {SDL_SCANCODE_END, Key::End},      {SDL_SCANCODE_RETURN, Key::Enter},
    {SDL_SCANCODE_G, Key::G},           {SDL_SCANCODE_PERIOD, Key::Period}, {SDL_SCANCODE_COMMA, Key::Comma},
    {SDL_SCANCODE_MINUS, Key::Minus},   {SDL_SCANCODE_EQUALS, Key::Equals}, {SDL_SCANCODE_KP_MINUS, Key::PadMinus},
    {SDL_SCANCODE_KP_PLUS, Key::PadPlus}, {SDL_SCANCODE_HOME, Key::Home},
};
static_assert(std::size(kKeyMap) == kKeyCount, "every key has its physical key");

// The keys each physical key holds: by default its own, and the player's
// settings may give it several (the same key named for several actions).
KeySet bound[SDL_NUM_SCANCODES];
bool boundReady = false;

void SetDefaultBindings() {
  for (KeySet& keys : bound) keys = {};
  for (const KeyPair& pair : kKeyMap) bound[pair.scancode] = {pair.key};
  boundReady = true;
}

bool scripted = false;
bool scriptedByScancode = false;
std::uint8_t scriptedScancodes[SDL_NUM_SCANCODES] = {};
KeySet scriptedKeys;
// Enter went down with Alt: it stays the window's key until it is released,
// even if Alt is let go first.
bool enterForWindow = false;
// Physical keys pressed since the last read: a key pressed and let go
// between two passes still counts as held in the next one.
bool pressedSinceRead[SDL_NUM_SCANCODES] = {};

}  // namespace

void HandleKeyEvent(const SDL_KeyboardEvent& k) {
  const SDL_Scancode s = k.keysym.scancode;
  const bool down = k.type == SDL_KEYDOWN;
  // Ctrl+Q quits, as closing the window does.
  if (s == SDL_SCANCODE_Q && down && (k.keysym.mod & KMOD_CTRL) != 0) {
    Ctx().closed = true;
    return;
  }
  // F11 and Alt+Enter switch full screen; Enter let go is the window's too.
  if (s == SDL_SCANCODE_RETURN && (!down || (k.keysym.mod & KMOD_ALT) != 0)) {
    enterForWindow = down;
    if (down && k.repeat == 0) ToggleFullScreen();
    return;
  }
  if (s == SDL_SCANCODE_F11) {
    if (down && k.repeat == 0) ToggleFullScreen();
    return;
  }
  if (down && s > SDL_SCANCODE_UNKNOWN && s < SDL_NUM_SCANCODES) pressedSinceRead[s] = true;
}

void ResetKeyEvents() {
  enterForWindow = false;
  for (bool& pressed : pressedSinceRead) pressed = false;
}

}  // namespace sdl_platform

KeySet ReadKeys() {
  using namespace sdl_platform;
  if (!Ctx().running) return {};
  KeySet keys;
  if (scripted) {
    keys = scriptedKeys;
  } else {
    if (!boundReady) SetDefaultBindings();
    int count = 0;
    const Uint8* state = scriptedByScancode ? scriptedScancodes : SDL_GetKeyboardState(&count);
    if (scriptedByScancode) count = SDL_NUM_SCANCODES;
    for (int scancode = 0; scancode < count && scancode < SDL_NUM_SCANCODES; ++scancode) {
      if (state[scancode] != 0 || pressedSinceRead[scancode]) keys |= bound[scancode];
    }
    // The full-screen keys belong to the window, whatever they are bound to:
    // Alt+Enter must not also start a stage from the title.
    const auto release = [&](KeySet gone) {
      for (Key key : gone) keys.Remove(key);
    };
    if (state[SDL_SCANCODE_F11] != 0) release(bound[SDL_SCANCODE_F11]);
    if (enterForWindow || state[SDL_SCANCODE_LALT] != 0 || state[SDL_SCANCODE_RALT] != 0) {
      release(bound[SDL_SCANCODE_RETURN]);
      keys.Remove(Key::Enter);
    }
  }
  if (enterForWindow) keys.Remove(Key::Enter);
  for (bool& pressed : pressedSinceRead) pressed = false;
  MergeGamepadKeys(keys);
  return keys;
}

int KeyFromName(const char* name) {
  const SDL_Scancode scancode = SDL_GetScancodeFromName(name);
  return scancode == SDL_SCANCODE_UNKNOWN ? -1 : static_cast<int>(scancode);
}

int BindKeys(Key key, const int* keys, int count) {
  using namespace sdl_platform;
  if (!boundReady) SetDefaultBindings();
  for (int i = 0; i < count; ++i)
    if (keys[i] <= 0 || keys[i] >= SDL_NUM_SCANCODES) return -1;
  for (KeySet& held : bound) held.Remove(key);
  for (int i = 0; i < count; ++i) bound[keys[i]].Add(key);
  return 0;
}

namespace sdl_test {

void SetScriptedScancodes(const std::uint8_t* scancodes) {
  using namespace sdl_platform;
  scriptedByScancode = scancodes != nullptr;
  if (scancodes != nullptr) std::memcpy(scriptedScancodes, scancodes, SDL_NUM_SCANCODES);
}

void ResetKeyBindings() { sdl_platform::SetDefaultBindings(); }

void SetScriptedKeys(const KeySet* keys) {
  using namespace sdl_platform;
  scripted = keys != nullptr;
  if (keys != nullptr) scriptedKeys = *keys;
}

std::optional<Key> DefaultKeyOf(int scancode) {
  for (const sdl_platform::KeyPair& pair : sdl_platform::kKeyMap)
    if (pair.scancode == scancode) return pair.key;
  return std::nullopt;
}

}  // namespace sdl_test
