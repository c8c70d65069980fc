// Browser keys: KeyboardEvent.code names (physical keys) mapped to the same
// DirectInput key codes as the desktop key map. No browser API here, so the
// table is checked natively against the SDL one.
#pragma once

#include <string_view>

namespace web_platform {

// The DirectInput code of the key a KeyboardEvent.code names, or 0.
int DirectInputCodeOf(std::string_view domCode);

// Keys whose default action scrolls or moves through the page.
bool ScrollsPage(std::string_view domCode);

}  // namespace web_platform
