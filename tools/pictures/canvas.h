// A small RGBA drawing surface for the picture generator: anti-aliased shapes
// by 4x4 supersampling, straight-alpha "over" compositing, PNG output.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pictures {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

// Colour from 0-255 channels and an opacity of 0-1.
constexpr Rgba Rgb(int r, int g, int b, float a = 1.0f) {
  return {r / 255.0f, g / 255.0f, b / 255.0f, a};
}
Rgba Mix(Rgba from, Rgba to, float t);
Rgba WithAlpha(Rgba c, float a);
Rgba Scaled(Rgba c, float factor);  // brighter (>1) or darker (<1), alpha kept

// Colour of a point: a plain colour or a function of the position (gradients).
class Paint {
 public:
  Paint(Rgba colour) : colour_(colour) {}  // NOLINT: plain colours read naturally
  template <class F>
    requires std::is_invocable_r_v<Rgba, F, float, float>
  Paint(F f) : fn_(std::move(f)) {}  // NOLINT
  Rgba At(float x, float y) const { return fn_ ? fn_(x, y) : colour_; }

 private:
  Rgba colour_{};
  std::function<Rgba(float, float)> fn_;
};

Paint VerticalGradient(float y0, Rgba top, float y1, Rgba bottom);
Paint HorizontalGradient(float x0, Rgba left, float x1, Rgba right);

class Canvas {
 public:
  // Shapes are given in units of scale pixels: a drawing made for 40 x 40 fills
  // a 256 x 256 canvas at scale 6.4 (the icons), with edges just as smooth.
  Canvas(int width, int height, float scale = 1.0f)
      : w_(width), h_(height), scale_(scale), px_(width * height) {}
  int Width() const { return w_; }
  float Scale() const { return scale_; }
  int Height() const { return h_; }
  const Rgba& At(int x, int y) const { return px_[y * w_ + x]; }
  Rgba& At(int x, int y) { return px_[y * w_ + x]; }

  // Composites colour c over the pixel, weighted by coverage (0-1).
  void Blend(int x, int y, Rgba c, float coverage);

  // Fills every pixel of the box [x0,x1)x[y0,y1) whose 4x4 samples fall
  // inside the shape, with anti-aliased edges.
  template <class Inside>
  void Fill(float x0, float y0, float x1, float y1, Inside inside, const Paint& paint) {
    const float k = scale_;
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0 * k)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0 * k)));
    const int ix1 = std::min(w_, static_cast<int>(std::ceil(x1 * k)));
    const int iy1 = std::min(h_, static_cast<int>(std::ceil(y1 * k)));
    for (int y = iy0; y < iy1; ++y) {
      for (int x = ix0; x < ix1; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (inside((x + (sx + 0.5f) / 4.0f) / k, (y + (sy + 0.5f) / 4.0f) / k)) ++hits;
        if (hits > 0) Blend(x, y, paint.At((x + 0.5f) / k, (y + 0.5f) / k), hits / 16.0f);
      }
    }
  }

  // Composites another canvas over this one with its top-left at (dx, dy).
  void Paste(const Canvas& src, int dx, int dy, float opacity = 1.0f);
  // Same, enlarged by a whole factor with nearest-neighbour sampling.
  void PasteScaled(const Canvas& src, int dx, int dy, int factor);
  Canvas MirroredX() const;
  Canvas Cropped(int x, int y, int width, int height) const;
  // This drawing with a border of the given colour and width around its
  // opaque parts (sprites, cursor).
  Canvas WithOutline(Rgba colour, float width) const;
  // Multiplies every alpha by factor (ghosted variants of a drawing).
  void FadeAlpha(float factor);

  // 8-bit RGBA PNG. Returns false with a message on stderr on failure.
  bool WritePng(const std::string& path) const;

 private:
  int w_, h_;
  float scale_;
  std::vector<Rgba> px_;
};

// Repeatable pseudo-random numbers, so the pictures come out the same each run.
class Random {
 public:
  explicit Random(unsigned seed) : state_(seed * 2654435761u + 1) {}
  float Next() {  // 0 <= value < 1
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) / 16777216.0f;
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Next(); }

 private:
  unsigned state_;
};

// Shapes. Coordinates are in pixels, edges at whole numbers cover whole pixels.
void FillRect(Canvas& c, float x0, float y0, float x1, float y1, const Paint& p);
void FillRoundRect(Canvas& c, float x0, float y0, float x1, float y1, float radius,
                   const Paint& p);
// The band between a rounded rectangle and the same one shrunk by width.
void StrokeRoundRect(Canvas& c, float x0, float y0, float x1, float y1, float radius,
                     float width, const Paint& p);
void FillEllipse(Canvas& c, float cx, float cy, float rx, float ry, const Paint& p);
void FillRing(Canvas& c, float cx, float cy, float outer, float inner, const Paint& p);
struct Point {
  float x, y;
};
void FillPolygon(Canvas& c, const std::vector<Point>& pts, const Paint& p);
void StrokeLine(Canvas& c, Point a, Point b, float width, const Paint& p);
// A dashed outline: dash and gap lengths along each edge, round dots when dash is 0.
void StrokeDashedPolygon(Canvas& c, const std::vector<Point>& pts, float width, float dash,
                         float gap, const Paint& p);
// Soft radial glow: alpha falls from centre to radius.
void FillGlow(Canvas& c, float cx, float cy, float radius, Rgba colour);
// A five-pointed star.
std::vector<Point> StarPoints(float cx, float cy, float outer, float inner, float turn = 0);

}  // namespace pictures
