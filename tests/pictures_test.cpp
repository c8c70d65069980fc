// The committed pictures in assets/画像: names, sizes, cell layouts, and the
// few things about their look that the game's layout depends on (dark spots
// under white text, clear areas around overlays, faint switched-off tiles).
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Picture {
  int width = 0, height = 0;
  bool hasAlpha = false;
  std::vector<std::uint8_t> rgba;  // always decoded to 8-bit RGBA

  bool Loaded() const { return width > 0; }
  const std::uint8_t* At(int x, int y) const { return &rgba[(y * width + x) * 4]; }
  int Alpha(int x, int y) const { return At(x, y)[3]; }
  int Luma(int x, int y) const {
    const std::uint8_t* p = At(x, y);
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
  }
};

Picture Load(const std::string& name) {
  Picture pic;
  const std::string path = std::string(VELMORA_PICTURE_DIR) + "/" + name;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
  pic.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  pic.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return pic;
  }
  pic.width = static_cast<int>(image.width);
  pic.height = static_cast<int>(image.height);
  return pic;
}

struct Rect {
  int x, y, w, h;
};

int MaxLuma(const Picture& p, Rect r) {
  int most = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) most = std::max(most, p.Luma(x, y));
  return most;
}

int MinLuma(const Picture& p, Rect r) {
  int least = 255;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) least = std::min(least, p.Luma(x, y));
  return least;
}

int MinAlpha(const Picture& p, Rect r) {
  int least = 255;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) least = std::min(least, p.Alpha(x, y));
  return least;
}

int MaxAlpha(const Picture& p, Rect r) {
  int most = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) most = std::max(most, p.Alpha(x, y));
  return most;
}

double MeanAlpha(const Picture& p, Rect r) {
  double sum = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) sum += p.Alpha(x, y);
  return sum / (r.w * r.h * 255.0);
}

double MeanLuma(const Picture& p, Rect r) {
  double sum = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) sum += p.Luma(x, y);
  return sum / (r.w * r.h);
}

Rect Cell(int index, int across) { return {index % across * 40, index / across * 40, 40, 40}; }

TEST(Pictures, AllElevenExistWithTheirSizes) {
  const struct {
    const char* name;
    int width, height;
    bool needsAlpha;
  } table[] = {
      {"キャラチップ.png", 160, 80, true},     {"背景タイル.png", 280, 40, true},
      {"背景タイル２.png", 280, 40, true},     {"Title.png", 640, 480, false},
      {"カーソル.png", 32, 24, true},          {"CLEAR.png", 640, 480, true},
      {"GAMEOVER.png", 640, 480, true},        {"map背景.png", 640, 480, false},
      {"map背景2.png", 640, 480, false},       {"タイム表示UI.png", 640, 480, true},
      {"リトライ回数表示UI.png", 640, 480, true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    const Picture p = Load(row.name);
    ASSERT_TRUE(p.Loaded());
    EXPECT_EQ(p.width, row.width);
    EXPECT_EQ(p.height, row.height);
    if (row.needsAlpha) {
      EXPECT_TRUE(p.hasAlpha);
    }
  }
}

TEST(Pictures, CharacterCellsPairUpByFacingAndStandOnTheCellFloor) {
  const Picture p = Load("キャラチップ.png");
  ASSERT_TRUE(p.Loaded());
  for (int cell = 0; cell < 8; ++cell) {
    SCOPED_TRACE(cell);
    const Rect r = Cell(cell, 4);
    const double cover = MeanAlpha(p, r);
    EXPECT_GT(cover, 0.25) << "a visible figure";
    EXPECT_LT(cover, 0.8) << "on a transparent background";
    EXPECT_EQ(p.Alpha(r.x, r.y), 0);
    // The face window (the lightest pixels) lies on the side the cell faces.
    double sumX = 0;
    int count = 0;
    for (int y = r.y; y < r.y + 40; ++y)
      for (int x = r.x; x < r.x + 40; ++x)
        if (p.Alpha(x, y) == 255 && p.Luma(x, y) > 225) sumX += x - r.x, ++count;
    ASSERT_GT(count, 20);
    if (cell % 2 == 1) {
      EXPECT_GT(sumX / count, 21.0) << "odd cells face right";
    } else {
      EXPECT_LT(sumX / count, 19.0) << "even cells face left";
    }
    // Left cells are the mirror images of the right ones.
    if (cell % 2 == 0) {
      const Rect m = Cell(cell + 1, 4);
      int differ = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
          for (int k = 0; k < 4; ++k)
            if (p.At(r.x + x, r.y + y)[k] != p.At(m.x + 39 - x, m.y + y)[k]) ++differ;
      EXPECT_EQ(differ, 0);
    }
    // Feet reach the bottom rows, so the figure does not float above the floor.
    EXPECT_GT(MaxAlpha(p, {r.x, r.y + 37, 40, 3}), 128);
  }
  // The four poses (walk 1, rise, out, walk 2) are different drawings.
  for (int a : {1, 3, 5, 7})
    for (int b : {1, 3, 5, 7}) {
      if (a >= b) continue;
      const Rect ra = Cell(a, 4), rb = Cell(b, 4);
      int differ = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
          if (p.Alpha(ra.x + x, ra.y + y) != p.Alpha(rb.x + x, rb.y + y)) ++differ;
      EXPECT_GT(differ, 80) << "cells " << a << " and " << b;
    }
}

TEST(Pictures, TileSetsShowEachCellAsTheGameUsesIt) {
  const Picture sets[2] = {Load("背景タイル.png"), Load("背景タイル２.png")};
  for (const Picture& p : sets) {
    ASSERT_TRUE(p.Loaded());
    const auto cover = [&](int cell) { return MeanAlpha(p, Cell(cell, 7)); };
    EXPECT_LT(cover(0), 0.03) << "empty is (almost) nothing";
    EXPECT_EQ(MinAlpha(p, Cell(1, 7)), 255) << "walls are solid";
    EXPECT_GT(cover(2), 0.35);
    EXPECT_GT(cover(3), 0.2);
    EXPECT_GT(cover(4), 0.12);
    // Spikes point up: narrow at the top, wide at the bottom.
    const Rect spike = Cell(2, 7);
    EXPECT_LT(MeanAlpha(p, {spike.x, spike.y + 4, 40, 10}), 0.5 * MeanAlpha(p, {spike.x, spike.y + 24, 40, 10}));
    const Rect off = Cell(5, 7);
    EXPECT_LT(MeanAlpha(p, {off.x, off.y + 4, 40, 10}), MeanAlpha(p, {off.x, off.y + 24, 40, 10}));
    // Switched-off cells look clearly weaker than the live ones.
    EXPECT_LT(cover(5), 0.5 * cover(2));
    EXPECT_LT(MaxAlpha(p, Cell(5, 7)), 200);
    EXPECT_LT(cover(6), 0.3);
    EXPECT_GT(cover(6), 0.05) << "but still visible";
  }
  // The second set has another colour theme: compare the walls' colour.
  double diff = 0;
  for (int k = 0; k < 3; ++k) {
    double a = 0, b = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 40; x < 80; ++x) a += sets[0].At(x, y)[k], b += sets[1].At(x, y)[k];
    diff += std::abs(a - b) / 1600;
  }
  EXPECT_GT(diff, 60);
}

TEST(Pictures, TitleKeepsTheMenuTextSpotsDark) {
  const Picture p = Load("Title.png");
  ASSERT_TRUE(p.Loaded());
  EXPECT_EQ(MinAlpha(p, {0, 0, 640, 480}), 255) << "drawn over the map, fully opaque";
  // White 16-pixel text: the stage number at (342, 308), "xx" at most 2
  // characters; the mode at (319, 351), 13 characters.
  EXPECT_LT(MaxLuma(p, {342, 308, 16, 16}), 50);
  EXPECT_LT(MaxLuma(p, {319, 351, 104, 16}), 50);
  // The cursor spots sit on the same dark panel.
  EXPECT_LT(MeanLuma(p, {140, 305, 32, 24}), 60);
  EXPECT_LT(MeanLuma(p, {140, 348, 32, 24}), 60);
  // The name is drawn large above the menu: bright pixels up there.
  EXPECT_GT(MaxLuma(p, {60, 50, 520, 110}), 230);
}

TEST(Pictures, OverlaysLeaveTheStageVisibleAroundTheirBand) {
  for (const char* name : {"CLEAR.png", "GAMEOVER.png"}) {
    SCOPED_TRACE(name);
    const Picture p = Load(name);
    ASSERT_TRUE(p.Loaded());
    // At most a faint glow above and below the band, nothing in the corners
    // where the time and retry panels are.
    EXPECT_LT(MaxAlpha(p, {0, 0, 640, 150}), 40);
    EXPECT_LT(MaxAlpha(p, {0, 330, 640, 150}), 40);
    EXPECT_EQ(MaxAlpha(p, {0, 0, 400, 60}), 0);
    EXPECT_EQ(MaxAlpha(p, {0, 440, 200, 40}), 0);
    EXPECT_LT(MaxAlpha(p, {0, 150, 4, 180}), 16) << "the band fades out at the sides";
    EXPECT_EQ(MaxAlpha(p, {200, 180, 240, 90}), 255) << "solid lettering in the middle";
  }
  // Drawn up to four times over itself: even then the band's plain parts
  // stay see-through.
  const Picture over = Load("GAMEOVER.png");
  const double a = over.Alpha(320, 182) / 255.0;
  EXPECT_GT(a, 0.1);
  EXPECT_LT(1 - (1 - a) * (1 - a) * (1 - a) * (1 - a), 0.9);
}

TEST(Pictures, PanelsSitBehindTheirTextAndNowhereElse) {
  const Picture time = Load("タイム表示UI.png");
  ASSERT_TRUE(time.Loaded());
  for (Rect text : {Rect{10, 10, 88, 16}, Rect{250, 10, 120, 16}}) {
    EXPECT_GT(MinAlpha(time, text), 230);
    EXPECT_LT(MaxLuma(time, text), 60) << "dark behind white and yellow text";
  }
  EXPECT_EQ(MaxAlpha(time, {0, 40, 640, 440}), 0);
  EXPECT_EQ(MaxAlpha(time, {130, 0, 100, 40}), 0);

  const Picture retry = Load("リトライ回数表示UI.png");
  ASSERT_TRUE(retry.Loaded());
  const Rect text{10, 455, 136, 16};
  EXPECT_EQ(MinAlpha(retry, text), 255);
  EXPECT_GT(MinLuma(retry, text), 200) << "light behind black text";
  EXPECT_EQ(MaxAlpha(retry, {0, 0, 640, 440}), 0);
  EXPECT_EQ(MaxAlpha(retry, {170, 440, 470, 40}), 0);
}

TEST(Pictures, BackgroundsAreOpaqueAndTheDimmedOneStaysBright) {
  for (const char* name : {"map背景.png", "map背景2.png"}) {
    SCOPED_TRACE(name);
    const Picture p = Load(name);
    ASSERT_TRUE(p.Loaded());
    EXPECT_EQ(MinAlpha(p, {0, 0, 640, 480}), 255);
  }
  // map背景2 is shown at opacity 150 over black.
  EXPECT_GT(MeanLuma(Load("map背景2.png"), {0, 0, 640, 480}) * 150 / 255, 55);
}

TEST(Pictures, CursorIsAnArrowOnAClearBackground) {
  const Picture p = Load("カーソル.png");
  ASSERT_TRUE(p.Loaded());
  EXPECT_EQ(p.Alpha(0, 0), 0);
  EXPECT_EQ(p.Alpha(31, 0), 0);
  EXPECT_EQ(p.Alpha(0, 23), 0);
  EXPECT_EQ(p.Alpha(16, 12), 255);
  // Pointing right: the arrow head is wide at its base and narrows to the right.
  EXPECT_GT(MeanAlpha(p, {14, 0, 4, 24}), MeanAlpha(p, {26, 0, 4, 24}));
}

}  // namespace
