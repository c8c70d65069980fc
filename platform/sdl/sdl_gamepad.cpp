// Gamepads through SDL's game controller API. A pad stands in for keys: each
// read merges what the open pads hold into the keyboard's 256 key states, so
// the game's rules never know where a key came from. Pads come and go with
// SDL's device events; a pad that goes away releases its keys at once, as its
// state is read fresh on every read.
#include <SDL.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/sdl_test_hooks.h"

namespace sdl_platform {
namespace {

// DirectInput codes of the keys a pad stands for.
constexpr std::uint8_t kEsc = 0x01;
constexpr std::uint8_t kR = 0x13;
constexpr std::uint8_t kEnter = 0x1C;
constexpr std::uint8_t kLeftCtrl = 0x1D;
constexpr std::uint8_t kLeftShift = 0x2A;
constexpr std::uint8_t kZ = 0x2C;
constexpr std::uint8_t kF2 = 0x3C;
constexpr std::uint8_t kUp = 0xC8;
constexpr std::uint8_t kLeft = 0xCB;
constexpr std::uint8_t kRight = 0xCD;
constexpr std::uint8_t kDown = 0xD0;

struct ButtonKey {
  SDL_GameControllerButton button;
  std::uint8_t code;
};

constexpr ButtonKey kButtonKeys[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kRight},
    {SDL_CONTROLLER_BUTTON_A, kZ},
    {SDL_CONTROLLER_BUTTON_X, kLeftCtrl},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kLeftShift},
    {SDL_CONTROLLER_BUTTON_Y, kR},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kEsc},
    {SDL_CONTROLLER_BUTTON_START, kEnter},
    {SDL_CONTROLLER_BUTTON_BACK, kF2},
};

// Worn sticks rest a little off centre; about 30% of the way out counts.
constexpr int kDeadZone = 9830;

// More pads than anyone plugs into one computer; a fixed table keeps reads
// free of allocation.
constexpr int kMaxPads = 8;
SDL_GameController* pads[kMaxPads] = {};
bool warnedFull = false;

void Open(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;  // a joystick SDL has no mapping for
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  int free = -1;
  for (int i = 0; i < kMaxPads; ++i) {
    if (pads[i] == nullptr) {
      if (free < 0) free = i;
    } else if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pads[i])) == id) {
      return;  // already open (SDL announces pads again when mappings are added)
    }
  }
  if (free < 0) {
    if (!warnedFull) std::fprintf(stderr, "velmora: more than %d gamepads; the rest are ignored\n", kMaxPads);
    warnedFull = true;
    return;
  }
  pads[free] = SDL_GameControllerOpen(deviceIndex);
  if (pads[free] == nullptr)
    std::fprintf(stderr, "velmora: cannot use gamepad %d: %s\n", deviceIndex, SDL_GetError());
}

void Close(SDL_JoystickID id) {
  for (SDL_GameController*& pad : pads) {
    if (pad != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id) {
      SDL_GameControllerClose(pad);
      pad = nullptr;
    }
  }
}

}  // namespace

void HandleGamepadEvent(const SDL_Event& e) {
  if (e.type == SDL_CONTROLLERDEVICEADDED) Open(e.cdevice.which);
  if (e.type == SDL_CONTROLLERDEVICEREMOVED) Close(e.cdevice.which);
}

void MergeGamepadKeys(std::uint8_t* keys) {
  for (SDL_GameController* pad : pads) {
    if (pad == nullptr) continue;
    for (const ButtonKey& b : kButtonKeys)
      if (SDL_GameControllerGetButton(pad, b.button) != 0) keys[b.code] = 1;
    const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
    if (x < -kDeadZone) keys[kLeft] = 1;
    if (x > kDeadZone) keys[kRight] = 1;
    if (y < -kDeadZone) keys[kUp] = 1;
    if (y > kDeadZone) keys[kDown] = 1;
  }
}

void CloseGamepads() {
  for (SDL_GameController*& pad : pads) {
    if (pad != nullptr) SDL_GameControllerClose(pad);
    pad = nullptr;
  }
  warnedFull = false;
}

}  // namespace sdl_platform

int AddGamepadMappings(const char* path) {
  if (!sdl_platform::Ctx().running || SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return -1;
  // Most players have no such file: that is no error.
  struct stat info {};
  if (stat(path, &info) != 0) {
    if (errno == ENOENT) return 0;
    std::fprintf(stderr, "velmora: cannot read gamepad mappings %s: %s\n", path, std::strerror(errno));
    return -1;
  }
  // SDL reads the whole file at once, by its size: a folder or a pipe there
  // would make it ask for absurd memory or wait for ever.
  if (!S_ISREG(info.st_mode)) {
    std::fprintf(stderr, "velmora: cannot read gamepad mappings %s: not a regular file\n", path);
    return -1;
  }
  const int added = SDL_GameControllerAddMappingsFromFile(path);
  if (added < 0) {
    std::fprintf(stderr, "velmora: cannot read gamepad mappings %s: %s\n", path, SDL_GetError());
    return -1;
  }
  // SDL announces a pad only when it is plugged in: one already there that
  // a new mapping describes would otherwise stay unused.
  const int joysticks = SDL_NumJoysticks();
  for (int i = 0; i < joysticks; ++i) sdl_platform::Open(i);
  return added;
}

namespace sdl_test {

int OpenGamepads() {
  int n = 0;
  for (SDL_GameController* pad : sdl_platform::pads) n += pad != nullptr ? 1 : 0;
  return n;
}

}  // namespace sdl_test
