#include "platform/web/web_pads.h"

#include <cmath>

namespace web_platform {
namespace {

struct ButtonKey {
  int button;
  Key key;
};

// The desktop game's table: D-pad to the arrows, A to Z, X to left Ctrl, the
// right shoulder to left Shift, Y to R, the left shoulder to Esc, Start to
// Enter, Back to F2.
constexpr ButtonKey kButtonKeys[] = {
    {kPadUp, Key::Up},     {kPadDown, Key::Down},          {kPadLeft, Key::Left},
    {kPadRight, Key::Right}, {kPadA, Key::Z},              {kPadX, Key::LCtrl},
    {kPadRightShoulder, Key::LShift}, {kPadY, Key::R},     {kPadLeftShoulder, Key::Esc},
    {kPadStart, Key::Enter}, {kPadBack, Key::F2},
};

// The desktop's dead zone on its axis scale (-32768 to 32767): about 30% of
// the way out counts.
constexpr long kDeadZone = 9830;
constexpr double kAxisScale = 32767.0;

long OnDesktopScale(double value) {
  if (!std::isfinite(value)) return 0;  // a broken pad report holds nothing
  const double clamped = value < -1.0 ? -1.0 : value > 1.0 ? 1.0 : value;
  return std::lround(clamped * kAxisScale);
}

}  // namespace

void MergePadKeys(const PadState& pad, KeySet& keys) {
  for (const ButtonKey& b : kButtonKeys)
    if ((pad.buttons >> b.button) & 1U) keys.Add(b.key);
  const long x = OnDesktopScale(pad.leftX);
  const long y = OnDesktopScale(pad.leftY);
  if (x < -kDeadZone) keys.Add(Key::Left);
  if (x > kDeadZone) keys.Add(Key::Right);
  if (y < -kDeadZone) keys.Add(Key::Up);
  if (y > kDeadZone) keys.Add(Key::Down);
}

}  // namespace web_platform
