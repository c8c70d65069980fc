// Gamepads in the page: the browser's "standard" pad layout holds the keys
// the key table gives its buttons and stick. No browser API here, so it is
// checked natively against the desktop's pads.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace web_platform {

// One pad as the browser reports it in its standard layout: the buttons held
// (bit i is PadButton i) and the left stick, -1 to 1 on each axis.
struct PadState {
  std::uint32_t buttons = 0;
  double leftX = 0.0;
  double leftY = 0.0;
};

// Adds the keys the pad holds to keys; keys already held stay held.
void MergePadKeys(const PadState& pad, KeySet& keys);

}  // namespace web_platform
