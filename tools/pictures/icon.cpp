// The application icon: the player character, walking right, on a rounded
// tile of the night sky. Drawn from shapes at every size, so small icons stay
// sharp instead of being shrunk from a large one.
#include <algorithm>

#include "art.h"

namespace pictures {

Canvas MakeIcon(int size) {
  constexpr float kUnits = 48;  // the icon is laid out on a 48 x 48 grid
  const float k = size / kUnits;
  Canvas icon(size, size, k);
  FillRoundRect(icon, 1, 1, 47, 47, 9, VerticalGradient(1, Rgb(70, 96, 190), 47, Rgb(24, 26, 78)));
  // A hill for it to stand on, kept inside the tile's rounded corners.
  const auto onTile = [](float x, float y) {
    const float cx = std::clamp(x, 10.0f, 38.0f), cy = std::clamp(y, 10.0f, 38.0f);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 81.0f;
  };
  icon.Fill(0, 38, 48, 48,
            [&](float x, float y) { return onTile(x, y) && (x - 24) * (x - 24) / 676 + (y - 47) * (y - 47) / 81 <= 1; },
            Rgb(96, 200, 90, 0.55f));
  StrokeRoundRect(icon, 1, 1, 47, 47, 9, 1.5f, Rgb(16, 16, 48));
  const Canvas hero = MakeCharacter(Pose::Walk1, k);
  icon.Paste(hero, static_cast<int>(4 * k + 0.5f), static_cast<int>(3 * k + 0.5f));
  return icon;
}

}  // namespace pictures
