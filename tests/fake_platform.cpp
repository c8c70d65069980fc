#include "tests/fake_platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {
std::vector<DrawCall> gCalls;
std::vector<std::string> gPaths;
std::vector<std::string> gMappingPaths;
KeySet gKeys;
bool gLoadFails = false;
int gNextHandle = 100;
int gPresents = 0;
std::map<Key, std::vector<int>> gBindings;
// A few key names, as SDL spells them; a key's id is its place here.
const char* const kSdlKeyNames[] = {"Left", "Right", "Up", "Down", "A", "D", "W", "S", "Z", "Space", "J", "K", "L",
                                 "Return", "Escape", "F", "R", "Delete", "F2", "End", "Left Shift",
                                 "Right Shift", "Left Ctrl", "Right Ctrl", "Keypad 8"};

void Record(const DrawCall& call) { gCalls.push_back(call); }
}  // namespace

namespace fake {
void Reset() {
  gCalls.clear();
  gPaths.clear();
  gMappingPaths.clear();
  gKeys = {};
  gLoadFails = false;
  gNextHandle = 100;
  gPresents = 0;
  gBindings.clear();
}
void SetKeys(KeySet keys) { gKeys = keys; }
const std::vector<DrawCall>& Calls() { return gCalls; }
void ClearCalls() { gCalls.clear(); }
const std::vector<std::string>& LoadedPaths() { return gPaths; }
const std::vector<std::string>& MappingPaths() { return gMappingPaths; }
void SetLoadFails(bool fail) { gLoadFails = fail; }
int PresentCount() { return gPresents; }
const std::map<Key, std::vector<int>>& Bindings() { return gBindings; }
int KeyId(const char* name) { return KeyFromName(name); }
}  // namespace fake

int ChangeWindowMode(int) { return 0; }
int PlatformInit() { return 0; }
int SetWindowTitle(const char*) { return 0; }
int SetWindowIcon(const unsigned char*, int bytes) { return bytes > 0 ? 0 : -1; }

int LoadDividedImage(const char* path, int total, int, int, int, int, int* handles) {
  gPaths.emplace_back(path);
  for (int i = 0; i < total; ++i) handles[i] = gLoadFails ? kNoImage : gNextHandle++;
  return gLoadFails ? -1 : 0;
}
int LoadImage(const char* path) {
  gPaths.emplace_back(path);
  return gLoadFails ? kNoImage : gNextHandle++;
}
Colour MakeColour(int red, int green, int blue) {
  return static_cast<Colour>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
}

int ClearScreen() {
  DrawCall call;
  call.kind = CallKind::ClearScreen;
  Record(call);
  return 0;
}
int PresentFrame() {
  ++gPresents;
  return 0;
}
int PumpMessages() { return 0; }
KeySet ReadKeys() { return gKeys; }
int AddGamepadMappings(const char* path) {
  gMappingPaths.emplace_back(path);
  return 0;
}

int DrawImage(int x, int y, int handle) {
  DrawCall call;
  call.kind = CallKind::DrawImage;
  call.x = x;
  call.y = y;
  call.handle = handle;
  Record(call);
  return 0;
}
int DrawTurnedTile(int x, int y, int handle, int quarterTurns) {
  DrawCall call;
  call.kind = CallKind::DrawTurnedTile;
  call.x = x;
  call.y = y;
  call.handle = handle;
  call.quarterTurns = quarterTurns;
  Record(call);
  return 0;
}
int SetBlendMode(int mode, int param) {
  DrawCall call;
  call.kind = CallKind::SetBlendMode;
  call.mode = mode;
  call.param = param;
  Record(call);
  return 0;
}
int DrawFormattedText(int x, int y, Colour colour, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  DrawCall call;
  call.kind = CallKind::DrawText;
  call.x = x;
  call.y = y;
  call.colour = colour;
  call.text = buffer;
  Record(call);
  return 0;
}
int PlatformEnd() { return 0; }

int ShowErrorMessage(const char*) { return -1; }

void OnDisplayLost(void (*)()) {}
int KeyFromName(const char* name) {
  for (int i = 0; i < static_cast<int>(std::size(kSdlKeyNames)); ++i)
    if (strcasecmp(name, kSdlKeyNames[i]) == 0) return i;
  return -1;
}
int BindKeys(Key key, const int* keys, int count) {
  gBindings[key] = std::vector<int>(keys, keys + count);
  return 0;
}
int SetWindowSize(int, int) { return 0; }
int UseTextFont(const void*, std::size_t, const char*) { return 0; }
int SetPictureScaling(int) { return 0; }
void AnswerRendererProbe() {}
int GetWindowState(int*, int*, int*) { return -1; }
