/*
 * Implements the drawing pieces the picture tools are built from. It holds colour helpers on float
 * Rgba, Canvas methods that blend, paste, mirror, crop, outline and fade, PNG output through
 * libpng, and shape fills. Each shape is a bounding box plus an inside test, handed to
 * Canvas::Fill with a Paint that gives the colour at each point. Blend composites source-over with
 * straight, not premultiplied, colour. Paste, PasteScaled and WithOutline's final paste all add
 * colour through it.
 */
#include "canvas.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace pictures {

Rgba Mix(Rgba from, Rgba to, float t) {
  // Clamping t makes a gradient hold its end colours outside its span: a y above y0 gets top.
  t = std::clamp(t, 0.0f, 1.0f);
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
          from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

Rgba WithAlpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

// Scales colour only and caps each channel at 1, so brightening cannot leave the range; alpha is
// kept.
Rgba Scaled(Rgba c, float factor) {
  return {std::min(1.0f, c.r * factor), std::min(1.0f, c.g * factor),
          std::min(1.0f, c.b * factor), c.a};
}

// y0 and y1 must differ, since the position is divided by their distance.
Paint VerticalGradient(float y0, Rgba top, float y1, Rgba bottom) {
  return Paint([=](float, float y) { return Mix(top, bottom, (y - y0) / (y1 - y0)); });
}

Paint HorizontalGradient(float x0, Rgba left, float x1, Rgba right) {
  return Paint([=](float x, float) { return Mix(left, right, (x - x0) / (x1 - x0)); });
}

// Source-over on straight colour: sa is the source's effective alpha, da the part of the
// destination that shows through, and the colour is their weighted mean. Example: half-alpha red
// over opaque blue gives sa 0.5, da 0.5, oa 1, so the result is half red and half blue. Pixels off
// the canvas are dropped, so callers may draw past the edges.
void Canvas::Blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  const float sa = std::clamp(c.a * coverage, 0.0f, 1.0f);
  // Returning here also keeps oa from being zero below when the destination pixel is clear.
  if (sa <= 0.0f) return;
  Rgba& d = At(x, y);
  const float da = d.a * (1.0f - sa);
  const float oa = sa + da;
  d.r = (c.r * sa + d.r * da) / oa;
  d.g = (c.g * sa + d.g * da) / oa;
  d.b = (c.b * sa + d.b * da) / oa;
  d.a = oa;
}

// Going through Blend clips to this canvas, and opacity scales every source pixel's alpha.
void Canvas::Paste(const Canvas& src, int dx, int dy, float opacity) {
  for (int y = 0; y < src.h_; ++y)
    for (int x = 0; x < src.w_; ++x) Blend(x + dx, y + dy, src.At(x, y), opacity);
}

// Nearest-neighbour enlargement: each source pixel becomes a factor by factor block; with factor
// 3, output x 0..2 all read source x 0.
void Canvas::PasteScaled(const Canvas& src, int dx, int dy, int factor) {
  for (int y = 0; y < src.h_ * factor; ++y)
    for (int x = 0; x < src.w_ * factor; ++x)
      Blend(x + dx, y + dy, src.At(x / factor, y / factor), 1.0f);
}

Canvas Canvas::MirroredX() const {
  Canvas out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) out.At(w_ - 1 - x, y) = At(x, y);
  return out;
}

Canvas Canvas::Cropped(int x0, int y0, int width, int height) const {
  Canvas out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (x0 + x >= 0 && y0 + y >= 0 && x0 + x < w_ && y0 + y < h_)
        out.At(x, y) = At(x0 + x, y0 + y);
  return out;
}

// Builds a halo, then pastes the original over it. Each halo pixel takes the strongest source
// alpha within reach, weighted from full within width down to 0 at width+1. Width is in unscaled
// units, multiplied by scale_. Example: width 1.5 at scale 1 gives reach 2; a neighbour 1 away
// weighs 1, one 2 away weighs 0.5, and one diagonal at 2.83 weighs 0.
Canvas Canvas::WithOutline(Rgba colour, float width) const {
  Canvas out(w_, h_, scale_);
  width *= scale_;
  const int reach = static_cast<int>(std::ceil(width));
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      float a = 0;
      for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= w_ || sy >= h_) continue;
          const float weight = std::clamp(width + 1.0f - std::hypot(float(dx), float(dy)), 0.0f, 1.0f);
          a = std::max(a, At(sx, sy).a * weight);
        }
      }
      out.At(x, y) = WithAlpha(colour, a * colour.a);
    }
  }
  out.Paste(*this, 0, 0);
  return out;
}

void Canvas::FadeAlpha(float factor) {
  // Only alpha is scaled; the colour channels are left as they are.
  for (Rgba& p : px_) p.a *= factor;
}

// libpng reports errors by longjmp, so this frame holds nothing that needs destroying.
static bool WriteRows(png_structp png, png_infop info, int w, int h, png_bytep* rows) {
  // setjmp returns nonzero when libpng jumps back after an error, so a failure in any call below
  // returns false from here.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// Writes 8-bit RGBA. The file is closed whatever libpng reports, and a failed fclose also counts
// as failure, since buffered bytes may not have reached the disk.
bool Canvas::WritePng(const std::string& path) const {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::perror(path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  // info is only created when png was; png_destroy_write_struct below takes both either way.
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png) png_init_io(png, file);
  std::vector<std::uint8_t> bytes(static_cast<size_t>(w_) * h_ * 4);
  for (size_t i = 0; i < px_.size(); ++i) {
    const Rgba& p = px_[i];
    // Alpha under half a step rounds to 0, so the colour is zeroed too: alpha 0.001 becomes 0.255
    // and rounds to 0.
    const bool clear = p.a < 0.5f / 255.0f;  // no colour left in invisible pixels
    const float ch[4] = {clear ? 0 : p.r, clear ? 0 : p.g, clear ? 0 : p.b, p.a};
    for (int k = 0; k < 4; ++k)
      bytes[i * 4 + k] = static_cast<std::uint8_t>(std::lround(std::clamp(ch[k], 0.0f, 1.0f) * 255));
  }
  std::vector<png_bytep> rows(h_);
  // The row pointers point into bytes, which must outlive the write.
  for (int y = 0; y < h_; ++y) rows[y] = bytes.data() + static_cast<size_t>(y) * w_ * 4;
  const bool ok = png && info && WriteRows(png, info, w_, h_, rows.data());
  png_destroy_write_struct(&png, &info);
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) std::fprintf(stderr, "could not write %s\n", path.c_str());
  return ok && closed;
}

void FillRect(Canvas& c, float x0, float y0, float x1, float y1, const Paint& p) {
  // The inside test is half-open, so x0 is filled and x1 is not, and two rects sharing an edge do
  // not overlap.
  c.Fill(x0, y0, x1, y1, [&](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, p);
}

static bool InRoundRect(float x, float y, float x0, float y0, float x1, float y1, float r) {
  if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
  // Clamping finds the nearest point of the rectangle shrunk by r, and only the corners lie
  // farther than r from it. Example: box 0..40, r 8, point (1,1): the nearest point is (8,8),
  // distance squared 98 is over 64, so the point is outside.
  const float cx = std::clamp(x, x0 + r, x1 - r);
  const float cy = std::clamp(y, y0 + r, y1 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

void FillRoundRect(Canvas& c, float x0, float y0, float x1, float y1, float radius,
                   const Paint& p) {
  c.Fill(x0, y0, x1, y1,
         [&](float x, float y) { return InRoundRect(x, y, x0, y0, x1, y1, radius); }, p);
}

void StrokeRoundRect(Canvas& c, float x0, float y0, float x1, float y1, float radius,
                     float width, const Paint& p) {
  // The inner rect is inset by width and its radius shrunk by width, floored at 0, to keep the
  // band even around the corners.
  const float ri = std::max(0.0f, radius - width);
  c.Fill(x0, y0, x1, y1,
         [&](float x, float y) {
           return InRoundRect(x, y, x0, y0, x1, y1, radius) &&
                  !InRoundRect(x, y, x0 + width, y0 + width, x1 - width, y1 - width, ri);
         },
         p);
}

void FillEllipse(Canvas& c, float cx, float cy, float rx, float ry, const Paint& p) {
  c.Fill(cx - rx, cy - ry, cx + rx, cy + ry,
         [&](float x, float y) {
           // rx and ry must be nonzero, since they divide.
           const float u = (x - cx) / rx, v = (y - cy) / ry;
           return u * u + v * v <= 1.0f;
         },
         p);
}

void FillRing(Canvas& c, float cx, float cy, float outer, float inner, const Paint& p) {
  c.Fill(cx - outer, cy - outer, cx + outer, cy + outer,
         [&](float x, float y) {
           const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
           // Both edges count as inside, so inner 0 gives a full disc.
           return d2 <= outer * outer && d2 >= inner * inner;
         },
         p);
}

void FillPolygon(Canvas& c, const std::vector<Point>& pts, const Paint& p) {
  // Fewer than three points fill nothing.
  if (pts.size() < 3) return;
  float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
  for (const Point& q : pts) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  c.Fill(x0, y0, x1, y1,
         [&](float x, float y) {
           bool in = false;  // even-odd crossing rule
           for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
             const Point& a = pts[i];
             const Point& b = pts[j];
             // Counts edges crossed by a ray going right from the point; an odd count is inside.
             // The y test passes only edges that straddle y, so horizontal edges never reach the
             // division.
             if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
               in = !in;
           }
           return in;
         },
         p);
}

static float SegmentDistance(float x, float y, Point a, Point b) {
  const float vx = b.x - a.x, vy = b.y - a.y;
  const float len2 = vx * vx + vy * vy;
  // Projects the point onto the segment, clamped to the ends; a zero-length segment measures from
  // a.
  const float t = len2 > 0 ? std::clamp(((x - a.x) * vx + (y - a.y) * vy) / len2, 0.0f, 1.0f) : 0;
  const float dx = x - (a.x + t * vx), dy = y - (a.y + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

void StrokeLine(Canvas& c, Point a, Point b, float width, const Paint& p) {
  const float h = width / 2;
  // Fills every point within half the width of the segment, so the ends come out round.
  c.Fill(std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::max(a.x, b.x) + h,
         std::max(a.y, b.y) + h,
         [&](float x, float y) { return SegmentDistance(x, y, a, b) <= h; }, p);
}

void StrokeDashedPolygon(Canvas& c, const std::vector<Point>& pts, float width, float dash,
                         float gap, const Paint& p) {
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point a = pts[i];
    // The modulo closes the shape with an edge from the last point back to the first.
    const Point b = pts[(i + 1) % pts.size()];
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    const float step = dash + gap;
    // Centre the pattern on the edge so corners look alike.
    const int count = std::max(1, static_cast<int>((len + gap) / step));
    // Example: length 50, dash 10, gap 5: step 15, count 55/15 = 3, and the pattern spans 3*15-5 =
    // 40, so it starts 5 in and ends 5 short.
    const float start = (len - (count * step - gap)) / 2;
    for (int k = 0; k < count; ++k) {
      const float t0 = (start + k * step) / len, t1 = (start + k * step + dash) / len;
      const Point s{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
      const Point e{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
      StrokeLine(c, s, e, width, p);
    }
  }
}

void FillGlow(Canvas& c, float cx, float cy, float radius, Rgba colour) {
  c.Fill(cx - radius, cy - radius, cx + radius, cy + radius,
         [&](float x, float y) { return std::hypot(x - cx, y - cy) <= radius; },
         Paint([=](float x, float y) {
           // Alpha falls with the square of the remaining distance: full colour.a at the centre, a
           // quarter halfway out, and 0 at the radius.
           const float t = 1.0f - std::hypot(x - cx, y - cy) / radius;
           return WithAlpha(colour, colour.a * t * t);
         }));
}

std::vector<Point> StarPoints(float cx, float cy, float outer, float inner, float turn) {
  std::vector<Point> pts;
  for (int i = 0; i < 10; ++i) {
    // Ten points alternate outer and inner radius every 36 degrees; with turn 0, the first lies at
    // (cx, cy - outer).
    const float angle = turn - 1.5707963f + i * 3.14159265f / 5;
    const float r = i % 2 == 0 ? outer : inner;
    pts.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
  }
  return pts;
}

}  // namespace pictures
