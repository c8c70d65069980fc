#include "platform/web/web_keys.h"

#include "platform/key_table.h"

namespace web_platform {

std::optional<Key> KeyOfCode(std::string_view domCode) {
  for (const KeyFacts& row : kKeyTable)
    if (row.domCode == domCode) return row.key;
  return std::nullopt;
}

std::string_view CodeOfKey(Key key) { return FactsOf(key).domCode; }

bool ScrollsPage(std::string_view domCode) {
  constexpr std::string_view kScrolling[] = {"ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
                                             "Space",   "PageUp",    "PageDown",  "Home",
                                             "End"};
  for (std::string_view code : kScrolling)
    if (code == domCode) return true;
  return false;
}

}  // namespace web_platform
