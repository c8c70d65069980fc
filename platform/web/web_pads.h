// Gamepads in the page: the browser's "standard" pad layout mapped to the
// same keys as the desktop's gamepad table. No browser API here, so the table
// is checked natively against the SDL one.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace web_platform {

// One pad as the browser reports it in its standard layout: the buttons held
// (bit i is button i, 0-16) and the left stick, -1 to 1 on each axis.
struct PadState {
  std::uint32_t buttons = 0;
  double leftX = 0.0;
  double leftY = 0.0;
};

// Standard-layout button numbers.
enum PadButton : int {
  kPadA = 0,
  kPadB = 1,
  kPadX = 2,
  kPadY = 3,
  kPadLeftShoulder = 4,
  kPadRightShoulder = 5,
  kPadLeftTrigger = 6,
  kPadRightTrigger = 7,
  kPadBack = 8,
  kPadStart = 9,
  kPadLeftStick = 10,
  kPadRightStick = 11,
  kPadUp = 12,
  kPadDown = 13,
  kPadLeft = 14,
  kPadRight = 15,
  kPadHome = 16,
  kPadButtons = 17,
};

// Adds the keys the pad holds to keys; keys already held stay held.
void MergePadKeys(const PadState& pad, KeySet& keys);

}  // namespace web_platform
