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

#include "platform/platform.h"
#include "platform/sdl/pad_mappings.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/sdl_test_hooks.h"

namespace sdl_platform {
namespace {

struct ButtonKey {
  SDL_GameControllerButton button;
  Key key;
};

constexpr ButtonKey kButtonKeys[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, Key::Up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::Down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::Right},
    {SDL_CONTROLLER_BUTTON_A, Key::Z},
    {SDL_CONTROLLER_BUTTON_X, Key::LCtrl},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, Key::LShift},
    {SDL_CONTROLLER_BUTTON_Y, Key::R},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, Key::Esc},
    {SDL_CONTROLLER_BUTTON_START, Key::Enter},
    {SDL_CONTROLLER_BUTTON_BACK, Key::F2},
};

// Worn sticks rest a little off centre; about 30% of the way out counts.
constexpr int kDeadZone = 9830;

// The keys the left stick holds at (x, y).
KeySet StickKeys(int x, int y) {
  KeySet keys;
  if (x < -kDeadZone) keys.Add(Key::Left);
  if (x > kDeadZone) keys.Add(Key::Right);
  if (y < -kDeadZone) keys.Add(Key::Up);
  if (y > kDeadZone) keys.Add(Key::Down);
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
  if (e.type == SDL_CONTROLLERBUTTONDOWN) {
    for (const ButtonKey& b : kButtonKeys)
      if (b.button == e.cbutton.button) pressedSinceRead.Add(b.key);
  }
  if (e.type == SDL_CONTROLLERAXISMOTION && e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
    pressedSinceRead |= StickKeys(e.caxis.value, 0);
  if (e.type == SDL_CONTROLLERAXISMOTION && e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
    pressedSinceRead |= StickKeys(0, e.caxis.value);
  if (e.type == SDL_JOYDEVICEADDED) GiveMappings(e.jdevice.which);
  if (e.type == SDL_CONTROLLERDEVICEADDED) Open(e.cdevice.which);
  if (e.type == SDL_CONTROLLERDEVICEREMOVED) Close(e.cdevice.which);
}

void MergeGamepadKeys(KeySet& keys) {
  keys |= pressedSinceRead;
  pressedSinceRead = {};
  for (SDL_GameController* pad : pads) {
    if (pad == nullptr) continue;
    for (const ButtonKey& b : kButtonKeys)
      if (SDL_GameControllerGetButton(pad, b.button) != 0) keys.Add(b.key);
    keys |= StickKeys(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX),
                      SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  }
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

namespace sdl_test {

int OpenGamepads() {
  int n = 0;
  for (SDL_GameController* pad : sdl_platform::pads) n += pad != nullptr ? 1 : 0;
  return n;
}

}  // namespace sdl_test
