// How the SDL platform draws a frame: what it skips, what it draws only where
// it shows, what it mixes once, and that the pixels are those of drawing every
// picture in full, in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_draw_list.h"
#include "platform/sdl/sdl_test_hooks.h"
#include "tests/platform/sdl_session.h"

namespace {

using sdl_session::Frame;
using sdl_session::Rgba;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kClear{0, 0, 0, 0};

std::uint32_t Rgb(Rgba c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

// The top-left width x height pixels of two frames are the same.
::testing::AssertionResult SamePixels(const Frame& a, const Frame& b, int width, int height) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (a.At(x, y) != b.At(x, y))
        return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << a.At(x, y) << " and " << b.At(x, y);
  return ::testing::AssertionSuccess();
}

class DrawList : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl_session::UseOffscreenSoftware();
    char pattern[] = "/tmp/velmora-draw-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ChangeWindowMode(1);
    ASSERT_EQ(PlatformInit(), 0);
    sdl_test::SetPacing(false);
    ClearScreen();
  }
  void TearDown() override {
    SetBlendMode(0, 0);
    PlatformEnd();
    std::filesystem::remove_all(dir_);
  }
  int Picture(const char* name, int w, int h, const std::vector<Rgba>& pixels) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(sdl_session::WritePng(path, w, h, pixels));
    return LoadImage(path.c_str());
  }
  int Filled(const char* name, int w, int h, Rgba c) { return Picture(name, w, h, std::vector<Rgba>(w * h, c)); }

  std::string dir_;
};

// A picture blended over the screen changes only where it is not transparent,
// so drawing its visible parts only gives the same frame in fewer pixels.
TEST(VisibleArea, CoversEveryPixelNotFullyTransparentInFewRectangles) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> dots;  // (x, y) of pixels with alpha 1
    std::vector<SDL_Rect> want;
  };
  const std::vector<Case> cases = {
      {"nothing visible", {}, {}},
      {"one pixel", {{5, 9}}, {{5, 9, 1, 1}}},
      // Rows 0-7 and 8-15 are one band each; the same width merges them.
      {"a column across bands", {{3, 6}, {3, 7}, {3, 8}, {3, 12}}, {{3, 6, 1, 7}}},
      // A gap of up to 8 transparent columns stays inside one rectangle.
      {"two blobs close in one band", {{1, 1}, {9, 3}}, {{1, 1, 9, 3}}},
      {"two blobs apart in one band", {{1, 1}, {14, 3}}, {{1, 1, 1, 1}, {14, 3, 1, 1}}},
      {"two blobs in far bands", {{0, 0}, {15, 19}}, {{0, 0, 1, 1}, {15, 19, 1, 1}}},
      {"two columns across bands", {{2, 7}, {12, 7}, {2, 8}, {12, 8}}, {{2, 7, 1, 2}, {12, 7, 1, 2}}},
  };
  for (const Case& c : cases) {
    std::vector<Rgba> pixels(16 * 20, kClear);
    for (auto [x, y] : c.dots) pixels[y * 16 + x] = Rgba{9, 9, 9, 1};
    const auto area =
        sdl_platform::FindVisibleArea(reinterpret_cast<const Uint8*>(pixels.data()), 16 * 4, 16, 20);
    ASSERT_NE(area.rects, nullptr) << c.name;
    ASSERT_EQ(area.count, static_cast<int>(c.want.size())) << c.name;
    for (int i = 0; i < area.count; ++i) {
      const SDL_Rect& r = area.rects[i];
      EXPECT_TRUE(r.x == c.want[i].x && r.y == c.want[i].y && r.w == c.want[i].w && r.h == c.want[i].h)
          << c.name << ": rect " << i << " is " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    EXPECT_FALSE(area.opaque) << c.name;
  }
  std::vector<Rgba> solid(16 * 20, kRed);
  const auto* bytes = reinterpret_cast<const Uint8*>(solid.data());
  EXPECT_TRUE(sdl_platform::FindVisibleArea(bytes, 16 * 4, 16, 20).opaque);
  solid[7 * 16 + 7].a = 254;
  EXPECT_FALSE(sdl_platform::FindVisibleArea(bytes, 16 * 4, 16, 20).opaque);
  sdl_platform::ReleaseVisibleAreas();
}

TEST_F(DrawList, DrawsHiddenUnderLaterOpaquePicturesAreSkippedWithTheSamePixels) {
  const int spot = Filled("spot.png", 10, 10, Rgba{0, 255, 0, 128});
  const int wall = Filled("wall.png", 20, 20, Rgba{0, 0, 255, 255});
  const int glass = Filled("glass.png", 20, 20, Rgba{0, 0, 255, 254});
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> covers;  // wall (or glass) positions drawn over the spot at (5, 5)
    bool glassOnTop;
    int opacity;  // of the covering draws, 255 = opaque
    int copies;   // expected pictures copied
  };
  const Case cases[] = {
      {"one wall over it", {{0, 0}}, false, 255, 1},
      {"two walls, each over half", {{0, -10}, {0, 10}}, false, 255, 2},
      {"a wall over part of it", {{8, 8}}, false, 255, 2},
      {"glass over it", {{0, 0}}, true, 255, 2},
      {"a wall at partial opacity", {{0, 0}}, false, 200, 2},
  };
  for (const Case& c : cases) {
    // The frame drawn in full: every picture in turn, nothing skipped.
    auto drawAll = [&](int x0) {
      ClearScreen();
      DrawImage(x0 + 5, 5, spot);
      if (c.opacity < 255) SetBlendMode(1, c.opacity);
      for (auto [x, y] : c.covers) DrawImage(x0 + x, y, c.glassOnTop ? glass : wall);
      SetBlendMode(0, 0);
    };
    drawAll(0);
    Frame culled;
    ASSERT_TRUE(culled.Read());
    EXPECT_EQ(sdl_test::CopiesInLastFrame(), c.copies) << c.name;
    // The reference: each picture copied in a frame of its own, over the last.
    ClearScreen();
    PresentFrame();
    DrawImage(5, 5, spot);
    PresentFrame();
    for (auto [x, y] : c.covers) {
      if (c.opacity < 255) SetBlendMode(1, c.opacity);
      DrawImage(x, y, c.glassOnTop ? glass : wall);
      SetBlendMode(0, 0);
      PresentFrame();
    }
    Frame full;
    ASSERT_TRUE(full.Read());
    ASSERT_TRUE(SamePixels(culled, full, 30, 30)) << c.name;
  }
}

// A background, at full opacity or mixed once over black, under opaque
// pictures: one copy each, the pixels those of drawing each in a frame of its own.
TEST_F(DrawList, BackgroundUnderOpaquePicturesIsOneCopyWithTheSamePixels) {
  std::vector<Rgba> gradient(kScreenWidth * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      gradient[y * kScreenWidth + x] = Rgba{static_cast<Uint8>(x), static_cast<Uint8>(y), 77, 255};
  const int back = Picture("back.png", kScreenWidth, kScreenHeight, gradient);
  const int wall = Filled("wall.png", 40, 40, Rgba{0, 0, 255, 255});
  const int dot = Filled("dot.png", 1, 1, Rgba{255, 255, 0, 255});
  struct Case {
    const char* name;
    int wallPicture;
    std::vector<std::pair<int, int>> walls;
    int opacity;  // of the background
    int copies;
  };
  std::vector<std::pair<int, int>> scattered;
  for (int i = 0; i < 300; ++i) scattered.push_back({2 * i + 1, i});
  const Case cases[] = {
      {"two walls", wall, {{0, 0}, {100, 200}}, 255, 1 + 2},
      {"walls side by side", wall, {{0, 0}, {40, 0}, {600, 440}}, 255, 1 + 3},
      {"mixed once at 150", wall, {{300, 100}}, 150, 1 + 1},
      {"scattered dots", dot, scattered, 255, 1 + 300},
  };
  for (const Case& c : cases) {
    ClearScreen();
    if (c.opacity < 255) SetBlendMode(1, c.opacity);
    DrawImage(0, 0, back);
    SetBlendMode(0, 0);
    for (auto [x, y] : c.walls) DrawImage(x, y, c.wallPicture);
    Frame split;
    ASSERT_TRUE(split.Read());
    EXPECT_EQ(sdl_test::CopiesInLastFrame(), c.copies) << c.name;
    // The reference: each picture copied in a frame of its own, over the last.
    ClearScreen();
    if (c.opacity < 255) SetBlendMode(1, c.opacity);
    DrawImage(0, 0, back);
    SetBlendMode(0, 0);
    PresentFrame();
    for (auto [x, y] : c.walls) {
      DrawImage(x, y, c.wallPicture);
      PresentFrame();
    }
    Frame whole;
    ASSERT_TRUE(whole.Read());
    ASSERT_TRUE(SamePixels(split, whole, kScreenWidth, kScreenHeight)) << c.name;
  }
}

// Draws that share no pixel may go out grouped by picture; where they
// overlap, the order stays. The pixels are those of drawing each in turn.
TEST_F(DrawList, DrawsSharingNoPixelAreGroupedByPicture) {
  const int a = Filled("a.png", 10, 10, Rgba{255, 0, 0, 128});
  const int b = Filled("b.png", 10, 10, Rgba{0, 255, 0, 128});
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> draws;  // (picture 0 = a / 1 = b, x); all at y 0
    int batches;
  };
  const Case cases[] = {
      {"apart, taking turns", {{0, 0}, {1, 10}, {0, 20}, {1, 30}, {0, 40}}, 2},
      // A run ends where a draw overlaps it: a | b b | a.
      {"b over a, then both apart", {{0, 0}, {1, 5}, {0, 30}, {1, 45}}, 3},
      {"a over b over a", {{0, 0}, {1, 5}, {0, 10}}, 3},
      {"a, b, then a over the first a", {{0, 0}, {1, 20}, {0, 5}}, 3},
  };
  for (const Case& c : cases) {
    ClearScreen();
    for (auto [picture, x] : c.draws) DrawImage(x, 0, picture == 0 ? a : b);
    Frame grouped;
    ASSERT_TRUE(grouped.Read());
    EXPECT_EQ(sdl_test::BatchesInLastFrame(), c.batches) << c.name;
    ClearScreen();
    PresentFrame();
    for (auto [picture, x] : c.draws) {
      DrawImage(x, 0, picture == 0 ? a : b);
      PresentFrame();
    }
    Frame inTurn;
    ASSERT_TRUE(inTurn.Read());
    ASSERT_TRUE(SamePixels(grouped, inTurn, 60, 12)) << c.name;
  }
}

TEST_F(DrawList, UnchangedFrameIsNeitherDrawnNorShownAgainUntilTheWindowNeedsIt) {
  const int red = Filled("red.png", 8, 8, kRed);
  struct Step {
    const char* name;
    int x;
    int opacity;
    bool resize;
    bool drawn;
    bool shown;
  };
  const Step steps[] = {
      {"first frame", 0, 255, false, true, true},
      {"the same frame", 0, 255, false, false, false},
      {"the same frame again", 0, 255, false, false, false},
      {"the picture moved", 1, 255, false, true, true},
      {"at another opacity", 1, 100, false, true, true},
      {"unchanged, window resized", 1, 100, true, false, true},
      {"unchanged after that", 1, 100, false, false, false},
  };
  for (const Step& s : steps) {
    if (s.resize) {
      ASSERT_TRUE(sdl_test::ResizeWindow(1280, 960));
    }
    const int drawn = sdl_test::FramesDrawn();
    const int shown = sdl_test::FramesShown();
    ClearScreen();
    SetBlendMode(s.opacity < 255 ? 1 : 0, s.opacity);
    DrawImage(s.x, 0, red);
    SetBlendMode(0, 0);
    ASSERT_EQ(PresentFrame(), 0);
    EXPECT_EQ(sdl_test::FramesDrawn() - drawn, s.drawn ? 1 : 0) << s.name;
    EXPECT_EQ(sdl_test::FramesShown() - shown, s.shown ? 1 : 0) << s.name;
  }
  // What the window shows is the last frame, scaled twice.
  std::vector<std::uint32_t> window(1280 * 960);
  int w = 0;
  int h = 0;
  ASSERT_TRUE(sdl_test::ReadWindow(window.data(), static_cast<int>(window.size()), &w, &h));
  ASSERT_EQ(w, 1280);
  EXPECT_EQ(window[0] & 0xFFFFFF, 0u);
  EXPECT_EQ(sdl_session::Red(window[2 * 2]), 100);
}

TEST_F(DrawList, FramesWithoutClearingAndVeryBusyFramesKeepEveryDraw) {
  const int red = Filled("red.png", 1, 1, kRed);
  // No ClearScreen: the next frame is drawn over this one.
  DrawImage(600, 400, red);
  ASSERT_EQ(PresentFrame(), 0);
  constexpr int kDraws = 6000;  // more than one list holds
  for (int i = 0; i < kDraws; ++i) DrawImage(i % 100, i / 100, red);
  ASSERT_EQ(PresentFrame(), 0);
  Frame f;
  ASSERT_TRUE(f.Read());
  EXPECT_EQ(f.At(600, 400), Rgb(kRed));
  for (int i = 0; i < kDraws; ++i) ASSERT_EQ(f.At(i % 100, i / 100), Rgb(kRed)) << "draw " << i;
  EXPECT_EQ(f.At(100, 0), 0u);
  ClearScreen();
  ASSERT_EQ(PresentFrame(), 0);
  ASSERT_TRUE(f.Read());
  EXPECT_EQ(f.At(600, 400), 0u);
}

// A fully opaque picture at partial opacity over the cleared screen is mixed
// once; the result must equal blending it there, at any opacity, and it must
// not be used over anything else.
TEST_F(DrawList, PictureMixedOnceEqualsBlendingItEveryFrame) {
  std::vector<Rgba> gradient(64 * 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      gradient[y * 64 + x] = Rgba{static_cast<Uint8>(x * 4), static_cast<Uint8>(y * 5), static_cast<Uint8>(x + y), 255};
  const int mixed = Picture("mixed.png", 64, 48, gradient);
  gradient[47 * 64 + 63].a = 254;  // not fully opaque: always blended
  const int blended = Picture("blended.png", 64, 48, gradient);
  const int red = Filled("red.png", 64, 48, Rgba{200, 30, 30, 255});
  for (int opacity : {150, 200, 1, 254, 150}) {
    for (bool overRed : {false, true}) {
      Frame frames[2];
      for (int i = 0; i < 2; ++i) {
        ClearScreen();
        if (overRed) DrawImage(0, 0, red);
        SetBlendMode(1, opacity);
        DrawImage(0, 0, i == 0 ? mixed : blended);
        SetBlendMode(0, 0);
        ASSERT_TRUE(frames[i].Read());
      }
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
          if (x != 63 || y != 47) {
            ASSERT_EQ(frames[0].At(x, y), frames[1].At(x, y))
                << "opacity " << opacity << (overRed ? " over red" : "") << " at " << x << "," << y;
          }
    }
  }
}

}  // namespace
