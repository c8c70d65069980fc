// The two tile sets: bricks under a day sky (stages 1-10) and violet crystal
// under a night sky (stages 11-20).
#include "art.h"

namespace pictures {

// Colours for the brick stages; crystalWalls false makes MakeTile draw wall cells with
// DrawBrickWall, and the fourth argument of goalGlow makes it partly see-through.
TileTheme DayTiles() {
  return {
      .crystalWalls = false,
      .wallLight = Rgb(246, 196, 132), .wallBase = Rgb(206, 130, 72),
      .wallDark = Rgb(146, 82, 42), .wallEdge = Rgb(84, 44, 24),
      .spikeLight = Rgb(240, 244, 250), .spikeDark = Rgb(138, 150, 170),
      .spikeEdge = Rgb(44, 48, 64), .plate = Rgb(86, 92, 110),
      .goalGlow = Rgb(255, 236, 120, 0.75f), .goalStar = Rgb(255, 214, 64),
      .goalEdge = Rgb(170, 90, 20),
      .flag = Rgb(64, 196, 96), .flagLight = Rgb(150, 240, 160), .pole = Rgb(120, 124, 136),
      .ghost = Rgb(60, 80, 130),
  };
}

TileTheme NightTiles() {
  // The same fields as DayTiles, but with crystalWalls true, so wall cells go through
  // DrawCrystalWall instead.
  return {
      .crystalWalls = true,
      .wallLight = Rgb(178, 160, 255), .wallBase = Rgb(104, 84, 196),
      .wallDark = Rgb(60, 44, 128), .wallEdge = Rgb(28, 18, 64),
      .spikeLight = Rgb(200, 255, 255), .spikeDark = Rgb(40, 170, 200),
      .spikeEdge = Rgb(10, 50, 70), .plate = Rgb(40, 64, 96),
      .goalGlow = Rgb(255, 150, 240, 0.75f), .goalStar = Rgb(255, 226, 110),
      .goalEdge = Rgb(160, 60, 120),
      .flag = Rgb(255, 150, 50), .flagLight = Rgb(255, 214, 140), .pole = Rgb(170, 170, 200),
      .ghost = Rgb(200, 240, 255),
  };
}

namespace {

// Faint dots where four cells meet: a quiet grid that helps judge steps.
void DrawEmpty(Canvas& c) {
  // The dot centres sit on the corners of the 0 to 40 square that every drawing here works in, not
  // inside it.
  for (float x : {0.0f, 40.0f})
    for (float y : {0.0f, 40.0f}) FillEllipse(c, x, y, 1.6f, 1.6f, Rgb(255, 255, 255, 0.16f));
}

// Fills the rectangle with a slight top-to-bottom darkening, then draws four strips: light at top
// and left, dark at bottom and right. The right and bottom strips come last, so at the corners
// they cover the light ones.
void DrawBrick(Canvas& c, const TileTheme& t, float x0, float y0, float x1, float y1) {
  FillRect(c, x0, y0, x1, y1, VerticalGradient(y0, t.wallBase, y1, Scaled(t.wallBase, 0.88f)));
  FillRect(c, x0, y0, x1, y0 + 2, t.wallLight);
  FillRect(c, x0, y0, x0 + 1.5f, y1, Mix(t.wallLight, t.wallBase, 0.5f));
  FillRect(c, x0, y1 - 2, x1, y1, t.wallDark);
  FillRect(c, x1 - 1.5f, y0, x1, y1, Mix(t.wallDark, t.wallBase, 0.4f));
}

void DrawBrickWall(Canvas& c, const TileTheme& t) {
  FillRect(c, 0, 0, 40, 40, t.wallEdge);  // mortar shows between the bricks
  // Five bricks in two courses, with the lower course offset by half a brick; the 1-unit gaps
  // between bricks (19.5 to 20.5, for example) leave the wallEdge fill showing as mortar.
  DrawBrick(c, t, 1, 1, 19.5f, 19.5f);
  DrawBrick(c, t, 20.5f, 1, 39, 19.5f);
  DrawBrick(c, t, 1, 20.5f, 9.5f, 39);
  DrawBrick(c, t, 10.5f, 20.5f, 29.5f, 39);
  DrawBrick(c, t, 30.5f, 20.5f, 39, 39);
  // The seed is a constant, not taken from the clock or any other program state.
  Random rnd(7);  // a little grain in the clay
  for (int i = 0; i < 26; ++i) {
    // These ranges keep the 0.7-radius specks inside the outer mortar frame.
    const float x = rnd.Range(3, 37), y = rnd.Range(4, 36);
    FillEllipse(c, x, y, 0.7f, 0.7f, WithAlpha(t.wallDark, 0.55f));
  }
}

void DrawCrystalWall(Canvas& c, const TileTheme& t) {
  // A rounded block over the wallEdge fill, then four bevel quads from the outer corners (1 and
  // 39) to an inner square (6 to 34), then a four-faceted diamond and a white glint.
  FillRect(c, 0, 0, 40, 40, t.wallEdge);
  FillRoundRect(c, 1, 1, 39, 39, 3, VerticalGradient(1, t.wallBase, 39, t.wallDark));
  // Bevel: light top-left, dark bottom-right.
  FillPolygon(c, {{1, 1}, {39, 1}, {34, 6}, {6, 6}}, Mix(t.wallLight, t.wallBase, 0.3f));
  FillPolygon(c, {{1, 1}, {6, 6}, {6, 34}, {1, 39}}, Mix(t.wallLight, t.wallBase, 0.6f));
  FillPolygon(c, {{39, 39}, {1, 39}, {6, 34}, {34, 34}}, Scaled(t.wallDark, 0.8f));
  FillPolygon(c, {{39, 1}, {39, 39}, {34, 34}, {34, 6}}, Scaled(t.wallDark, 0.95f));
  // A cut gem in the middle of each block.
  FillPolygon(c, {{20, 10}, {30, 20}, {20, 30}, {10, 20}}, t.wallEdge);
  // The facets are inset 1.5 from the diamond's wallEdge points, which leaves a dark rim; the
  // top-left facet is lightest and the bottom-right darkest, matching the bevel.
  FillPolygon(c, {{20, 11.5f}, {20, 20}, {11.5f, 20}}, t.wallLight);
  FillPolygon(c, {{20, 11.5f}, {28.5f, 20}, {20, 20}}, Mix(t.wallLight, t.wallBase, 0.45f));
  FillPolygon(c, {{11.5f, 20}, {20, 20}, {20, 28.5f}}, Mix(t.wallBase, t.wallDark, 0.2f));
  FillPolygon(c, {{20, 20}, {28.5f, 20}, {20, 28.5f}}, t.wallDark);
  FillEllipse(c, 16, 16, 1.3f, 1.3f, Rgb(255, 255, 255, 0.9f));
}

// An isosceles triangle with its apex at (cx, tip) and a base 2 * half wide at y = base.
std::vector<Point> SpikeOutline(float cx, float half, float tip, float base) {
  return {{cx, tip}, {cx + half, base}, {cx - half, base}};
}

// Horizontal centres of the three spikes, shared with DrawSpikeOff so the inactive drawing lines
// up with the live one.
constexpr float kSpikeCentres[] = {7, 20, 33};
constexpr float kSpikeTip = 5, kSpikeBase = 35;

void DrawSpike(Canvas& c, const TileTheme& t) {
  for (float cx : kSpikeCentres) {
    // The outline triangle is wider (half-width 7.2 against 5.6), 2 higher and 1 lower than the
    // fill, so a spikeEdge border shows around each spike; the left half is lit and the right half
    // shaded.
    FillPolygon(c, SpikeOutline(cx, 7.2f, kSpikeTip - 2, kSpikeBase + 1), t.spikeEdge);
    FillPolygon(c, {{cx, kSpikeTip}, {cx, kSpikeBase}, {cx - 5.6f, kSpikeBase}},
                VerticalGradient(kSpikeTip, Rgb(255, 255, 255), kSpikeBase, t.spikeLight));
    FillPolygon(c, {{cx, kSpikeTip}, {cx + 5.6f, kSpikeBase}, {cx, kSpikeBase}},
                VerticalGradient(kSpikeTip, t.spikeLight, kSpikeBase, t.spikeDark));
  }
  // The base plate is drawn after the spikes and covers their lower ends from y 34 down.
  FillRoundRect(c, 0, 34, 40, 40, 1.5f, t.spikeEdge);
  FillRoundRect(c, 1, 35, 39, 39, 1, VerticalGradient(35, Scaled(t.plate, 1.4f), 39, t.plate));
  for (float x : {4.0f, 20.0f, 36.0f}) FillEllipse(c, x, 37, 1, 1, Scaled(t.plate, 0.6f));
}

// The same spikes as a dim dotted drawing: clearly not dangerous.
void DrawSpikeOff(Canvas& c, const TileTheme& t) {
  const Rgba line = WithAlpha(t.ghost, 0.55f);
  for (float cx : kSpikeCentres) {
    // Smaller than the live spike: half-width 5.6 and tip at 7 instead of 3, with no border
    // triangle.
    const auto pts = SpikeOutline(cx, 5.6f, kSpikeTip + 2, kSpikeBase);
    FillPolygon(c, pts, WithAlpha(t.spikeDark, 0.16f));
    StrokeDashedPolygon(c, pts, 1.3f, 1.6f, 2.2f, line);
  }
  FillRoundRect(c, 1, 35, 39, 39, 1, WithAlpha(t.plate, 0.35f));
  StrokeDashedPolygon(c, {{1, 35}, {39, 35}, {39, 39}, {1, 39}}, 1.2f, 1.6f, 2.2f, line);
}

void DrawGoal(Canvas& c, const TileTheme& t) {
  FillGlow(c, 20, 20, 20, t.goalGlow);
  FillRing(c, 20, 20, 17, 15.6f, WithAlpha(t.goalStar, 0.55f));
  // The outline star first, then a smaller filled star on top of it, which leaves a goalEdge rim.
  FillPolygon(c, StarPoints(20, 21, 15.5f, 7, 0), t.goalEdge);
  FillPolygon(c, StarPoints(20, 21, 13, 5.6f, 0),
              VerticalGradient(8, Rgb(255, 252, 210), 32, t.goalStar));
  FillEllipse(c, 17.5f, 18, 1.2f, 2, Rgb(90, 50, 20));  // a friendly face
  FillEllipse(c, 22.5f, 18, 1.2f, 2, Rgb(90, 50, 20));
  FillEllipse(c, 20, 23.5f, 2.2f, 1.2f, Rgb(200, 90, 60));
  // Three small sparkles near the corners, clear of the big star.
  for (Point p : {Point{6, 7}, Point{34, 8}, Point{33, 33}})
    FillPolygon(c, StarPoints(p.x, p.y, 3, 1, 0), Rgb(255, 255, 255, 0.9f));
}

void DrawCheckpoint(Canvas& c, const TileTheme& t) {
  FillRoundRect(c, 7, 35, 21, 40, 2, t.spikeEdge);
  FillRoundRect(c, 8, 36, 20, 40, 1.5f, t.pole);
  FillRoundRect(c, 12, 5, 15.5f, 37, 1.5f, t.spikeEdge);
  FillRect(c, 13, 6, 14.5f, 36, HorizontalGradient(13, Rgb(250, 250, 255), 14.5f, t.pole));
  FillEllipse(c, 13.75f, 5, 2.6f, 2.6f, t.goalStar);
  // A flag with a slight wave, so it reads at a glance.
  const std::vector<Point> flag = {{15, 7}, {24, 6}, {34, 9}, {31, 14}, {34, 21},
                                   {24, 19}, {15, 21}};
  std::vector<Point> edge;
  // Builds the flag's shadow: points right of x 16 move right by 1.2, lower points move down by 1
  // and upper points up by 1. So {34, 9} becomes {35.2, 8} and {15, 21} becomes {15, 22}, and the
  // flag drawn over it leaves that edge showing.
  for (Point p : flag) edge.push_back({p.x + (p.x > 16 ? 1.2f : 0), p.y + (p.y > 12 ? 1 : -1)});
  FillPolygon(c, edge, t.spikeEdge);
  FillPolygon(c, flag, VerticalGradient(6, t.flagLight, 21, t.flag));
  FillEllipse(c, 23, 13.5f, 3, 3, Rgb(255, 255, 255, 0.95f));
  FillEllipse(c, 23, 13.5f, 1.4f, 1.4f, t.flag);
}

void DrawBlockOff(Canvas& c, const TileTheme& t) {
  // Only a faint fill and a dashed outline, the same approach as DrawSpikeOff.
  FillRoundRect(c, 2, 2, 38, 38, 3, WithAlpha(t.wallBase, 0.14f));
  StrokeDashedPolygon(c, {{2.5f, 2.5f}, {37.5f, 2.5f}, {37.5f, 37.5f}, {2.5f, 37.5f}}, 1.5f, 4,
                      3, WithAlpha(t.ghost, 0.6f));
  // Faint corner ticks hint at the block that will come back here.
  const Rgba tick = WithAlpha(t.wallLight, 0.35f);
  // Ticks mark only the top-left and bottom-right corners.
  StrokeLine(c, {7, 7}, {12, 7}, 1, tick);
  StrokeLine(c, {7, 7}, {7, 12}, 1, tick);
  StrokeLine(c, {33, 33}, {28, 33}, 1, tick);
  StrokeLine(c, {33, 33}, {33, 28}, 1, tick);
}

}  // namespace

Canvas MakeTile(const TileTheme& theme, int cell) {
  // The canvas is one kCell square even when the cell code has no drawing.
  Canvas c(kCell, kCell);
  switch (cell) {
    case 0: DrawEmpty(c); break;
    case 1: theme.crystalWalls ? DrawCrystalWall(c, theme) : DrawBrickWall(c, theme); break;
    case 2: DrawSpike(c, theme); break;
    case 3: DrawGoal(c, theme); break;
    case 4: DrawCheckpoint(c, theme); break;
    case 5: DrawSpikeOff(c, theme); break;
    case 6: DrawBlockOff(c, theme); break;
    // Any other cell code yields the blank canvas.
    default: break;
  }
  return c;
}

Canvas MakeTileSet(const TileTheme& theme) {
  // One row of seven tiles: tile n is pasted at x = n * kCell, so its column in the sheet equals
  // its cell code, 0 to 6.
  Canvas sheet(7 * kCell, kCell);
  for (int cell = 0; cell < 7; ++cell) sheet.Paste(MakeTile(theme, cell), cell * kCell, 0);
  return sheet;
}

}  // namespace pictures
