// The page's other ways to hold keys: gamepads (read through the browser's
// Gamepad API at every read) and the touch controls (set by the page's
// script). Both fill the same key states as the keyboard.
#pragma once

#include "platform/keys.h"

namespace web_platform {

// Adds to keys what the pads plugged in now and the touch controls hold.
void MergePageInput(KeySet& keys);

// Lets go of every key the touch controls hold.
void ReleaseTouchKeys();

}  // namespace web_platform
