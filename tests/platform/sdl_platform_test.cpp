// The real SDL platform, headless: pictures, drawing, blending, text, the
// window's scaling, messages and keyboard, read back pixel by pixel.
#include <SDL.h>
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_message.h"
#include "platform/sdl/sdl_test_hooks.h"
#include "tests/platform/sdl_session.h"

namespace {

using sdl_session::Frame;
using sdl_session::Rgba;

class SdlPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl_session::UseOffscreenSoftware();
    char pattern[] = "/tmp/velmora-sdl-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ChangeWindowMode(1);
    ASSERT_EQ(PlatformInit(), 0);
    ClearScreen();
  }
  void TearDown() override {
    sdl_test::SetScriptedKeys(nullptr);
    SetBlendMode(0, 0);
    PlatformEnd();
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kClear{255, 255, 255, 0};

// 4 x 2 cells of 2 x 2 pixels, cell i filled with colours[i].
std::vector<Rgba> Cells(const std::vector<Rgba>& colours) {
  std::vector<Rgba> pixels(8 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = colours[(y / 2) * 4 + x / 2];
  return pixels;
}

TEST_F(SdlPlatform, DividedPictureGivesOneHandlePerCellInRowOrder) {
  const std::vector<Rgba> colours = {kRed,  kGreen,        kBlue, {10, 20, 30, 255},
                                     kClear, {200, 100, 50, 255}, kRed, {0, 0, 0, 255}};
  ASSERT_TRUE(sdl_session::WritePng(Path("cells.png"), 8, 4, Cells(colours)));
  int handles[8];
  ASSERT_EQ(LoadDividedImage(Path("cells.png").c_str(), 8, 4, 2, 2, 2, handles), 0);
  for (int i = 0; i < 8; ++i) {
    ASSERT_NE(handles[i], kNoImage);
    ASSERT_EQ(DrawImage(10 * i, 0, handles[i]), 0);
  }
  Frame f;
  ASSERT_TRUE(f.Read());
  for (int i = 0; i < 8; ++i) {
    // Transparent pixels leave the black screen as it was.
    const Rgba c = colours[i].a == 0 ? Rgba{0, 0, 0, 255} : colours[i];
    const std::uint32_t want = c.r << 16 | c.g << 8 | c.b;
    EXPECT_EQ(f.At(10 * i, 0), want) << "cell " << i;
    EXPECT_EQ(f.At(10 * i + 1, 1), want) << "cell " << i;
    EXPECT_EQ(f.At(10 * i + 2, 0), 0u) << "cell " << i << " is 2 pixels wide";
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

TEST_F(SdlPlatform, UnloadablePicturesGiveNoHandlesAndDrawNothing) {
  {
    std::ofstream bad(Path("bad.png"), std::ios::binary);
    bad << "\x89PNG\r\n\x1a\n not really a picture";
  }
  ASSERT_TRUE(sdl_session::WritePng(Path("small.png"), 8, 4, Cells(std::vector<Rgba>(8, kRed))));
  struct Case {
    const char* name;
    int total, across, down, width, height;
  };
  const Case cases[] = {
      {"missing.png", 2, 2, 1, 2, 2},
      {"bad.png", 2, 2, 1, 2, 2},
      {"small.png", 8, 4, 2, 3, 2},  // the cells do not fit into the picture
      {"small.png", 9, 4, 2, 2, 2},  // more cells than the grid holds
      {"small.png", 2, 1 << 30, 1 << 30, 1 << 20, 2},  // a grid past any int: refused, not overflowed
  };
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    int handles[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(LoadDividedImage(Path(c.name).c_str(), c.total, c.across, c.down, c.width,
                               c.height, handles),
              -1)
        << c.name;
    for (int i = 0; i < c.total; ++i) EXPECT_EQ(handles[i], kNoImage) << c.name << " cell " << i;
  }
  EXPECT_EQ(LoadImage(Path("missing.png").c_str()), kNoImage);
  EXPECT_EQ(LoadImage(Path("bad.png").c_str()), kNoImage);
  // A missing picture is no error; each one there but skipped is one line
  // naming it (the grid that does not fit the cells is refused before it is read).
  const std::vector<std::string> said = Lines(testing::internal::GetCapturedStderr());
  const std::string bad = "velmora: picture \"" + Path("bad.png") + "\" skipped: ";
  ASSERT_EQ(said.size(), 4u);
  EXPECT_EQ(said[0].substr(0, bad.size()), bad);
  EXPECT_GT(said[0].size(), bad.size()) << "libpng's reason follows";
  EXPECT_EQ(said[1], "velmora: picture \"" + Path("small.png") +
                         "\" skipped: 8 x 4 pixels, too small for 4 x 2 cells of 3 x 2");
  EXPECT_EQ(said[2], "velmora: picture \"" + Path("small.png") +
                         "\" skipped: 8 x 4 pixels, too small for 1073741824 x 1073741824 cells of 1048576 x 2");
  EXPECT_EQ(said[3], said[0]);
  EXPECT_EQ(DrawImage(0, 0, kNoImage), -1);
  EXPECT_EQ(DrawImage(0, 0, 255), -1);
  EXPECT_EQ(DrawTurnedTile(20, 20, kNoImage, 1), -1);
  Frame f;
  ASSERT_TRUE(f.Read());
  for (std::uint32_t p : f.pixels) ASSERT_EQ(p & 0xFFFFFF, 0u);
}

// A valid all-black grey picture of any size, one bit a pixel, written row by
// row: a few kilobytes on disk however large its header says it is.
bool WriteBlackPng(const std::string& path, png_uint_32 width, png_uint_32 height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row((width + 7) / 8, 0);
  for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

long PeakRssKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(SdlPlatform, PicturesLargerThan4096PixelsASideAreRefusedUnread) {
  struct Case {
    png_uint_32 width, height;
    bool loads;
  };
  const Case cases[] = {{4096, 2, true}, {4097, 2, false}, {2, 4097, false}, {16000, 16000, false}};
  for (const Case& c : cases) {
    const std::string path = Path("big.png");
    ASSERT_TRUE(WriteBlackPng(path, c.width, c.height));
    // Decoding 16000 x 16000 would take a gigabyte, far above anything before.
    const long before = PeakRssKilobytes();
    const int image = LoadImage(path.c_str());
    EXPECT_EQ(image != kNoImage, c.loads) << c.width << " x " << c.height;
    EXPECT_LT(PeakRssKilobytes() - before, 64 * 1024) << c.width << " x " << c.height;
  }
}

// A FIFO at a picture's name would hang start-up with the window open: it
// is refused at once, as a folder or a device is, in one line naming it.
TEST_F(SdlPlatform, PicturesThatAreNoRegularFilesAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder.png"));
  for (const std::string& path : {Path("fifo.png"), Path("folder.png"), std::string("/dev/zero")}) {
    testing::internal::CaptureStderr();
    auto load = std::async(std::launch::async, [&] { return LoadImage(path.c_str()); });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Let the blocked reader go: a writer that comes and goes gives it an end of file.
      close(open(path.c_str(), O_WRONLY | O_NONBLOCK));
      load.wait();
      testing::internal::GetCapturedStderr();
      ADD_FAILURE() << path << ": still waiting after 10 s";
      continue;
    }
    EXPECT_EQ(load.get(), kNoImage) << path;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velmora: picture \"" + path + "\" skipped: not a regular file\n");
  }
}

TEST_F(SdlPlatform, AlphaIsTransparencyAndBlendModeSetsOpacity) {
  std::vector<Rgba> half(4 * 4, Rgba{255, 255, 255, 128});
  std::vector<Rgba> white(4 * 4, Rgba{255, 255, 255, 255});
  ASSERT_TRUE(sdl_session::WritePng(Path("half.png"), 4, 4, half));
  ASSERT_TRUE(sdl_session::WritePng(Path("white.png"), 4, 4, white));
  const int halfImage = LoadImage(Path("half.png").c_str());
  const int whiteImage = LoadImage(Path("white.png").c_str());
  ASSERT_NE(halfImage, kNoImage);
  ASSERT_NE(whiteImage, kNoImage);

  DrawImage(0, 0, halfImage);
  SetBlendMode(1, 64);
  DrawImage(10, 0, whiteImage);
  SetBlendMode(1, 300);  // out of range: fully opaque
  DrawImage(20, 0, whiteImage);
  SetBlendMode(0, 0);
  DrawImage(30, 0, whiteImage);

  Frame f;
  ASSERT_TRUE(f.Read());
  EXPECT_NEAR(sdl_session::Red(f.At(1, 1)), 128, 1);
  EXPECT_NEAR(sdl_session::Red(f.At(11, 1)), 64, 1);
  EXPECT_EQ(f.At(21, 1), 0xFFFFFFu);
  EXPECT_EQ(f.At(31, 1), 0xFFFFFFu);
}

TEST_F(SdlPlatform, QuarterTurnsTurnClockwiseWithinTheTilesSquare) {
  // 40 x 40, blue, with a red 10 x 10 mark in the top-left corner.
  std::vector<Rgba> pixels(40 * 40, kBlue);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) pixels[y * 40 + x] = kRed;
  ASSERT_TRUE(sdl_session::WritePng(Path("mark.png"), 40, 40, pixels));
  const int image = LoadImage(Path("mark.png").c_str());
  ASSERT_NE(image, kNoImage);

  struct Case {
    int quarterTurns;
    int markX, markY;  // where the mark's middle lands, from the picture's top-left
  };
  const Case cases[] = {{0, 5, 5}, {1, 34, 5}, {2, 34, 34}, {3, 5, 34}, {4, 5, 5}, {-1, 5, 34}, {9, 34, 5}};
  for (const Case& c : cases) {
    ClearScreen();
    ASSERT_EQ(DrawTurnedTile(100, 200, image, c.quarterTurns), 0);
    Frame f;
    ASSERT_TRUE(f.Read());
    EXPECT_EQ(f.At(100 + c.markX, 200 + c.markY), 0xFF0000u) << c.quarterTurns;
    EXPECT_EQ(f.At(100 + 39 - c.markX, 200 + 39 - c.markY), 0x0000FFu) << c.quarterTurns;
    EXPECT_EQ(f.At(99, 200), 0u) << c.quarterTurns;  // nothing outside the 40 x 40 square
    EXPECT_EQ(f.At(140, 239), 0u) << c.quarterTurns;
  }
}

TEST_F(SdlPlatform, MostlySeeThroughPictureKeepsItsPlaceWholeAndTurned) {
  // 40 x 30, see-through but for a mark near the top-right: red, one pixel
  // green to tell the turns apart. Odd sides (3 x 2) and an even pair (4 x 2).
  struct Mark {
    int x, y, w, h;
  };
  for (const Mark& m : {Mark{30, 3, 3, 2}, Mark{30, 3, 4, 2}}) {
    std::vector<Rgba> pixels(40 * 30, kClear);
    for (int y = m.y; y < m.y + m.h; ++y)
      for (int x = m.x; x < m.x + m.w; ++x) pixels[y * 40 + x] = kRed;
    pixels[m.y * 40 + m.x] = kGreen;
    ASSERT_TRUE(sdl_session::WritePng(Path("mark.png"), 40, 30, pixels));
    const int image = LoadImage(Path("mark.png").c_str());
    ASSERT_NE(image, kNoImage);
    for (int turns = 0; turns < 4; ++turns) {
      ClearScreen();
      ASSERT_EQ(DrawTurnedTile(100, 200, image, turns), 0);
      Frame f;
      ASSERT_TRUE(f.Read());
      // Each source pixel (x, y) turned clockwise within the 40 x 30 picture.
      auto at = [&](int x, int y) {
        const int tx[] = {x, 29 - y, 39 - x, y};
        const int ty[] = {y, x, 29 - y, 39 - x};
        return f.At(100 + tx[turns], 200 + ty[turns]);
      };
      int wrong = 0;
      std::string first;
      for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
          const Rgba p = pixels[y * 40 + x];
          const std::uint32_t want = p.a == 0 ? 0u : static_cast<std::uint32_t>(p.r << 16 | p.g << 8 | p.b);
          if (at(x, y) == want) continue;
          if (wrong++ == 0) first = std::to_string(x) + ", " + std::to_string(y);
        }
      EXPECT_EQ(wrong, 0) << "mark " << m.w << " x " << m.h << ", turns " << turns << ", first wrong at " << first;
    }
  }
}

TEST_F(SdlPlatform, JapaneseMonospaceFontHasHalfAndFullWidths) {
  EXPECT_EQ(sdl_test::TextAdvance("A"), 8);
  EXPECT_EQ(sdl_test::TextAdvance("0123456789"), 80);
  EXPECT_EQ(sdl_test::TextAdvance("■"), 16);
  EXPECT_EQ(sdl_test::TextAdvance("リトライ回数:3"), 6 * 16 + 2 * 8);
  EXPECT_EQ(sdl_test::TextAdvance("y座標:1"), 8 + 2 * 16 + 2 * 8);
}

TEST_F(SdlPlatform, TextIsDrawnInItsColourInsideItsCell) {
  ASSERT_EQ(DrawFormattedText(100, 50, MakeColour(255, 0, 0), "%d%s", 8, "■"), 0);
  Frame f;
  ASSERT_TRUE(f.Read());
  int lit = 0;
  int fullRed = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint32_t p = f.At(x, y);
      if (p == 0) continue;
      ++lit;
      fullRed += p == 0xFF0000u ? 1 : 0;
      EXPECT_TRUE(x >= 100 && x < 124 && y >= 50 && y < 66) << x << "," << y;
      EXPECT_EQ(p & 0x00FFFF, 0u) << "only red at " << x << "," << y;
    }
  }
  EXPECT_GT(fullRed, 60);  // the square is solid
  EXPECT_GT(lit, 100);

  ClearScreen();
  SetBlendMode(1, 100);
  DrawFormattedText(100, 50, MakeColour(255, 255, 255), "■");
  ASSERT_TRUE(f.Read());
  EXPECT_NEAR(sdl_session::Red(f.At(108, 58)), 100, 1);
}

TEST_F(SdlPlatform, GlyphsAreRasterisedOncePerCharacterAndColour) {
  // Making a colour readies the game's characters in it, as start-up does.
  const Colour black = MakeColour(0, 0, 0);
  const Colour red = MakeColour(255, 0, 0);
  const int before = sdl_test::GlyphsRasterised();
  for (int i = 0; i < 3; ++i) {
    DrawFormattedText(10, 455, black, "リトライ回数:%d", i);
    DrawFormattedText(10, 30, red, "y座標:%d,x座標:%d,x%%40:%d,y%%40:%d", i, i, i, i);
    DrawFormattedText(10, 10, red, "map配列:[%d],[%d],a:%d■", i, i, i);
  }
  EXPECT_EQ(sdl_test::GlyphsRasterised(), before) << "the game's characters are ready at start";
  DrawFormattedText(0, 0, red, "漢漢");
  DrawFormattedText(0, 0, red, "漢");
  EXPECT_EQ(sdl_test::GlyphsRasterised(), before + 1);
  MakeColour(1, 2, 3);
  const int afterColour = sdl_test::GlyphsRasterised();
  EXPECT_GT(afterColour, before + 90);
  DrawFormattedText(0, 0, MakeColour(1, 2, 3), "A■");
  EXPECT_EQ(sdl_test::GlyphsRasterised(), afterColour);
}

// Glyphs share one texture, so a line of text goes out as one batch; once
// that texture is full, more glyphs still show, from textures of their own.
TEST_F(SdlPlatform, GlyphsShareOneTextureUntilItIsFull) {
  ASSERT_EQ(DrawFormattedText(10, 10, MakeColour(255, 255, 255), "Time:%.1f BestTime:-.-", 12.3), 0);
  Frame f;
  ASSERT_TRUE(f.Read());
  EXPECT_EQ(sdl_test::BatchesInLastFrame(), 1);
  // A thousand wide glyphs: more than the shared texture holds.
  const Colour white = MakeColour(255, 255, 255);
  for (char32_t first = 0x4E00; first < 0x4E00 + 1000; first += 100) {
    std::string line;
    for (char32_t cp = first; cp < first + 100; ++cp) {
      line += static_cast<char>(0xE0 | (cp >> 12));
      line += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      line += static_cast<char>(0x80 | (cp & 0x3F));
    }
    ASSERT_EQ(DrawFormattedText(0, 0, white, "%s", line.c_str()), 0);
  }
  EXPECT_GT(sdl_test::GlyphsWithTexturesOfTheirOwn(), 0);
  ClearScreen();
  ASSERT_EQ(DrawFormattedText(100, 50, MakeColour(255, 0, 12), "■"), 0);
  ASSERT_TRUE(f.Read());
  EXPECT_EQ(f.At(108, 58), 0xFF000Cu);
}

TEST_F(SdlPlatform, OddTextIsDrawnSafely) {
  std::string longText(2000, 'x');
  EXPECT_EQ(DrawFormattedText(0, 0, MakeColour(255, 255, 255), "%s", longText.c_str()), 0);
  // Broken and cut UTF-8 sequences, a lone continuation byte, an overlong form.
  EXPECT_EQ(DrawFormattedText(0, 20, MakeColour(255, 255, 255), "a\xE3\x83 b\x80 c\xC0\xAF d\xF0"), 0);
  EXPECT_EQ(sdl_test::TextAdvance("\xE3\x83"), sdl_test::TextAdvance("\xEF\xBF\xBD"));
}

TEST_F(SdlPlatform, WindowShowsTheGameScaledByWholeFactorsAndCentred) {
  std::vector<Rgba> pixels(2 * 2, kRed);
  ASSERT_TRUE(sdl_session::WritePng(Path("dot.png"), 2, 2, pixels));
  const int dot = LoadImage(Path("dot.png").c_str());
  DrawImage(0, 0, dot);
  DrawImage(638, 478, dot);

  struct Case {
    int width, height;  // window
    int left, top, scale100;  // where the game lands, scale in hundredths
  };
  const Case cases[] = {
      {640, 480, 0, 0, 100},   {1400, 1000, 60, 20, 200}, {800, 480, 80, 0, 100},
      {1920, 1080, 320, 60, 200}, {2000, 1500, 40, 30, 300}, {320, 240, 0, 0, 50},
  };
  std::vector<std::uint32_t> window(2000 * 1500);
  for (const Case& c : cases) {
    ASSERT_TRUE(sdl_test::ResizeWindow(c.width, c.height));
    ASSERT_EQ(PresentFrame(), 0);
    int w = 0;
    int h = 0;
    ASSERT_TRUE(sdl_test::ReadWindow(window.data(), static_cast<int>(window.size()), &w, &h));
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    auto at = [&](int x, int y) { return window[y * w + x] & 0xFFFFFF; };
    const int right = c.left + kScreenWidth * c.scale100 / 100 - 1;
    const int bottom = c.top + kScreenHeight * c.scale100 / 100 - 1;
    EXPECT_EQ(at(c.left, c.top), 0xFF0000u) << c.width << "x" << c.height;
    EXPECT_EQ(at(right, bottom), 0xFF0000u) << c.width << "x" << c.height;
    if (c.left > 0) {
      EXPECT_EQ(at(c.left - 1, c.top), 0u) << c.width << "x" << c.height;
    }
    if (c.top > 0) {
      EXPECT_EQ(at(c.left, c.top - 1), 0u) << c.width << "x" << c.height;
    }
    if (c.scale100 >= 100) {
      // Nearest neighbour: a 2-pixel dot is exactly 2 x scale pixels wide.
      const int dotEnd = c.left + 2 * c.scale100 / 100;
      EXPECT_EQ(at(dotEnd - 1, c.top), 0xFF0000u);
      EXPECT_EQ(at(dotEnd, c.top), 0u);
    }
  }
}

// Fit: as large as the window fits, crisp up to the largest whole factor and
// smoothed only over the last step, so an edge blurs over no more window
// pixels than that step stretches one; the 640 x 480 picture is the same.
TEST_F(SdlPlatform, FitScalingFillsTheWindowSmoothingOnlyTheLastStep) {
  std::vector<Rgba> pixels(2 * 2, kRed);
  ASSERT_TRUE(sdl_session::WritePng(Path("dot.png"), 2, 2, pixels));
  const int dot = LoadImage(Path("dot.png").c_str());
  DrawImage(0, 0, dot);
  DrawImage(638, 478, dot);
  ASSERT_EQ(SetPictureScaling(1), 0);

  struct Case {
    int width, height;                // window
    int left, top, pictureW, pictureH;  // where the picture lands
    int blurred;  // the most pixels an edge spreads over: the last step, rounded up
  };
  const Case cases[] = {
      {1000, 700, 33, 0, 933, 700, 2},    {1400, 1000, 33, 0, 1333, 1000, 1},
      {1280, 960, 0, 0, 1280, 960, 0},    {1000, 1000, 0, 125, 1000, 750, 2},
  };
  std::vector<std::uint32_t> window(1400 * 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ASSERT_TRUE(sdl_test::ResizeWindow(c.width, c.height));
    ASSERT_EQ(PresentFrame(), 0);
    int w = 0;
    int h = 0;
    ASSERT_TRUE(sdl_test::ReadWindow(window.data(), static_cast<int>(window.size()), &w, &h));
    ASSERT_EQ(w, c.width);
    auto at = [&](int x, int y) { return window[y * w + x] & 0xFFFFFF; };
    EXPECT_EQ(at(c.left, c.top), 0xFF0000u);
    EXPECT_EQ(at(c.left + c.pictureW - 1, c.top + c.pictureH - 1), 0xFF0000u);
    if (c.left > 0) {
      EXPECT_EQ(at(c.left - 1, c.top), 0u);
    }
    if (c.top > 0) {
      EXPECT_EQ(at(c.left, c.top - 1), 0u);
    }
    if (c.left + c.pictureW < c.width) {
      EXPECT_EQ(at(c.left + c.pictureW, c.top + c.pictureH - 1), 0u) << "nothing past the picture";
    }
    if (c.top + c.pictureH < c.height) {
      EXPECT_EQ(at(c.left + c.pictureW - 1, c.top + c.pictureH), 0u) << "nothing past the picture";
    }
    // Along the dot's top row: red, a few pixels between at most, then black.
    int between = 0;
    for (int x = c.left; x < c.left + 12; ++x) {
      const std::uint32_t p = at(x, c.top);
      between += p != 0xFF0000u && p != 0u ? 1 : 0;
    }
    EXPECT_LE(between, c.blurred);
    if (c.blurred > 0) {
      EXPECT_GE(between, 1) << "the last step is smoothed";
    }
  }
  // The picture drawn is the same 640 x 480 as ever.
  sdl_session::Frame frame;
  ASSERT_TRUE(frame.Read());
  EXPECT_EQ(frame.At(1, 1), 0xFF0000u);
  EXPECT_EQ(frame.At(2, 0), 0u);
  EXPECT_EQ(frame.At(639, 479), 0xFF0000u);
  SetPictureScaling(0);
}

TEST_F(SdlPlatform, ClosingTheWindowEndsTheLoop) {
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(PumpMessages(), 0);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&close), 1);
  EXPECT_EQ(PumpMessages(), -1);
  EXPECT_EQ(PresentFrame(), -1);
  EXPECT_EQ(PumpMessages(), -1);
}

TEST_F(SdlPlatform, QuitRequestEndsTheLoop) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  EXPECT_EQ(PumpMessages(), -1);
  EXPECT_EQ(PresentFrame(), -1);
}

TEST_F(SdlPlatform, KeyboardReportsScriptedKeys) {
  EXPECT_TRUE(ReadKeys().empty());  // nobody presses keys here
  const KeySet script{Key::Down, Key::Enter};
  sdl_test::SetScriptedKeys(&script);
  EXPECT_EQ(ReadKeys(), script);
}

// Each key is one physical key, found under the name SDL gives it (the name a
// settings file uses), and no physical key holds two keys by default.
TEST(SdlKeyMap, EveryKeyHasOnePhysicalKeyOfItsOwn) {
  int owners[kKeyCount] = {};
  for (int scancode = 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (const std::optional<Key> key = sdl_test::DefaultKeyOf(scancode)) ++owners[IndexOf(*key)];
  }
  for (int k = 0; k < kKeyCount; ++k) EXPECT_EQ(owners[k], 1) << kKeyNames[k];

  const std::pair<const char*, Key> named[] = {
      {"Return", Key::Enter}, {"Escape", Key::Esc},      {"Left Shift", Key::LShift}, {"Right Ctrl", Key::RCtrl},
      {"Delete", Key::Delete}, {"Keypad -", Key::PadMinus}, {"=", Key::Equals},        {"Home", Key::Home},
  };
  for (const auto& [name, key] : named) EXPECT_EQ(sdl_test::DefaultKeyOf(KeyFromName(name)), key) << name;
}

TEST(SdlStart, FailedStartIsReportedAndEveryCallFails) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  const int result = PlatformInit();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, -1);
  EXPECT_NE(err.find("velmora: cannot start"), std::string::npos) << err;
  EXPECT_EQ(PresentFrame(), -1);
  EXPECT_EQ(PumpMessages(), -1);
  EXPECT_EQ(ClearScreen(), -1);
  EXPECT_EQ(LoadImage("anything.png"), kNoImage);
  EXPECT_EQ(DrawFormattedText(0, 0, 0, "x"), -1);
  EXPECT_TRUE(ReadKeys().empty());
  EXPECT_EQ(PlatformEnd(), 0);
}

// The renderer in use is named once on stderr; a renderer named in
// SDL_RENDER_DRIVER that does not exist costs the player nothing but a note.
TEST(SdlStart, RendererIsNamedAndAnUnavailableOneIsReplaced) {
  struct Case {
    const char* named;
    const char* line;
  };
  const Case cases[] = {
      {"software", "velmora: renderer: software (SDL_RENDER_DRIVER=software)\n"},
      {"no-such-renderer", "velmora: renderer: software (SDL_RENDER_DRIVER=no-such-renderer is no renderer here)\n"},
  };
  for (const Case& c : cases) {
    sdl_session::UseOffscreenSoftware();
    setenv("SDL_RENDER_DRIVER", c.named, 1);
    testing::internal::CaptureStderr();
    const int result = PlatformInit();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << c.named;
    EXPECT_NE(err.find(c.line), std::string::npos) << err;
    EXPECT_EQ(ClearScreen(), 0);
    EXPECT_EQ(PresentFrame(), 0);
    PlatformEnd();
  }
  sdl_session::UseOffscreenSoftware();
}

// Choosing the renderer on a display: OpenGL, which is llvmpipe under Xvfb,
// is asked in a child process, or not at all without a graphics device; the
// game drawing in software never has the driver (nor its LLVM) loaded.
// renderer_probe runs this under Xvfb, in a process of its own.
TEST(RendererChoice, OpenGlIsAskedInAChildProcessThatLeavesNoDriverBehind) {
  if (std::getenv("VELMORA_TEST_OPENGL") == nullptr || std::getenv("DISPLAY") == nullptr)
    GTEST_SKIP() << "run by renderer_probe, under Xvfb";
  struct Case {
    bool device;
    const char* reason;
  };
  for (const Case& c : {Case{false, "(no graphics device here)"}, Case{true, "(OpenGL here is only llvmpipe"}}) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    sdl_test::AssumeGraphicsDevice(c.device);
    testing::internal::CaptureStderr();
    const int result = PlatformInit();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, 0) << err;
    EXPECT_NE(err.find(std::string("velmora: renderer: software ") + c.reason), std::string::npos) << err;
    EXPECT_EQ(ClearScreen(), 0);
    EXPECT_EQ(PresentFrame(), 0);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      for (const char* driver : {"libLLVM", "libgallium", "_dri.so", "libGLX_mesa"})
        EXPECT_EQ(line.find(driver), std::string::npos) << c.reason << ": " << line;
    }
    PlatformEnd();
  }
  sdl_test::AssumeGraphicsDevice(false);
  sdl_session::UseOffscreenSoftware();
}

}  // namespace

// The error box's text: ASCII only, wrapped, every word kept.
TEST(ErrorBoxText, EscapesWhatACoreFontMayLackAndWrapsLongLines) {
  const std::string folder = "/usr/share/games/velmora/画像";
  const std::string text = "The game's pictures were not found. Looked for the folder \"" + folder + "\", \"" +
                           std::string(90, 'x') + "\", \"/" + std::string(30, 'a') + "/" + std::string(30, 'b') +
                           "\" or \"bad\xff\".\nSecond line.";
  const std::string shown = ReadableMessageText(text, 40);
  EXPECT_NE(shown.find("/usr/share/games/velmora/\\u753B\\u50CF"), std::string::npos) << shown;
  EXPECT_NE(shown.find("bad\\xFF"), std::string::npos) << shown;
  EXPECT_NE(shown.find("standard error"), std::string::npos) << "no line says what the escapes are";
  for (const char c : shown) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << int(c);
  std::size_t lines = 0;
  for (std::size_t start = 0; start <= shown.size(); ++lines) {
    std::size_t end = shown.find('\n', start);
    if (end == std::string::npos) end = shown.size();
    EXPECT_LE(end - start, 40u) << shown.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_GT(lines, 5u);
  // Only spaces turned into line breaks, and long words were cut: no character lost.
  auto squeeze = [](std::string s) {
    std::erase_if(s, [](char c) { return c == ' ' || c == '\n'; });
    return s;
  };
  const std::string escapedText = "The game's pictures were not found. Looked for the folder "
                                  "\"/usr/share/games/velmora/\\u753B\\u50CF\", \"" +
                                  std::string(90, 'x') + "\", \"/" + std::string(30, 'a') + "/" + std::string(30, 'b') +
                                  "\" or \"bad\\xFF\".";
  EXPECT_EQ(squeeze(shown).rfind(squeeze(escapedText) + "Secondline.", 0), 0u) << shown;
  // A long path is cut after a '/', a word without one where the line ends.
  EXPECT_NE(shown.find("/\nbbbb"), std::string::npos) << shown;
  EXPECT_NE(shown.find("xxx\nxxx"), std::string::npos) << shown;
}

TEST(ErrorBoxText, ShortAsciiTextStaysAsItIs) {
  EXPECT_EQ(ReadableMessageText("No display.\nTry again."), "No display.\nTry again.");
}
