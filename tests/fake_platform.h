// A platform for tests: records every call and hands out a scripted keyboard.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

enum class CallKind { DrawImage, DrawTurnedTile, SetBlendMode, DrawText, ClearScreen };

struct DrawCall {
  CallKind kind = CallKind::DrawImage;
  int x = 0;  // top-left
  int y = 0;
  int handle = kNoImage;
  int quarterTurns = 0;  // DrawTurnedTile
  int mode = 0;  // SetBlendMode
  int param = 0;
  Colour colour = 0;
  std::string text;  // formatted text
};

namespace fake {
// Forgets the recorded calls and the loaded pictures; all keys up.
void Reset();
// Keys held from now on.
void SetKeys(KeySet keys);
const std::vector<DrawCall>& Calls();
void ClearCalls();
// Paths passed to LoadImage / LoadDividedImage, in order; handles are 100, 101, ...
const std::vector<std::string>& LoadedPaths();
// Paths passed to AddGamepadMappings, in order.
const std::vector<std::string>& MappingPaths();
// What BindKeys was given, by key; and a key's id by name.
const std::map<Key, std::vector<int>>& Bindings();
int KeyId(const char* name);
// Whether a loaded path succeeds (default: every path loads).
void SetLoadFails(bool fail);
int PresentCount();
}  // namespace fake
