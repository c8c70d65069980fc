// The title scene through the real SDL platform, read back from the frame:
// the title picture, the cursor and the menu text, with and without pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/play_pass.h"
#include "app/startup.h"
#include "core/game_state.h"
#include "tests/platform/sdl_session.h"
#include "title/title_menu.h"

namespace {

namespace fs = std::filesystem;
using sdl_session::Frame;

// Half-open box: Contains holds for px from x up to x + w - 1, so Box{10, 20, 16, 16} takes in
// columns 10 to 25 but not 26.
struct Box {
  int x, y, w, h;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The menu texts: two digits, and 13 half-width characters.
constexpr Box kStageText{kMenuStageTextX, kMenuStageTextY, 16, 16};
// 13 characters at 8 pixels each make 104 pixels across, the same width per character as the two
// digits in kStageText's 16.
constexpr Box kModeText{kMenuModeTextX, kMenuModeTextY, 13 * 8, 16};

// Pixels of white text: grey levels from its antialiased edges up to white.
int CountWhite(const Frame& f, const Box& b) {
  // A pixel counts only when red, green and blue are equal and at least 160, so coloured title
  // pixels under the text never count: 0xC8C8C8 counts, but 0xC8C8C7 and 0x9F9F9F do not.
  int n = 0;
  for (int y = b.y; y < b.y + b.h; ++y) {
    for (int x = b.x; x < b.x + b.w; ++x) {
      const std::uint32_t p = f.At(x, y);
      const int r = sdl_session::Red(p);
      n += r >= 160 && r == sdl_session::Green(p) && r == sdl_session::Blue(p) ? 1 : 0;
    }
  }
  return n;
}

class TitleScene : public ::testing::Test {
 protected:
  // The platform is not started here but in Start, so a test can first fill the empty folder with
  // pictures or capture stderr around startup.
  void SetUp() override {
    sdl_session::UseOffscreenSoftware();
    char pattern[] = "/tmp/velmora-title-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the path of the folder it made.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Pass leaves the hook pointing at its by-value KeySet, which is gone by now, so the hook is
    // cleared before the platform ends.
    sdl_test::SetScriptedKeys(nullptr);
    PlatformEnd();
    fs::remove_all(dir_);
  }

  void Start() {
    ChangeWindowMode(1);
    ASSERT_EQ(PlatformInit(), 0);
    state_ = std::make_unique<GameState>();
    // Pictures are looked for only in dir_'s 画像 folder, which is missing unless the test copied
    // one in.
    StartUp(*state_, look_, fs::path(dir_) / "画像");
  }

  // One pass of the loop with these keys held; returns the frame it drew.
  Frame Pass(KeySet keys = {}) {
    // The address is of this call's own parameter, so it stays valid only until the next Pass
    // replaces it or TearDown clears it.
    sdl_test::SetScriptedKeys(&keys);
    // Present the previous frame, pump events, clear, then draw: the back buffer read below holds
    // exactly what this pass drew, before it is presented.
    EXPECT_EQ(PresentFrame(), 0);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(ClearScreen(), 0);
    PlayPass(*state_, look_);
    Frame f;
    EXPECT_TRUE(f.Read());
    return f;
  }

  std::string dir_;
  std::unique_ptr<GameState> state_;
  Look look_;
};

TEST_F(TitleScene, WithoutPicturesTheMenuTextIsDrawnOnBlackAndWorks) {
  testing::internal::CaptureStderr();
  Start();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("画像"), std::string::npos) << "the missing folder is reported";

  const Frame first = Pass();
  // With no pictures, nothing but the two texts may be drawn, so every pixel outside their boxes
  // must be black.
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (kStageText.Contains(x, y) || kModeText.Contains(x, y)) continue;
      ASSERT_EQ(first.At(x, y), 0u) << x << "," << y;
    }
  }
  EXPECT_GT(CountWhite(first, kStageText), 12);
  EXPECT_GT(CountWhite(first, kModeText), 40);

  // Right moves the stage from 01 to 02: only the stage number changes.
  Pass();
  const Frame second = Pass({Key::Right});
  EXPECT_EQ(state_->menu.menuStage, 2);
  // Every differing pixel must lie in the stage number's box, and more than five must differ, so
  // the change is real and confined.
  int changed = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (first.At(x, y) == second.At(x, y)) continue;
      ++changed;
      EXPECT_TRUE(kStageText.Contains(x, y)) << x << "," << y;
    }
  }
  EXPECT_GT(changed, 5);
}

TEST_F(TitleScene, TitlePictureCursorAndMenuTextAreOnScreen) {
  const fs::path pictures = fs::path(VELMORA_ASSETS_DIR) / "画像";
  if (!fs::exists(pictures / "Title.png") || !fs::exists(pictures / "カーソル.png"))
    GTEST_SKIP() << "no pictures in " << pictures;
  // The pictures are copied into the fresh folder so Start finds them where it looks.
  fs::copy(pictures, fs::path(dir_) / "画像", fs::copy_options::recursive);
  int titleW = 0, titleH = 0, cursorW = 0, cursorH = 0;
  const auto title = sdl_session::ReadPng((pictures / "Title.png").string(), &titleW, &titleH);
  const auto cursor = sdl_session::ReadPng((pictures / "カーソル.png").string(), &cursorW, &cursorH);
  // The title must fill the screen so that title[y * titleW + x] is the same pixel as f.At(x, y).
  ASSERT_EQ(titleW, kScreenWidth);
  ASSERT_EQ(titleH, kScreenHeight);
  ASSERT_FALSE(cursor.empty());
  Start();

  for (const int cursorY : {kCursorStageY, kCursorModeY}) {
    // The first pass holds no keys and leaves the cursor on the stage row; the second holds Down,
    // so its frame shows the cursor on the mode row.
    const Frame f = Pass(cursorY == kCursorStageY ? KeySet{} : KeySet{Key::Down});
    const Box cursorBox{kCursorX, cursorY, cursorW, cursorH};
    int titlePixels = 0;
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (cursorBox.Contains(x, y) || kStageText.Contains(x, y) || kModeText.Contains(x, y)) continue;
        const sdl_session::Rgba p = title[y * titleW + x];
        // Only fully opaque title pixels are compared, since other pixels are mixed with what lies
        // under them; the expected value is packed as 0xRRGGBB, like Frame::At.
        if (p.a != 255) continue;
        ++titlePixels;
        ASSERT_EQ(f.At(x, y), static_cast<std::uint32_t>(p.r << 16 | p.g << 8 | p.b)) << x << "," << y;
      }
    }
    // More than 153600 of the 307200 pixels must have been checked, so a mostly transparent title
    // cannot pass with little checked.
    EXPECT_GT(titlePixels, kScreenWidth * kScreenHeight / 2);
    int cursorPixels = 0;
    for (int y = 0; y < cursorH; ++y) {
      for (int x = 0; x < cursorW; ++x) {
        const sdl_session::Rgba p = cursor[y * cursorW + x];
        if (p.a != 255) continue;
        ++cursorPixels;
        // The cursor is expected unscaled: its pixel at (x, y) lands at (kCursorX + x, cursorY +
        // y).
        ASSERT_EQ(f.At(kCursorX + x, cursorY + y), static_cast<std::uint32_t>(p.r << 16 | p.g << 8 | p.b))
            << "cursor pixel " << x << "," << y;
      }
    }
    EXPECT_GT(cursorPixels, 0);
    EXPECT_GT(CountWhite(f, kStageText), 8);
    EXPECT_GT(CountWhite(f, kModeText), 30);
  }
}

}  // namespace
