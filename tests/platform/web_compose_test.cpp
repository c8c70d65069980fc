// The page composes its frames in memory: the same draws through the desktop
// platform (SDL's software renderer) and through the page's composer give the
// same pixels, every way of mixing included; and only rows whose draws
// changed are composed again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/png_file.h"
#include "platform/web/web_compose.h"
#include "tests/platform/sdl_session.h"

namespace {

namespace fs = std::filesystem;
using web_compose::Draw;
using web_compose::kHeight;
using web_compose::kWidth;

// picture points into png's pixel buffer through pixels.get(), so the two are kept together and
// the Picture is valid as long as png owns that buffer.
struct Decoded {
  sdl_platform::PngImage png;
  web_compose::Picture picture;
};

// On failure out.picture is left as it was, and the failure details are dropped; callers get only
// false.
bool Decode(const std::string& path, Decoded& out) {
  sdl_platform::PngFailure failure;
  if (!sdl_platform::DecodePngFile(path.c_str(), out.png, failure)) return false;
  out.picture = {out.png.pixels.get(), static_cast<int>(out.png.image.width),
                 static_cast<int>(out.png.image.height)};
  return true;
}

// One draw in a scene: a picture's cell at a place, turned, at an opacity.
struct Placed {
  int picture;  // index into the scene's pictures
  // A cell counts along rows, Across(picture) to a row; a whole picture is drawn from handle 0.
  int cell;     // -1: the whole picture
  // turns of 0 draws unturned; alpha 255 draws opaque, and anything lower mixes.
  int x, y, turns, alpha;
};

struct Scene {
  const char* name;
  std::vector<Placed> draws;
};

constexpr int kTile = 40;  // the tile sheets' and the ramp's cells

class WebCompose : public ::testing::Test {
 protected:
  void SetUp() override {
    sdl_session::UseOffscreenSoftware();
    char pattern[] = "/tmp/velmora-compose-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Every opacity once, in many colours: a 280 x 40 sheet of 40 x 40 cells.
    std::vector<sdl_session::Rgba> ramp(7 * kTile * kTile);
    // Alpha is the pixel's index modulo 256, so each 280-pixel row runs through every value from 0
    // to 255; the colour channels wrap in the uint8_t casts.
    for (int y = 0; y < kTile; ++y)
      for (int x = 0; x < 7 * kTile; ++x)
        ramp[y * 7 * kTile + x] = {static_cast<std::uint8_t>(x * 37), static_cast<std::uint8_t>(y * 91 + x),
                                   static_cast<std::uint8_t>(255 - x), static_cast<std::uint8_t>((y * 7 * kTile + x) % 256)};
    ASSERT_TRUE(sdl_session::WritePng(dir_ + "/ramp.png", 7 * kTile, kTile, ramp));
    const fs::path pictures = fs::path(VELMORA_ASSETS_DIR) / "画像";
    paths_ = {(pictures / "map背景.png").string(), (pictures / "背景タイル.png").string(),
              (pictures / "キャラチップ.png").string(), dir_ + "/ramp.png"};
    ChangeWindowMode(1);
    ASSERT_EQ(PlatformInit(), 0);
    sdl_test::SetPacing(false);
    decoded_.resize(paths_.size());
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      ASSERT_TRUE(Decode(paths_[i], decoded_[i])) << paths_[i];
      // Seven handles per picture; the background, loaded whole, uses only handle 0.
      handles_.emplace_back(7);
      if (i == 0) {
        faded_.resize(decoded_[i].picture.width * decoded_[i].picture.height * 4);
        decoded_[i].picture.faded = faded_.data();
        handles_[i][0] = LoadImage(paths_[i].c_str());
      } else {
        // Rows are 7 / Across rounded up: the sprites give 7 / 5 + 1 = 2 rows, the 7-across sheets
        // 1 + 0 = 1 row.
        ASSERT_EQ(LoadDividedImage(paths_[i].c_str(), 7, Across(i), 7 / Across(i) + (7 % Across(i) != 0),
                                   CellWidth(i), kTile, handles_[i].data()), 0);
      }
    }
  }
  void TearDown() override {
    SetBlendMode(0, 0);
    PlatformEnd();
    fs::remove_all(dir_);
  }

  // The sprites are 32 x 40 cells, five across; the rest 40 x 40, seven across.
  static int Across(int picture) { return picture == 2 ? 5 : 7; }
  static int CellWidth(int picture) { return picture == 2 ? 32 : kTile; }

  // The source rectangle comes from the cell index: sprite cell 6 gives sx = 6 % 5 * 32 = 32 and
  // sy = 6 / 5 * 40 = 40.
  Draw ToDraw(const Placed& d) const {
    Draw out;
    out.picture = &decoded_[d.picture].picture;
    out.sw = d.cell < 0 ? out.picture->width : CellWidth(d.picture);
    out.sh = d.cell < 0 ? out.picture->height : kTile;
    out.sx = d.cell < 0 ? 0 : d.cell % Across(d.picture) * out.sw;
    out.sy = d.cell < 0 ? 0 : d.cell / Across(d.picture) * out.sh;
    out.op = d.turns == 0 ? web_compose::Op::kDraw : web_compose::Op::kTurned;
    out.turns = d.turns;
    out.dx = d.x;
    out.dy = d.y;
    out.alpha = d.alpha;
    // Only square cells are pre-turned, so 40 x 40 tiles and ramp cells take this path while 32 x
    // 40 sprites and whole pictures never do.
    if (preTurn_ && d.turns != 0 && d.cell >= 0 && out.sw == out.sh) {
      // As the page draws tiles: from their turned copies, made once.
      turned_.emplace_back(out.sw * out.sh * 4);
      web_compose::Turn(*out.picture, out.sx, out.sy, out.sw, out.sh, d.turns, turned_.back().data());
      copies_.push_back({turned_.back().data(), out.sw, out.sh});
      // copies_ and turned_ are deques, so later push_backs never move earlier elements and the
      // Draws made before keep valid pointers.
      out.picture = &copies_.back();
      out.sx = out.sy = 0;
      out.preTurned = true;
    }
    // As the page draws: only the visible columns of each row.
    spans_.emplace_back(out.sh);
    out.opaque = web_compose::FindSpans(*out.picture, out.sx, out.sy, out.sw, out.sh, spans_.back().data());
    if (!out.opaque) out.spans = spans_.back().data();
    return out;
  }

  // The scene through the desktop platform, as 0xRRGGBB.
  std::vector<std::uint32_t> Desktop(const Scene& s) {
    ClearScreen();
    for (const Placed& d : s.draws) {
      // Opaque draws use mode 0; any other alpha uses mode 1 at that alpha. The mode is reset
      // after the scene so later drawing starts unmixed.
      SetBlendMode(d.alpha == 255 ? 0 : 1, d.alpha);
      const int handle = handles_[d.picture][d.cell < 0 ? 0 : d.cell];
      if (d.turns == 0) DrawImage(d.x, d.y, handle);
      else DrawTurnedTile(d.x, d.y, handle, d.turns);
    }
    SetBlendMode(0, 0);
    PresentFrame();
    sdl_session::Frame f;
    EXPECT_TRUE(f.Read());
    std::vector<std::uint32_t> out(kWidth * kHeight);
    // The top byte is masked off so only RGB is compared, in the same 0xRRGGBB form Rgb gives.
    for (int i = 0; i < kWidth * kHeight; ++i) out[i] = f.pixels[i] & 0xFFFFFF;
    return out;
  }

  // Packs each pixel's R, G and B bytes into 0xRRGGBB and drops alpha.
  static std::vector<std::uint32_t> Rgb(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint32_t> out(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i)
      out[i] = static_cast<std::uint32_t>(rgba[4 * i]) << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
    return out;
  }

  std::vector<std::uint32_t> Page(const Scene& s) const {
    // One static Frame serves every call; Start begins it anew each scene before the draws are
    // added.
    static web_compose::Frame frame;
    frame.Start(true);
    for (const Placed& d : s.draws) frame.Add(ToDraw(d));
    std::vector<std::uint8_t> pixels(kWidth * kHeight * 4, 0);
    // All rows from 0 to kHeight are composed into a buffer zeroed to black, as the desktop
    // clears.
    web_compose::ComposeRows(frame.draws(), frame.count(), true, pixels.data(), 0, kHeight);
    return Rgb(pixels);
  }

  std::string dir_;
  std::vector<std::string> paths_;
  std::vector<Decoded> decoded_;
  std::vector<std::vector<int>> handles_;
  std::vector<std::uint8_t> faded_;  // the background mixed once when darkened
  mutable std::deque<std::vector<web_compose::Span>> spans_;
  bool preTurn_ = false;
  mutable std::deque<std::vector<std::uint8_t>> turned_;
  mutable std::deque<web_compose::Picture> copies_;
};

// Pictures: 0 the background, 1 a tile sheet, 2 the sprites, 3 every opacity.
std::vector<Placed> Busy(int alpha) {
  std::vector<Placed> draws;
  // Fourteen tiles from x = -20 in 40-pixel steps, turned by i % 4 quarter steps; the first starts
  // half off the left edge.
  for (int i = 0; i < 14; ++i) draws.push_back({1, i % 7, 40 * i - 20, 200 + (i % 3) * 13, i % 4, alpha});
  for (int i = 0; i < 7; ++i) draws.push_back({3, i, 45 * i + 3, 100 + i, i % 4, alpha});
  // A second row of ramp cells, unturned, at 255 - alpha / 2: 205 for Busy(100), 128 for
  // Busy(255).
  for (int i = 0; i < 7; ++i) draws.push_back({3, i, 45 * i + 3, 150, 0, 255 - alpha / 2});
  // The last sprite sits at x = 652 and y = 476, wholly past both edges; the others cross the
  // right and bottom edges.
  for (int i = 0; i < 5; ++i) draws.push_back({2, i, 600 + 13 * i, 440 + 9 * i, 0, alpha});  // past the edges
  draws.push_back({2, 1, -10, -12, 0, alpha});
  return draws;
}

TEST_F(WebCompose, PageComposesTheDesktopsPixels) {
  std::vector<Placed> dimmed = {{0, -1, 0, 0, 0, 128}};
  const std::vector<Placed> busy = Busy(255);
  const std::vector<Placed> faded = Busy(100);
  dimmed.insert(dimmed.end(), faded.begin(), faded.end());
  std::vector<Placed> lit = {{0, -1, 0, 0, 0, 255}};
  lit.insert(lit.end(), busy.begin(), busy.end());
  const Scene scenes[] = {
      {"on the cleared screen", busy},
      {"over the background", lit},
      {"faded over the dimmed background", dimmed},
      {"faded on the cleared screen", Busy(37)},
  };
  for (const Scene& s : scenes) {
    const std::vector<std::uint32_t> desktop = Desktop(s);
    preTurn_ = false;
    std::vector<std::uint32_t> page = Page(s);
    preTurn_ = true;
    // Pre-turned copies must give the same pixels as turning while composing; the page compared
    // with the desktop is the one made without them.
    EXPECT_TRUE(Page(s) == page) << s.name << ": turned copies made once draw otherwise";
    int differ = 0;
    int firstX = -1, firstY = -1;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      if (desktop[i] == page[i]) continue;
      // Only the first differing pixel's place is kept, for the failure message.
      if (differ++ == 0) firstX = i % kWidth, firstY = i / kWidth;
    }
    EXPECT_EQ(differ, 0) << s.name << ": first at " << firstX << "," << firstY << ": desktop " << std::hex
                         << desktop[firstY * kWidth + firstX] << ", page " << page[firstY * kWidth + firstX];
  }
}

// Frame after frame: only the rows a changed draw touches are composed and
// put, and they equal the frame composed whole.
TEST_F(WebCompose, OnlyRowsWhoseDrawsChangedAreComposedAgain) {
  static web_compose::Frame frame;
  web_compose::Screen screen;
  std::vector<std::uint8_t> pixels(kWidth * kHeight * 4, 0);
  int first = 0, last = 0;
  // Each frame has the same four draws; only the sprite's place and the text's key vary, and Show
  // reports the rows it composed as first to last.
  auto show = [&](int spriteX, int spriteY, std::uint64_t textKey) {
    frame.Start(true);
    frame.Add(ToDraw({0, -1, 0, 0, 0, 255}));
    frame.Add(ToDraw({1, 2, 100, 300, 1, 255}));
    frame.Add(ToDraw({2, 0, spriteX, spriteY, 0, 255}));
    Draw text = ToDraw({3, 0, 20, 450, 0, 255});
    text.key = textKey;  // a text's pixels are told apart by their key
    frame.Add(text);
    screen.Show(frame, pixels.data(), first, last);
  };
  const struct {
    const char* what;
    int x, y;
    std::uint64_t text;
    int first, last;
  } steps[] = {
      {"the first frame", 50, 60, 7, 0, kHeight},
      {"the same frame", 50, 60, 7, 0, 0},
      {"the sprite one row down", 50, 61, 7, 60, 101},
      {"the sprite across", 300, 61, 7, 61, 101},
      {"the text changed", 300, 61, 8, 450, kHeight},
  };
  for (const auto& s : steps) {
    show(s.x, s.y, s.text);
    EXPECT_EQ(first, s.first) << s.what;
    EXPECT_EQ(last, s.last) << s.what;
    std::vector<std::uint8_t> whole(kWidth * kHeight * 4, 0);
    // The rows kept frame after frame must equal the frame composed whole at every step.
    web_compose::ComposeRows(frame.draws(), frame.count(), true, whole.data(), 0, kHeight);
    EXPECT_TRUE(std::memcmp(whole.data(), pixels.data(), whole.size()) == 0) << s.what;
  }
  // Forget makes the next Show compose every row, even though the frame drawn again is the same as
  // the last step's.
  screen.Forget();
  show(300, 61, 8);
  EXPECT_EQ(last - first, kHeight) << "a forgotten canvas is drawn whole";
}

}  // namespace
