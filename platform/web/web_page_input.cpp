#include "platform/web/web_page_input.h"

#include <emscripten.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_table.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_pads.h"

// The pads plugged in now that the browser knows in its standard layout, as
// the desktop uses only pads SDL has a mapping for: up to max of them, each
// as its buttons (a bit each) and its left stick. Read afresh every time, so
// a pad plugged in or pulled out counts from the next pass.
EM_JS(int, velmora_host_pads, (std::uint32_t* buttons, double* sticks, int max), {
  let pads = [];
  try {
    pads = navigator.getGamepads ? navigator.getGamepads() : [];
  } catch (e) {
    return 0;  // a page not allowed to read pads plays without them
  }
  let n = 0;
  for (let i = 0; i < pads.length && n < max; ++i) {
    const pad = pads[i];
    if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
    let bits = 0;
    const count = Math.min(pad.buttons.length, 17);
    for (let b = 0; b < count; ++b) if (pad.buttons[b].pressed) bits |= 1 << b;
    HEAPU32[(buttons >> 2) + n] = bits;
    HEAPF64[(sticks >> 3) + 2 * n] = pad.axes.length > 0 ? pad.axes[0] : 0;
    HEAPF64[(sticks >> 3) + 2 * n + 1] = pad.axes.length > 1 ? pad.axes[1] : 0;
    ++n;
  }
  return n;
});

namespace {

// As many pads as the desktop game takes; fixed tables keep reads free of allocation.
constexpr int kMaxPads = 8;

KeySet touchHeld;
// What the touch controls and the pads pressed since the last read: a press
// let go before the next pass still counts in it.
KeySet pressedSinceRead;
std::uint32_t padButtons[kMaxPads] = {};
double padSticks[2 * kMaxPads] = {};

KeySet PadKeys() {
  KeySet keys;
  const int pads = velmora_host_pads(padButtons, padSticks, kMaxPads);
  for (int i = 0; i < pads && i < kMaxPads; ++i)
    web_platform::MergePadKeys(web_platform::PadState{padButtons[i], padSticks[2 * i], padSticks[2 * i + 1]}, keys);
  return keys;
}

}  // namespace

namespace web_platform {

void MergePageInput(KeySet& keys) {
  keys |= PadKeys() | touchHeld | pressedSinceRead;
  pressedSinceRead = {};
}

void NotePadPresses() { pressedSinceRead |= PadKeys(); }

void ReleaseTouchKeys() {
  touchHeld = {};
  pressedSinceRead = {};
}

}  // namespace web_platform

extern "C" {

// The touch controls hold (down = 1) or let go of the key named `name` as
// the game names it ("Z", "LCtrl"); the page keeps count of the fingers on
// each control.
EMSCRIPTEN_KEEPALIVE void velmora_touch_key(const char* name, int down) {
  const std::optional<Key> key = name != nullptr ? KeyNamed(name) : std::nullopt;
  if (!key) return;
  if (down != 0) {
    touchHeld.Add(*key);
    pressedSinceRead.Add(*key);
  } else {
    touchHeld.Remove(*key);
  }
}

// The page's table of keys (web_platform::KeyHelpText), made once.
EMSCRIPTEN_KEEPALIVE const char* velmora_key_help() {
  static const std::string text = web_platform::KeyHelpText();
  return text.c_str();
}

// The keys a touch control (its data-control name) holds, by the game's
// names, separated by spaces; empty for no such control.
EMSCRIPTEN_KEEPALIVE const char* velmora_touch_control_keys(const char* control) {
  static char names[128];
  names[0] = '\0';
  if (control == nullptr) return names;
  for (std::size_t i = 0; i < std::size(kTouchControlNames); ++i) {
    if (kTouchControlNames[i] != control) continue;
    std::size_t used = 0;
    for (Key key : KeysOfTouch(static_cast<std::uint16_t>(1U << i))) {
      const std::string_view name = KeyName(key);
      if (used + name.size() + 2 > sizeof names) break;
      if (used > 0) names[used++] = ' ';
      name.copy(names + used, name.size());
      used += name.size();
    }
    names[used] = '\0';
  }
  return names;
}

}  // extern "C"
