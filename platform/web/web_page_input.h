// The page's other ways to hold keys: gamepads (read through the browser's
// Gamepad API at every read) and the touch controls (set by the page's
// script). Both fill the same key states as the keyboard.
#pragma once

#include "platform/keys.h"

namespace web_platform {

// Adds to keys what the pads plugged in now and the touch controls hold, and
// what they pressed since the last read.
void MergePageInput(KeySet& keys);

// Between passes: notes what the pads hold now, so a press let go before the
// next pass still counts in it (the browser tells of pads only when asked).
void NotePadPresses();

// Lets go of every key the touch controls hold.
void ReleaseTouchKeys();

}  // namespace web_platform
