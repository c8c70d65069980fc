// Browser keys: KeyboardEvent.code names (physical keys) mapped to the
// game's keys, as the desktop maps its keys. No browser API here, so the
// table is checked natively against the SDL one.
#pragma once

#include <optional>
#include <string_view>

#include "platform/keys.h"

namespace web_platform {

// The key a KeyboardEvent.code names, if the game reads it; and back.
std::optional<Key> KeyOfCode(std::string_view domCode);
std::string_view CodeOfKey(Key key);

// Keys whose default action scrolls or moves through the page.
bool ScrollsPage(std::string_view domCode);

}  // namespace web_platform
