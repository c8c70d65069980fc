// Keyboard: SDL scancodes (physical keys) mapped to DirectInput key codes,
// merged with what gamepads hold; the full-screen and quit keys are kept from
// the game. By default each key holds its own code; the player's settings
// may give a code to other keys (BindKeys).
#include <SDL.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/sdl_test_hooks.h"

namespace sdl_platform {
namespace {

constexpr int kKeys = 256;

struct KeyPair {
  SDL_Scancode scancode;
  std::uint8_t code;
};

// The published DirectInput codes (DIK_*) of the keys of a 106/109 and a
// 101/102 keyboard.
constexpr KeyPair kKeyMap[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},            {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},            {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},            {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},            {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},            {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},       {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},          {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},            {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},            {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},            {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},            {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},            {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},        {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},            {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},            {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},            {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},            {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},        {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},            {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},            {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},            {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},        {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},        {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},  {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},        {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},           {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},           {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},           {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},           {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},           {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},         {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},         {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},         {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},         {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},         {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},         {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},          {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},          {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},          {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // henkan
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // muhenkan
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},        {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},         {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},         {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},       {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},        {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},         {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},       {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},         {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

constexpr std::uint8_t kEnterCode = 0x1C;
constexpr std::uint8_t kLeftAltCode = 0x38;
constexpr std::uint8_t kF11Code = 0x57;
constexpr std::uint8_t kRightAltCode = 0xB8;

// The codes each key holds; a key may hold a few (the same key named for
// several actions).
constexpr int kCodesPerKey = 4;
struct Held {
  std::uint8_t codes[kCodesPerKey];
  int count;
};
Held bound[SDL_NUM_SCANCODES];
bool boundReady = false;

void SetDefaultBindings() {
  for (Held& h : bound) h.count = 0;
  for (const KeyPair& pair : kKeyMap) bound[pair.scancode] = Held{{pair.code}, 1};
  boundReady = true;
}

bool scripted = false;
bool scriptedByScancode = false;
std::uint8_t scriptedScancodes[SDL_NUM_SCANCODES] = {};
std::uint8_t scriptedKeys[kKeys] = {};
// Enter went down with Alt: it stays the window's key until it is released,
// even if Alt is let go first.
bool enterForWindow = false;

}  // namespace

void HandleKeyEvent(const SDL_KeyboardEvent& k) {
  const SDL_Scancode s = k.keysym.scancode;
  // Ctrl+Q quits, as closing the window does.
  if (s == SDL_SCANCODE_Q && k.type == SDL_KEYDOWN && (k.keysym.mod & KMOD_CTRL) != 0) {
    Ctx().closed = true;
    return;
  }
  if (s == SDL_SCANCODE_RETURN) {
    if (k.type == SDL_KEYUP) {
      enterForWindow = false;
      return;
    }
    if ((k.keysym.mod & KMOD_ALT) == 0) return;
    enterForWindow = true;
  } else if (s != SDL_SCANCODE_F11 || k.type != SDL_KEYDOWN) {
    return;
  }
  if (k.repeat == 0) ToggleFullScreen();
}

void ResetKeyEvents() { enterForWindow = false; }

}  // namespace sdl_platform

int ReadKeyboardState(std::uint8_t* keys) {
  using namespace sdl_platform;
  std::memset(keys, 0, kKeys);
  if (!Ctx().running) return -1;
  if (scripted) {
    for (int k = 0; k < kKeys; ++k) keys[k] = scriptedKeys[k] != 0 ? 1 : 0;
  } else {
    if (!boundReady) SetDefaultBindings();
    int count = 0;
    const Uint8* state = scriptedByScancode ? scriptedScancodes : SDL_GetKeyboardState(&count);
    if (scriptedByScancode) count = SDL_NUM_SCANCODES;
    for (int scancode = 0; scancode < count && scancode < SDL_NUM_SCANCODES; ++scancode) {
      if (state[scancode] == 0) continue;
      const Held& h = bound[scancode];
      for (int i = 0; i < h.count; ++i) keys[h.codes[i]] = 1;
    }
    // The full-screen keys belong to the window, whatever they are bound to:
    // Alt+Enter must not also start a stage from the title.
    if (state[SDL_SCANCODE_F11] != 0) {
      for (int i = 0; i < bound[SDL_SCANCODE_F11].count; ++i) keys[bound[SDL_SCANCODE_F11].codes[i]] = 0;
    }
    if (enterForWindow || state[SDL_SCANCODE_LALT] != 0 || state[SDL_SCANCODE_RALT] != 0) {
      for (int i = 0; i < bound[SDL_SCANCODE_RETURN].count; ++i) keys[bound[SDL_SCANCODE_RETURN].codes[i]] = 0;
    }
  }
  keys[kF11Code] = 0;
  if (enterForWindow || keys[kLeftAltCode] != 0 || keys[kRightAltCode] != 0) keys[kEnterCode] = 0;
  MergeGamepadKeys(keys);
  return 0;
}

int KeyFromName(const char* name) {
  const SDL_Scancode scancode = SDL_GetScancodeFromName(name);
  return scancode == SDL_SCANCODE_UNKNOWN ? -1 : static_cast<int>(scancode);
}

int BindKeys(std::uint8_t code, const int* keys, int count) {
  using namespace sdl_platform;
  if (!boundReady) SetDefaultBindings();
  for (int i = 0; i < count; ++i)
    if (keys[i] <= 0 || keys[i] >= SDL_NUM_SCANCODES) return -1;
  for (Held& h : bound) {
    int kept = 0;
    for (int i = 0; i < h.count; ++i)
      if (h.codes[i] != code) h.codes[kept++] = h.codes[i];
    h.count = kept;
  }
  for (int i = 0; i < count; ++i) {
    Held& h = bound[keys[i]];
    if (h.count < kCodesPerKey) h.codes[h.count++] = code;
  }
  return 0;
}

namespace sdl_test {

void SetScriptedScancodes(const std::uint8_t* scancodes) {
  using namespace sdl_platform;
  scriptedByScancode = scancodes != nullptr;
  if (scancodes != nullptr) std::memcpy(scriptedScancodes, scancodes, SDL_NUM_SCANCODES);
}

void ResetKeyBindings() { sdl_platform::SetDefaultBindings(); }

void SetScriptedKeys(const std::uint8_t* keys) {
  using namespace sdl_platform;
  scripted = keys != nullptr;
  if (keys != nullptr) std::memcpy(scriptedKeys, keys, kKeys);
}

int DirectInputCode(int scancode) {
  for (const sdl_platform::KeyPair& pair : sdl_platform::kKeyMap)
    if (pair.scancode == scancode) return pair.code;
  return 0;
}

}  // namespace sdl_test
