#include "platform/web/web_keys.h"

#include <iterator>

namespace web_platform {
namespace {

struct KeyPair {
  std::string_view code;
  Key key;
};

// The keys by their browser names, the same physical keys as the desktop's.
constexpr KeyPair kKeyMap[] = {
    {"ArrowRight", Key::Right}, {"ArrowLeft", Key::Left},       {"ArrowUp", Key::Up},
    {"ArrowDown", Key::Down},   {"KeyZ", Key::Z},               {"KeyW", Key::W},
    {"KeyA", Key::A},           {"KeyS", Key::S},               {"KeyD", Key::D},
    {"Space", Key::Space},      {"ShiftLeft", Key::LShift},     {"ShiftRight", Key::RShift},
    {"ControlLeft", Key::LCtrl}, {"ControlRight", Key::RCtrl},  {"Escape", Key::Esc},
    {"KeyF", Key::F},           {"KeyR", Key::R},               {"Delete", Key::Delete},
    {"F2", Key::F2},            {"End", Key::End},              {"Enter", Key::Enter},
    {"KeyG", Key::G},           {"Period", Key::Period},        {"Comma", Key::Comma},
    {"Minus", Key::Minus},      {"Equal", Key::Equals},         {"NumpadSubtract", Key::PadMinus},
    {"NumpadAdd", Key::PadPlus}, {"Home", Key::Home},
};
static_assert(std::size(kKeyMap) == kKeyCount, "every key has its browser name");

}  // namespace

std::optional<Key> KeyOfCode(std::string_view domCode) {
  for (const KeyPair& pair : kKeyMap)
    if (pair.code == domCode) return pair.key;
  return std::nullopt;
}

std::string_view CodeOfKey(Key key) {
  for (const KeyPair& pair : kKeyMap)
    if (pair.key == key) return pair.code;
  return {};
}

bool ScrollsPage(std::string_view domCode) {
  constexpr std::string_view kScrolling[] = {"ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
                                             "Space",   "PageUp",    "PageDown",  "Home",
                                             "End"};
  for (std::string_view code : kScrolling)
    if (code == domCode) return true;
  return false;
}

}  // namespace web_platform
