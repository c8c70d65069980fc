// A tiny 5x7 bitmap font for the lettering baked into the pictures (title,
// overlays, menu labels), drawn enlarged with outline and shadow.
#pragma once

#include <string_view>

#include "canvas.h"

namespace pictures {

struct TextStyle {
  float scale = 2;          // pixels per font dot
  Paint fill = Rgb(255, 255, 255);
  float outline = 0;        // outline width in pixels, 0 for none
  Rgba outlineColour = Rgb(0, 0, 0);
  float shadowX = 0, shadowY = 0;  // shadow offset; none when both are 0
  Rgba shadowColour = Rgb(0, 0, 0, 0.5f);
};

// Width and height of the drawn text, outline and shadow not counted.
float TextWidth(std::string_view text, float scale);
float TextHeight(float scale);

// Draws text with its top-left dot at (x, y). Unknown characters draw nothing.
void DrawText(Canvas& c, float x, float y, std::string_view text, const TextStyle& style);
// Same, centred horizontally on cx.
void DrawTextCentred(Canvas& c, float cx, float y, std::string_view text, const TextStyle& style);

}  // namespace pictures
