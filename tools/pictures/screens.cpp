// Full-screen pictures: the two backgrounds, the title, the clear and
// game-over overlays, the cursor and the two text panels.
#include <cmath>
#include <string>

#include "art.h"
#include "font.h"

namespace pictures {
namespace {

// A ridge line across the screen from a few sine waves: hills and mountains.
std::vector<Point> Ridge(float baseY, float amplitude, float seed, float bottom, bool jagged) {
  // Samples the ridge every 4 pixels, or every 16 when jagged, from 4 pixels left of the screen to
  // 4 past its right edge, then adds the two bottom corners so FillPolygon fills everything below
  // the line.
  std::vector<Point> pts;
  for (int x = -4; x <= kScreenW + 4; x += jagged ? 16 : 4) {
    // The three weights add up to 1, so before the jagged lift y stays within baseY plus or minus
    // amplitude.
    float y = baseY + amplitude * (0.55f * std::sin(x * 0.011f + seed) +
                                   0.3f * std::sin(x * 0.027f + seed * 2.1f) +
                                   0.15f * std::sin(x * 0.061f + seed * 3.7f));
    // x / 16 decides which samples are lifted: x 28 gives 1 and stays, while x 44 gives 2 and is
    // raised by 35% of the amplitude.
    if (jagged && (x / 16) % 2 == 0) y -= amplitude * 0.35f;
    pts.push_back({static_cast<float>(x), y});
  }
  pts.push_back({kScreenW + 4.0f, bottom});
  pts.push_back({-4, bottom});
  return pts;
}

// Five overlapping ellipses, each given as {dx, dy, radius} and multiplied by size; a shaded copy
// 3 pixels lower is painted first, so a grey rim shows under the white.
void DrawCloud(Canvas& c, float x, float y, float size) {
  const Rgba shade = Rgb(214, 232, 250), white = Rgb(255, 255, 255, 0.95f);
  const float parts[][3] = {{0, 6, 16}, {18, -4, 20}, {38, 2, 17}, {54, 8, 12}, {-14, 10, 10}};
  for (auto& p : parts)
    FillEllipse(c, x + p[0] * size, y + p[1] * size + 3, p[2] * size, p[2] * size * 0.8f, shade);
  for (auto& p : parts)
    FillEllipse(c, x + p[0] * size, y + p[1] * size, p[2] * size, p[2] * size * 0.8f, white);
}

void DrawStars(Canvas& c, unsigned seed, int count, float maxY) {
  // A fixed seed gives the same sky on each run; x, y, r and a are drawn in that order, so adding
  // a draw changes every later star.
  Random rnd(seed);
  for (int i = 0; i < count; ++i) {
    const float x = rnd.Range(0, kScreenW), y = rnd.Range(0, maxY);
    // Alpha fades with height: at y = maxY it is scaled to 0.4 of its random value.
    const float r = rnd.Range(0.5f, 1.4f), a = rnd.Range(0.4f, 1.0f) * (1 - y / maxY * 0.6f);
    FillEllipse(c, x, y, r, r, Rgb(255, 255, 240, a));
    // Only the largest radii, above 1.25 within the 0.5-1.4 range, get a star-shaped sparkle.
    if (r > 1.25f) FillPolygon(c, StarPoints(x, y, 4, 0.8f), Rgb(255, 255, 255, a * 0.8f));
  }
}

// Common style for small labels: an outline of 2 above scale 2 and 1 otherwise, plus a shadow one
// dot straight down.
TextStyle Label(float scale, Rgba fill) {
  TextStyle s;
  s.scale = scale;
  s.fill = fill;
  s.outline = scale > 2 ? 2 : 1;
  s.outlineColour = Rgb(20, 14, 40);
  s.shadowX = 0;
  s.shadowY = scale;
  s.shadowColour = Rgb(0, 0, 0, 0.45f);
  return s;
}

}  // namespace

Canvas MakeDayBackground() {
  Canvas c(kScreenW, kScreenH);
  // The two gradient segments meet at y 300 on the same colour, so the sky shows no seam.
  FillRect(c, 0, 0, kScreenW, kScreenH, Paint([](float, float y) {
             return y < 300 ? Mix(Rgb(74, 160, 236), Rgb(168, 218, 255), y / 300)
                            : Mix(Rgb(168, 218, 255), Rgb(222, 244, 255), (y - 300) / 180);
           }));
  FillGlow(c, 530, 86, 150, Rgb(255, 250, 210, 0.7f));
  FillEllipse(c, 530, 86, 34, 34, Rgb(255, 248, 214));
  DrawCloud(c, 70, 70, 1.0f);
  DrawCloud(c, 300, 130, 0.7f);
  DrawCloud(c, 430, 40, 0.55f);
  DrawCloud(c, 560, 190, 0.8f);
  DrawCloud(c, 150, 230, 0.5f);
  // Far snowy mountains, pale with distance.
  const float peaks[][3] = {{40, 250, 110}, {190, 218, 120}, {330, 262, 90},
                            {460, 212, 130}, {610, 246, 110}};
  // Each peak is {centre x, top y, half width} with its foot at y 400, which the hills cover
  // later; the second triangle shades the peak's right half.
  for (auto& p : peaks) {
    const float x = p[0], top = p[1], half = p[2], foot = 400;
    FillPolygon(c, {{x - half, foot}, {x, top}, {x + half, foot}}, Rgb(170, 198, 230));
    FillPolygon(c, {{x, top}, {x + half, foot}, {x + half * 0.2f, foot}}, Rgb(150, 180, 218));
    // The snow cap's height and width are 22% of the peak's: for {190, 218, 120} that is 40.04
    // down and 26.4 across.
    const float cap = (foot - top) * 0.22f, w = half * 0.22f;
    FillPolygon(c, {{x, top}, {x + w, top + cap}, {x + w * 0.4f, top + cap * 0.8f},
                    {x, top + cap * 1.05f}, {x - w * 0.45f, top + cap * 0.75f}, {x - w, top + cap}},
                Rgb(246, 250, 255));
  }
  FillPolygon(c, Ridge(360, 34, 4.1f, kScreenH, false),
              VerticalGradient(320, Rgb(128, 200, 124), 480, Rgb(100, 172, 106)));
  // A row of round trees on the near hills.
  Random rnd(11);
  // Seed 11 fixes the tree row; because the spacing is random between 40 and 90, the number of
  // trees depends on the draws.
  for (float x = 10; x < kScreenW; x += rnd.Range(40, 90)) {
    const float y = 410 + rnd.Range(-8, 8), r = rnd.Range(10, 17);
    FillRect(c, x - 1.5f, y, x + 1.5f, y + r + 10, Rgb(96, 70, 50));
    FillEllipse(c, x, y, r * 0.8f, r, Rgb(70, 150, 84));
    FillEllipse(c, x - r * 0.25f, y - r * 0.35f, r * 0.35f, r * 0.4f, Rgb(120, 196, 120, 0.8f));
  }
  // Drawn after the trees, so the near hill covers the lower parts of their trunks.
  FillPolygon(c, Ridge(440, 16, 2.2f, kScreenH, false),
              VerticalGradient(420, Rgb(92, 170, 96), 480, Rgb(74, 146, 84)));
  return c;
}

// Bright on purpose: the game draws it at opacity 150 over black.
Canvas MakeNightBackground() {
  Canvas c(kScreenW, kScreenH);
  FillRect(c, 0, 0, kScreenW, kScreenH, Paint([](float, float y) {
             return y < 260 ? Mix(Rgb(70, 70, 190), Rgb(150, 110, 230), y / 260)
                            : Mix(Rgb(150, 110, 230), Rgb(255, 170, 210), (y - 260) / 220);
           }));
  // The stars go on before the glow and the moon, so the moon covers any that fall behind it.
  DrawStars(c, 3, 140, 300);
  FillGlow(c, 470, 110, 120, Rgb(255, 240, 220, 0.55f));
  FillEllipse(c, 470, 110, 46, 46, VerticalGradient(64, Rgb(255, 252, 236), 156, Rgb(255, 226, 200)));
  for (const auto& crater : {Point{455, 95}, Point{488, 124}, Point{470, 140}})
    FillEllipse(c, crater.x, crater.y, 7, 6, Rgb(236, 210, 190, 0.8f));
  // Faceted crystal peaks, light side to the moon.
  const float peaks[][3] = {{60, 250, 80}, {190, 300, 60}, {330, 240, 90}, {560, 270, 70}};
  for (auto& p : peaks) {
    FillPolygon(c, {{p[0] - p[2], 480}, {p[0], p[1]}, {p[0] + p[2], 480}}, Rgb(150, 128, 236));
    FillPolygon(c, {{p[0], p[1]}, {p[0] + p[2], 480}, {p[0] + p[2] * 0.15f, 480}},
                Rgb(192, 176, 255));
  }
  // The far ridge is jagged, giving crystal spikes; the near one is smooth and sits lower down.
  FillPolygon(c, Ridge(390, 40, 0.7f, kScreenH, true),
              VerticalGradient(330, Rgb(120, 96, 210), 480, Rgb(150, 120, 220)));
  FillPolygon(c, Ridge(440, 18, 5.0f, kScreenH, false),
              VerticalGradient(410, Rgb(96, 76, 186), 480, Rgb(120, 94, 200)));
  return c;
}

Canvas MakeTitle() {
  Canvas c = MakeNightBackground();
  // A 25% dark overlay tones down the night background under the lettering.
  FillRect(c, 0, 0, kScreenW, kScreenH, Rgb(20, 10, 50, 0.25f));
  // The ground: a row of crystal blocks with a few sights of the game on it.
  const TileTheme night = NightTiles(), day = DayTiles();
  const Canvas wall = MakeTile(night, 1);
  // A row of wall tiles along y 440, pasted every kCell pixels across the screen.
  for (int x = 0; x < kScreenW; x += kCell) c.Paste(wall, x, 440);
  for (int y : {400, 360}) c.Paste(wall, 600, y);
  c.Paste(wall, 560, 400);
  c.Paste(MakeTile(day, 3), 600, 320);
  c.Paste(MakeTile(night, 2), 440, 400);
  c.Paste(MakeTile(night, 2), 480, 400);
  c.Paste(MakeTile(night, 5), 520, 400);
  c.Paste(MakeTile(night, 4), 130, 400);
  // The character at twice its size, enlarged nearest-neighbour so its pixels stay square.
  c.PasteScaled(MakeCharacter(Pose::Walk1), 30, 360, 2);
  // The name, big, warm gold over the cool sky.
  TextStyle logo;
  logo.scale = 12;
  // The gradient spans y 60 to 144, which is exactly the letters: their top is at 60 and
  // TextHeight(12) is 84.
  logo.fill = VerticalGradient(60, Rgb(255, 248, 190), 144, Rgb(255, 150, 60));
  logo.outline = 5;
  logo.outlineColour = Rgb(60, 20, 70);
  logo.shadowX = 6;
  logo.shadowY = 8;
  logo.shadowColour = Rgb(20, 6, 40, 0.6f);
  // The glow goes on before the text, so it sits behind the name.
  FillGlow(c, 320, 105, 300, Rgb(255, 200, 255, 0.25f));
  DrawTextCentred(c, 320, 60, "Velmora", logo);
  for (Point p : {Point{70, 60}, Point{575, 150}, Point{560, 48}})
    FillPolygon(c, StarPoints(p.x, p.y, 9, 2.5f), Rgb(255, 250, 220));
  DrawTextCentred(c, 320, 176, "A MAZE PLATFORMER IN 20 STAGES", Label(2, Rgb(230, 220, 255)));

  // The menu panel. The game writes the stage number at (342, 308) and the
  // mode at (319, 351) in white, and puts the cursor at x 140 on each line.
  FillRoundRect(c, 124, 286, 516, 386, 10, Rgb(16, 10, 44, 0.88f));
  // A gold border, then a faint inner line inset 4 pixels with the smaller radius 7.
  StrokeRoundRect(c, 124, 286, 516, 386, 10, 2.5f, Rgb(255, 210, 110));
  StrokeRoundRect(c, 128, 290, 512, 382, 7, 1, Rgb(140, 120, 220, 0.6f));
  const TextStyle label = Label(2, Rgb(255, 230, 150));
  DrawText(c, 186, 310, "STAGE", label);
  DrawText(c, 186, 353, "MODE", label);
  const Rgba well = Rgb(6, 4, 20), rim = Rgb(120, 100, 200);
  // Dark wells under the values the game writes: the stage well from 334 to 368 holds (342, 308),
  // and the mode well from 318 to 434 holds (319, 351).
  FillRoundRect(c, 334, 302, 368, 330, 4, well);
  StrokeRoundRect(c, 334, 302, 368, 330, 4, 1.2f, rim);
  FillRoundRect(c, 318, 345, 434, 373, 4, well);
  StrokeRoundRect(c, 318, 345, 434, 373, 4, 1.2f, rim);
  // Little arrows: left and right change the value.
  const Rgba arrow = Rgb(255, 210, 110);
  // Arrows 4 pixels outside each well, pointing away from it.
  FillPolygon(c, {{330, 310}, {330, 322}, {323, 316}}, arrow);
  FillPolygon(c, {{372, 310}, {372, 322}, {379, 316}}, arrow);
  FillPolygon(c, {{314, 353}, {314, 365}, {307, 359}}, arrow);
  FillPolygon(c, {{438, 353}, {438, 365}, {445, 359}}, arrow);

  // The key hint sits above the panel, whose top edge is at 286.
  DrawTextCentred(c, 320, 250, "ENTER: START    ARROWS: CHOOSE", Label(2, Rgb(255, 255, 255)));
  return c;
}

Canvas MakeCursor() {
  Canvas art(32, 24);
  // An arrow pointing right, with its tip at (29, 12) and its shaft starting at x 2; the shape
  // stays at least 2 pixels inside the 32 x 24 canvas, which leaves room for the 1.3-pixel
  // outline.
  FillPolygon(art, {{2, 8}, {15, 8}, {15, 2}, {29, 12}, {15, 22}, {15, 16}, {2, 16}},
              VerticalGradient(2, Rgb(255, 246, 180), 22, Rgb(255, 150, 40)));
  // A half-transparent highlight over the upper part of the arrow.
  FillPolygon(art, {{4, 9.5f}, {16.5f, 9.5f}, {16.5f, 5}, {22, 9.5f}}, Rgb(255, 255, 255, 0.5f));
  return art.WithOutline(Rgb(60, 20, 40), 1.3f);
}

namespace {

// A band across the middle of an otherwise clear screen; fades out at both
// ends so the stage stays visible around the text.
void DrawBand(Canvas& c, float y0, float y1, Rgba fill, Rgba line) {
  auto fade = [](float x) {
    // The alpha factor is 0 at either screen edge and rises to 1 at 120 pixels in, so x 60 gives
    // 0.5.
    const float edge = std::min(x, kScreenW - x) / 120.0f;
    return std::clamp(edge, 0.0f, 1.0f);
  };
  FillRect(c, 0, y0, kScreenW, y1, Paint([=](float x, float y) {
             // The factor is 1 at the band's centre and falls to 0.65 at its top and bottom rows.
             const float mid = 1 - std::abs((y - y0) / (y1 - y0) * 2 - 1) * 0.35f;
             return WithAlpha(fill, fill.a * fade(x) * mid);
           }));
  // 3-pixel lines along the top and bottom edges, faded at the sides like the band.
  for (float y : {y0, y1 - 3})
    FillRect(c, 0, y, kScreenW, y + 3,
             Paint([=](float x, float) { return WithAlpha(line, line.a * fade(x)); }));
}

}  // namespace

Canvas MakeClear() {
  Canvas c(kScreenW, kScreenH);
  DrawBand(c, 168, 312, Rgb(20, 30, 90, 0.72f), Rgb(255, 214, 90));
  FillGlow(c, 320, 228, 160, Rgb(255, 240, 160, 0.4f));
  TextStyle big;
  big.scale = 11;
  big.fill = VerticalGradient(190, Rgb(255, 255, 210), 267, Rgb(255, 170, 40));
  big.outline = 5;
  big.outlineColour = Rgb(90, 30, 10);
  big.shadowX = 5;
  big.shadowY = 6;
  big.shadowColour = Rgb(0, 0, 30, 0.55f);
  DrawTextCentred(c, 320, 188, "CLEAR!", big);
  for (Point p : {Point{118, 200}, Point{522, 196}, Point{92, 262}, Point{548, 268}, Point{320, 176}})
    FillPolygon(c, StarPoints(p.x, p.y, 10, 3.5f), Rgb(255, 250, 200));
  DrawTextCentred(c, 320, 280, "R: NEXT STAGE    F2: TITLE", Label(2, Rgb(255, 255, 255)));
  return c;
}

// The game draws this picture up to four times over itself in one frame, so
// the band is thin: four layers make it about three quarters opaque.
Canvas MakeGameOver() {
  Canvas c(kScreenW, kScreenH);
  // With alpha 0.32 at the band centre, four layers give 1 - 0.68^4, about 0.79.
  DrawBand(c, 172, 308, Rgb(40, 0, 10, 0.32f), Rgb(255, 80, 80, 0.6f));
  TextStyle big;
  big.scale = 9;
  big.fill = VerticalGradient(196, Rgb(255, 200, 190), 259, Rgb(220, 30, 40));
  big.outline = 4;
  big.outlineColour = Rgb(40, 0, 10);
  big.shadowX = 4;
  big.shadowY = 5;
  big.shadowColour = Rgb(0, 0, 0, 0.4f);
  DrawTextCentred(c, 320, 194, "GAME OVER", big);
  DrawTextCentred(c, 320, 278, "R: RETRY    F2: TITLE", Label(2, Rgb(255, 255, 255)));
  return c;
}

// Behind "Time:%.1f" at (10, 10) and "BestTime:%.1f" at (250, 10), white and
// yellow 16-pixel text; the game draws this at opacity 200.
Canvas MakeTimePanel() {
  Canvas c(kScreenW, kScreenH);
  // Two panels spanning y 4 to 32 behind the text at y 10: x 3 to 112 for the time, and x 243 to
  // 378 for the best time.
  for (auto [x0, x1] : {std::pair{3.0f, 112.0f}, std::pair{243.0f, 378.0f}}) {
    FillRoundRect(c, x0, 4, x1, 32, 7, VerticalGradient(4, Rgb(40, 34, 90, 0.95f), 32, Rgb(12, 10, 36, 0.95f)));
    StrokeRoundRect(c, x0, 4, x1, 32, 7, 1.5f, Rgb(255, 210, 110));
    // A 1-pixel light line near the top edge serves as a highlight.
    FillRect(c, x0 + 6, 6.5f, x1 - 6, 7.5f, Rgb(255, 255, 255, 0.18f));
  }
  return c;
}

// Behind the black "リトライ回数:%d" at (10, 455).
Canvas MakeRetryPanel() {
  Canvas c(kScreenW, kScreenH);
  // The panel spans y 450 to 477, around the text at y 455.
  FillRoundRect(c, 3, 450, 156, 477, 7, VerticalGradient(450, Rgb(255, 252, 240), 477, Rgb(240, 226, 196)));
  StrokeRoundRect(c, 3, 450, 156, 477, 7, 1.5f, Rgb(150, 110, 60));
  return c;
}

}  // namespace pictures
