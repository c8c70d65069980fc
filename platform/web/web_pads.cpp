#include "platform/web/web_pads.h"

#include <cmath>

namespace web_platform {
namespace {

struct ButtonKey {
  int button;
  std::uint8_t code;
};

// The desktop game's table: D-pad to the arrows, A to Z, X to left Ctrl, the
// right shoulder to left Shift, Y to R, the left shoulder to Esc, Start to
// Enter, Back to F2.
constexpr ButtonKey kButtonKeys[] = {
    {kPadUp, 0xC8},   {kPadDown, 0xD0},          {kPadLeft, 0xCB},
    {kPadRight, 0xCD}, {kPadA, 0x2C},            {kPadX, 0x1D},
    {kPadRightShoulder, 0x2A}, {kPadY, 0x13},    {kPadLeftShoulder, 0x01},
    {kPadStart, 0x1C}, {kPadBack, 0x3C},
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

void MergePadKeys(const PadState& pad, std::uint8_t* keys) {
  for (const ButtonKey& b : kButtonKeys)
    if ((pad.buttons >> b.button) & 1U) keys[b.code] = 1;
  const long x = OnDesktopScale(pad.leftX);
  const long y = OnDesktopScale(pad.leftY);
  if (x < -kDeadZone) keys[0xCB] = 1;
  if (x > kDeadZone) keys[0xCD] = 1;
  if (y < -kDeadZone) keys[0xC8] = 1;
  if (y > kDeadZone) keys[0xD0] = 1;
}

}  // namespace web_platform
