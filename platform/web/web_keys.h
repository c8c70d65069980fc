// Browser keys: KeyboardEvent.code names (physical keys) mapped to the
// game's keys, as the desktop maps its keys. No browser API here, so the
// table is checked natively against the SDL one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace web_platform {

// The key a KeyboardEvent.code names, if the game reads it; and back.
std::optional<Key> KeyOfCode(std::string_view domCode);
std::string_view CodeOfKey(Key key);

// Keys whose default action scrolls or moves through the page.
bool ScrollsPage(std::string_view domCode);

// A key as the page shows it to a player ("KeyZ" Z, "ArrowUp" an arrow,
// either Shift Shift).
std::string_view KeyLabel(std::string_view domCode);

// The page's table of keys, from the key table: a line per action, its keys
// as the page shows them (", " between), its pad buttons and what it does,
// separated by tabs.
std::string KeyHelpText();

}  // namespace web_platform
