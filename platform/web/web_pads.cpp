#include "platform/web/web_pads.h"

#include <cmath>

#include "platform/key_table.h"

namespace web_platform {
namespace {

// The stick on the desktop's axis scale, where the dead zone is set.
long OnDesktopScale(double value) {
  if (!std::isfinite(value)) return 0;  // a broken pad report holds nothing
  const double clamped = value < -1.0 ? -1.0 : value > 1.0 ? 1.0 : value;
  return std::lround(clamped * kStickScale);
}

}  // namespace

void MergePadKeys(const PadState& pad, KeySet& keys) {
  for (int b = 0; b < kStandardPadButtons; ++b)
    if ((pad.buttons >> b) & 1U) keys |= KeysOf(static_cast<::PadButton>(b));
  const long x = OnDesktopScale(pad.leftX);
  const long y = OnDesktopScale(pad.leftY);
  if (x < -kStickDeadZone) keys |= KeysOf(StickWay::Left);
  if (x > kStickDeadZone) keys |= KeysOf(StickWay::Right);
  if (y < -kStickDeadZone) keys |= KeysOf(StickWay::Up);
  if (y > kStickDeadZone) keys |= KeysOf(StickWay::Down);
}

}  // namespace web_platform
