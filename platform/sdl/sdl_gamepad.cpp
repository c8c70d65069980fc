// Gamepads through SDL's game controller API. A pad stands in for keys: each
// read merges what the open pads hold into the keyboard's key set, so
// the game's rules never know where a key came from. Pads come and go with
// SDL's device events; a pad that goes away releases its keys at once, as its
// state is read fresh on every read.
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/key_table.h"
#include "platform/platform.h"
#include "platform/sdl/pad_mappings.h"
#include "platform/sdl/sdl_context.h"

namespace sdl_platform {
namespace {

// SDL's button for each button of the browser's standard layout.
constexpr SDL_GameControllerButton kSdlButton[kStandardPadButtons] = {
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_INVALID,    SDL_CONTROLLER_BUTTON_INVALID,    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_DPAD_UP,    SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_GUIDE,
};

// The keys each of SDL's buttons holds.
KeySet buttonKeys[SDL_CONTROLLER_BUTTON_MAX];
bool buttonKeysReady = false;

void SetButtonKeys() {
  for (int i = 0; i < kStandardPadButtons; ++i)
    if (kSdlButton[i] != SDL_CONTROLLER_BUTTON_INVALID)
      buttonKeys[kSdlButton[i]] = KeysOf(static_cast<PadButton>(i));
  buttonKeysReady = true;
}

// The keys the left stick holds at (x, y), on SDL's axis scale.
KeySet StickKeys(int x, int y) {
  KeySet keys;
  if (x < -kStickDeadZone) keys |= KeysOf(StickWay::Left);
  if (x > kStickDeadZone) keys |= KeysOf(StickWay::Right);
  if (y < -kStickDeadZone) keys |= KeysOf(StickWay::Up);
  if (y > kStickDeadZone) keys |= KeysOf(StickWay::Down);
  return keys;
}

// What the pads pressed since the last read: a press let go before the next
// pass still counts in it.
KeySet pressedSinceRead;

// More pads than anyone plugs into one computer; a fixed table keeps reads
// free of allocation.
constexpr int kMaxPads = 8;
SDL_GameController* pads[kMaxPads] = {};
bool warnedFull = false;
// The mapping files' lines for this platform, by pad type, read at start-up.
PadMappings mappings;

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

// Hands SDL the lines of the mapping file for the joystick at deviceIndex, and
// opens it once SDL sees a pad in it. A pad SDL announces again is opened once.
void GiveMappings(int deviceIndex) {
  char guid[33];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(deviceIndex), guid, sizeof guid);
  if (const std::vector<std::string>* lines = mappings.For(guid)) {
    for (const std::string& line : *lines) SDL_GameControllerAddMapping(line.c_str());
  }
  Open(deviceIndex);
}

}  // namespace

void HandleGamepadEvent(const SDL_Event& e) {
  if (!buttonKeysReady) SetButtonKeys();
  if (e.type == SDL_CONTROLLERBUTTONDOWN && e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX)
    pressedSinceRead |= buttonKeys[e.cbutton.button];
  if (e.type == SDL_CONTROLLERAXISMOTION) {
    const int value = e.caxis.value;
    if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pressedSinceRead |= StickKeys(value, 0);
    if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pressedSinceRead |= StickKeys(0, value);
  }
  if (e.type == SDL_JOYDEVICEADDED) GiveMappings(e.jdevice.which);
  if (e.type == SDL_CONTROLLERDEVICEADDED) Open(e.cdevice.which);
  if (e.type == SDL_CONTROLLERDEVICEREMOVED) Close(e.cdevice.which);
}

void MergeGamepadKeys(KeySet& keys) {
  if (!buttonKeysReady) SetButtonKeys();
  keys |= pressedSinceRead;
  pressedSinceRead = {};
  for (SDL_GameController* pad : pads) {
    if (pad == nullptr) continue;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
      if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b)) != 0) keys |= buttonKeys[b];
    keys |= StickKeys(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX),
                      SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  }
}

int OpenGamepads() {
  int n = 0;
  for (SDL_GameController* pad : pads) n += pad != nullptr ? 1 : 0;
  return n;
}

void CloseGamepads() {
  for (SDL_GameController*& pad : pads) {
    if (pad != nullptr) SDL_GameControllerClose(pad);
    pad = nullptr;
  }
  warnedFull = false;
  pressedSinceRead = {};
  mappings.Clear();
}

}  // namespace sdl_platform

int AddGamepadMappings(const char* path) {
  using sdl_platform::kMaxMappingBytes;
  if (!sdl_platform::Ctx().running || SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return -1;
  const auto fail = [path](const char* reason) {
    std::fprintf(stderr, "velmora: cannot read gamepad mappings %s: %s\n", path, reason);
    return -1;
  };
  // Opened without blocking: a FIFO there would otherwise wait for a writer.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Most players have no such file: that is no error.
    return errno == ENOENT ? 0 : fail(std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno;
    ::close(fd);
    return fail(S_ISREG(info.st_mode) ? std::strerror(error) : "not a regular file");
  }
  // Up to the cap and one byte more, to know whether there was more.
  std::string text(kMaxMappingBytes + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail(std::strerror(error));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  if (got > kMaxMappingBytes) {
    // Whole lines only: the one cut by the cap goes too.
    text.resize(text.rfind('\n', kMaxMappingBytes - 1) + 1);
    std::fprintf(stderr, "velmora: gamepad mappings %s: only the first %zu kB are read\n", path,
                 kMaxMappingBytes / 1024);
  }
  const int added = sdl_platform::mappings.Add(text, SDL_GetPlatform());
  // Pads already plugged in get theirs now, the others as they come.
  const int joysticks = SDL_NumJoysticks();
  for (int i = 0; i < joysticks; ++i) sdl_platform::GiveMappings(i);
  return added;
}
