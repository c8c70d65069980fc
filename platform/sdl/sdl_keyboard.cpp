// Keyboard: SDL scancodes (physical keys) mapped to the game's keys, merged
// with what gamepads hold; the full-screen and quit keys are kept from the
// game. By default each physical key holds the key of its name; the player's
// settings may give a key to other physical keys (BindKeys).
#include <SDL.h>

#include <string>

#include "platform/key_table.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"

namespace sdl_platform {
namespace {

// The keys each physical key holds: by default its own, and the player's
// settings may give it several (the same key named for several actions).
KeySet bound[SDL_NUM_SCANCODES];
bool boundReady = false;

// Enter went down with Alt: it stays the window's key until it is released,
// even if Alt is let go first.
bool enterForWindow = false;
// Physical keys pressed since the last read: a key pressed and let go
// between two passes still counts as held in the next one.
bool pressedSinceRead[SDL_NUM_SCANCODES] = {};

}  // namespace

KeySource keySource;

SDL_Scancode ScancodeOf(const KeyFacts& row) {
  return SDL_GetScancodeFromName(std::string(row.sdlName).c_str());
}

void SetDefaultBindings() {
  for (KeySet& keys : bound) keys = {};
  for (const KeyFacts& row : kKeyTable) bound[ScancodeOf(row)].Add(row.key);
  boundReady = true;
}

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
  if (keySource.keys != nullptr) {
    keys = *keySource.keys;
  } else {
    if (!boundReady) SetDefaultBindings();
    int count = SDL_NUM_SCANCODES;
    const Uint8* state = keySource.scancodes != nullptr ? keySource.scancodes : SDL_GetKeyboardState(&count);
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
