/*
 * Maps browser key codes to the game's keys and back through the shared key table, tells which
 * codes the page would scroll on, and builds the labels and help text the page shows. KeyHelpText
 * reads every action's keys from the same table through KeyLabel.
 */
#include "platform/web/web_keys.h"

#include "platform/key_table.h"

namespace web_platform {

// A linear scan where the first row with an equal code wins; a code no row names gives nullopt.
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

std::string_view KeyLabel(std::string_view domCode) {
  constexpr std::string_view kLabels[][2] = {
      {"ArrowUp", "\u2191"},    {"ArrowDown", "\u2193"}, {"ArrowLeft", "\u2190"},    {"ArrowRight", "\u2192"},
      {"ShiftLeft", "Shift"},   {"ShiftRight", "Shift"}, {"ControlLeft", "Ctrl"}, {"ControlRight", "Ctrl"},
      {"Escape", "Esc"}};
  for (const auto& label : kLabels)
    if (label[0] == domCode) return label[1];
  // "KeyZ" becomes "Z"; other codes, such as "Digit1", are returned as they stand.
  if (domCode.starts_with("Key")) domCode.remove_prefix(3);
  return domCode;
}

std::string KeyHelpText() {
  std::string text;
  const auto add = [](std::string& list, std::string_view item) {
    // Checks only the whole list or its last entry, so two Shifts in a row show once; a repeat
    // further back is still added.
    if (list == item || list.ends_with(", " + std::string(item))) return;  // both Shifts are one
    if (!list.empty()) list += ", ";
    list += item;
  };
  for (const ActionFacts& action : kActions) {
    std::string keys, buttons;
    for (Key key : KeysOf(action.action)) {
      const KeyFacts& row = FactsOf(key);
      add(keys, KeyLabel(row.domCode));
      if (row.pad != PadButton::None) add(buttons, kPadButtonNames[static_cast<int>(row.pad)]);
      if (row.stick != StickWay::None) add(buttons, kStickWayNames[static_cast<int>(row.stick)]);
    }
    // An action with no pad buttons or stick ways keeps an empty middle field between its two
    // tabs.
    text += keys + '\t' + buttons + '\t' + std::string(action.help) + '\n';
  }
  return text;
}

}  // namespace web_platform
