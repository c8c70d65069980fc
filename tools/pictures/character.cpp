// The player: a round coral creature with a leaf sprout and a yellow scarf.
// Drawn facing right; the left-facing cells are mirror images.
#include <cmath>

#include "art.h"

namespace pictures {
namespace {

// Fixed palette shared by every pose, with Rgb turning 0-255 channels into 0-1 floats.
const Rgba kBodyTop = Rgb(255, 150, 120), kBodyBottom = Rgb(228, 74, 62);
const Rgba kEdge = Rgb(70, 24, 36);
const Rgba kFace = Rgb(255, 236, 212), kEye = Rgb(36, 20, 30);
const Rgba kScarf = Rgb(255, 206, 60), kScarfDark = Rgb(224, 150, 30);
const Rgba kFoot = Rgb(120, 56, 44), kLeaf = Rgb(96, 200, 90);

// Per-pose measurements in drawing units, which the canvas scale in MakeCharacter turns into
// pixels; DrawBody fixes the body centre x at 19, so only these fields differ between poses.
struct Shape {
  float bodyY;       // centre of the body
  float bodyRx, bodyRy;
  // Drawn at different depths: the back foot goes on before the body and the front foot after it.
  Point backFoot, frontFoot;
  Point hand;
  float scarfLift;   // tail end height relative to the knot (negative = up)
  float leafTilt;    // sideways lean of the sprout
};

// Initializers follow the field order bodyY, bodyRx, bodyRy, backFoot, frontFoot, hand, scarfLift,
// leafTilt, so Walk1 is a 13 x 12 body centred at y 23 with its scarf tail 2 units low. A value
// outside the four listed poses gets an all-zero Shape.
Shape ShapeFor(Pose pose) {
  switch (pose) {
    case Pose::Walk1: return {23, 13, 12, {13, 37}, {25, 37}, {29, 29}, 2, 0};
    case Pose::Walk2: return {22, 13, 12, {10, 35.5f}, {28, 37}, {11, 28}, -3, -1.5f};
    case Pose::Rise: return {20, 12, 13, {15, 36}, {22, 37.5f}, {32, 9}, 7, -3};
    case Pose::Out: return {26, 14.5f, 10.5f, {10, 37.5f}, {29, 37.5f}, {33, 31}, 5, 3};
  }
  return {};
}

// Drawn first, on the rear (left) side, so the body covers the knot end at x 9-10; the far end
// moves by lift and the middle by half of it, so Rise puts the knot at y 26 and the tip between y
// 32 and 36.
void DrawScarfTail(Canvas& c, const Shape& s) {
  const float y = s.bodyY + 6;
  const float lift = s.scarfLift;
  FillPolygon(c, {{9, y - 1}, {4, y + lift * 0.5f - 1}, {0.5f, y + lift - 1}, {1.5f, y + lift + 3},
                  {5, y + lift * 0.5f + 3}, {10, y + 3}},
              VerticalGradient(y - 2, kScarf, y + 4, kScarfDark));
}

void DrawBody(Canvas& c, const Shape& s, Pose pose) {
  const float cx = 19, cy = s.bodyY;
  // Paints back to front, so each later shape covers the earlier ones; the back foot is darkened
  // to 0.8 so it reads as farther away.
  FillEllipse(c, s.backFoot.x, s.backFoot.y, 4.6f, 2.8f, Scaled(kFoot, 0.8f));
  // Sprout first so the head overlaps its stem.
  const float top = cy - s.bodyRy;
  StrokeLine(c, {cx, top + 2}, {cx + 1 + s.leafTilt, top - 4}, 1.6f, Scaled(kLeaf, 0.7f));
  FillPolygon(c, {{cx + 1 + s.leafTilt, top - 4}, {cx + 5 + s.leafTilt, top - 7.5f},
                  {cx + 9 + s.leafTilt, top - 6}, {cx + 5 + s.leafTilt, top - 3}},
              kLeaf);
  if (pose == Pose::Rise)  // the front arm thrown up, from behind the body
    StrokeLine(c, {27, 17}, {s.hand.x, s.hand.y}, 3.4f, kBodyBottom);
  FillEllipse(c, cx, cy, s.bodyRx, s.bodyRy, VerticalGradient(cy - s.bodyRy, kBodyTop, cy + s.bodyRy, kBodyBottom));
  FillEllipse(c, cx - 4, cy - s.bodyRy * 0.55f, 4, 2.2f, Rgb(255, 255, 255, 0.45f));  // shine
  // Scarf: a band across the lower body, clipped to it.
  const float band = cy + s.bodyRy * 0.45f;
  // The box limits the rows, but the predicate also tests y so that samples of edge pixels falling
  // outside the band stay uncovered; for Walk1 the band centre is 23 + 12 x 0.45 = 28.4, giving
  // rows 26.4 to 30.9.
  c.Fill(cx - s.bodyRx, band - 2, cx + s.bodyRx, band + 2.5f,
         [&](float x, float y) {
           const float u = (x - cx) / s.bodyRx, v = (y - cy) / s.bodyRy;
           return u * u + v * v <= 1 && y >= band - 2 && y < band + 2.5f;
         },
         VerticalGradient(band - 2, kScarf, band + 2.5f, kScarfDark));
  // Face window on the side the creature faces.
  const float fx = cx + s.bodyRx * 0.5f, fy = cy - s.bodyRy * 0.12f;
  FillEllipse(c, fx, fy, 7.5f, s.bodyRy * 0.55f, kFace);
  if (pose == Pose::Out) {
    for (float ex : {fx - 3.2f, fx + 2.6f}) {
      StrokeLine(c, {ex - 1.6f, fy - 2.6f}, {ex + 1.6f, fy + 0.6f}, 1.2f, kEye);
      StrokeLine(c, {ex - 1.6f, fy + 0.6f}, {ex + 1.6f, fy - 2.6f}, 1.2f, kEye);
    }
    FillEllipse(c, fx + 0.5f, fy + 3.4f, 1.7f, 1.4f, Rgb(140, 40, 50));
  } else {
    // Rise lifts both pupils and their highlights by one unit.
    const float look = pose == Pose::Rise ? -1.0f : 0.0f;
    for (float ex : {fx - 2.6f, fx + 3.2f}) {
      FillEllipse(c, ex, fy - 0.8f + look, 1.5f, 2.5f, kEye);
      FillEllipse(c, ex + 0.5f, fy - 1.8f + look, 0.6f, 0.7f, Rgb(255, 255, 255));
    }
    FillEllipse(c, fx - 4.5f, fy + 2.8f, 1.8f, 1.1f, Rgb(255, 120, 130, 0.7f));
    FillEllipse(c, fx + 5.2f, fy + 2.6f, 1.3f, 1.0f, Rgb(255, 120, 130, 0.7f));
    if (pose == Pose::Rise)
      FillEllipse(c, fx + 0.6f, fy + 3, 1.3f, 1.3f, Rgb(140, 40, 50));
    else
      StrokeLine(c, {fx - 0.4f, fy + 2.6f}, {fx + 1.6f, fy + 2.6f}, 1, Rgb(140, 40, 50));
  }
  FillEllipse(c, s.frontFoot.x, s.frontFoot.y, 4.8f, 2.8f, kFoot);
  FillEllipse(c, s.hand.x, s.hand.y, 2.8f, 2.6f, kBodyBottom);
}

void DrawDizzy(Canvas& c) {
  for (Point p : {Point{8, 7}, Point{31, 5}}) {
    FillPolygon(c, StarPoints(p.x, p.y, 3.6f, 1.6f, 0.3f), kScarf);
  }
  FillEllipse(c, 30, 14, 1.2f, 1.8f, Rgb(120, 200, 255));  // a sweat drop
}

}  // namespace

Canvas MakeCharacter(Pose pose, float scale) {
  const Shape s = ShapeFor(pose);
  const int side = static_cast<int>(std::ceil(kCell * scale));
  Canvas art(side, side, scale);
  DrawScarfTail(art, s);
  DrawBody(art, s, pose);
  // Outlining the finished drawing gives the scarf tail and the body one shared border; the dizzy
  // marks go on afterwards, so they get no border.
  Canvas out = art.WithOutline(kEdge, 1.0f);
  if (pose == Pose::Out) DrawDizzy(out);
  return out;
}

Canvas MakeCharacterSheet() {
  Canvas sheet(4 * kCell, 2 * kCell);
  // Cell order: (pose, facing right?) for cells 0-7.
  const struct {
    Pose pose;
    bool right;
  } cells[8] = {{Pose::Walk1, false}, {Pose::Walk1, true}, {Pose::Rise, false},
                {Pose::Rise, true},   {Pose::Out, false},   {Pose::Out, true},
                {Pose::Walk2, false}, {Pose::Walk2, true}};
  for (int i = 0; i < 8; ++i) {
    const Canvas right = MakeCharacter(cells[i].pose);
    // Row i / 4 and column i % 4, so cells 0-3 form the top row and 4-7 the bottom; each
    // left-facing cell is the right-facing drawing mirrored.
    sheet.Paste(cells[i].right ? right : right.MirroredX(), (i % 4) * kCell, (i / 4) * kCell);
  }
  return sheet;
}

}  // namespace pictures
