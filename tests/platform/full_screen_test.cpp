// Full screen through the real SDL platform, headless: F11 and Alt+Enter
// switch it both ways through the game's own passes and are never seen by
// the game's rules; the start-up choice; the picture centred on the screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_test_hooks.h"
#include "tests/platform/game_session.h"

namespace {


class FullScreen : public sdl_session::GameSession {
 protected:
  // A key event as X would deliver it. SDL's key state cannot be set from
  // outside, so the held keys come from HoldKeys alongside.
  static void PushKey(SDL_Scancode scancode, bool down, Uint16 modifiers = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    e.key.keysym.mod = modifiers;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Physical keys held from now on, read through the key bindings.
  static void HoldKeys(std::initializer_list<SDL_Scancode> held) {
    static std::uint8_t state[SDL_NUM_SCANCODES];
    std::fill(std::begin(state), std::end(state), 0);
    for (SDL_Scancode scancode : held) state[scancode] = 1;
    sdl_test::SetScriptedScancodes(state);
  }
  void TearDown() override {
    sdl_test::SetScriptedScancodes(nullptr);
    GameSession::TearDown();
  }
  static bool IsFullScreen() {
    int w = 0, h = 0;
    bool full = false;
    EXPECT_TRUE(sdl_test::WindowMode(&w, &h, &full));
    return full;
  }
  static bool PointerShown() { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }
};

TEST_F(FullScreen, F11SwitchesBothWaysAndNeverReachesTheGame) {
  GameState& s = StartGame();
  Pass();
  ASSERT_FALSE(IsFullScreen());
  ASSERT_TRUE(PointerShown());

  HoldKeys({SDL_SCANCODE_F11});
  PushKey(SDL_SCANCODE_F11, true);
  Pass();
  EXPECT_TRUE(IsFullScreen());
  EXPECT_FALSE(PointerShown()) << "no mouse pointer over the full-screen picture";
  EXPECT_TRUE(ReadKeys().empty()) << "F11 is no game key";
  EXPECT_EQ(s.menu.stageNumber, 0);

  // Key repeat and the release change nothing.
  PushKey(SDL_SCANCODE_F11, true, KMOD_NONE, true);
  Pass();
  EXPECT_TRUE(IsFullScreen());
  HoldKeys({});
  PushKey(SDL_SCANCODE_F11, false);
  Pass();
  EXPECT_TRUE(IsFullScreen());

  PushKey(SDL_SCANCODE_F11, true);
  Pass();
  EXPECT_FALSE(IsFullScreen());
  EXPECT_TRUE(PointerShown());
  EXPECT_EQ(s.menu.stageNumber, 0);
}

TEST_F(FullScreen, AltEnterSwitchesAndNeverStartsAStage) {
  GameState& s = StartGame();
  Pass();

  // Alt down first, then Enter: full screen, and the title stays.
  HoldKeys({SDL_SCANCODE_LALT});
  Pass();
  HoldKeys({SDL_SCANCODE_LALT, SDL_SCANCODE_RETURN});
  PushKey(SDL_SCANCODE_RETURN, true, KMOD_LALT);
  Pass();
  EXPECT_TRUE(IsFullScreen());
  EXPECT_EQ(HoldOf(s, Key::Enter), 0);

  // Alt let go before Enter: Enter still belongs to the switch.
  HoldKeys({SDL_SCANCODE_RETURN});
  Pass();
  Pass();
  EXPECT_EQ(HoldOf(s, Key::Enter), 0);
  HoldKeys({});
  PushKey(SDL_SCANCODE_RETURN, false);
  Pass();
  EXPECT_EQ(s.menu.stageNumber, 0);

  // The right Alt switches back.
  HoldKeys({SDL_SCANCODE_RALT, SDL_SCANCODE_RETURN});
  PushKey(SDL_SCANCODE_RETURN, true, KMOD_RALT);
  Pass();
  EXPECT_FALSE(IsFullScreen());
  HoldKeys({});
  PushKey(SDL_SCANCODE_RETURN, false);
  Pass();
  EXPECT_EQ(s.menu.stageNumber, 0);

  // Enter alone starts the stage and leaves the window as it is.
  HoldKeys({SDL_SCANCODE_RETURN});
  PushKey(SDL_SCANCODE_RETURN, true);
  Pass();
  EXPECT_FALSE(IsFullScreen());
  EXPECT_EQ(s.menu.stageNumber, 1);
}

TEST_F(FullScreen, StartsInFullScreenWhenAskedAndSwitchesLater) {
  PlatformEnd();
  Start(0);
  EXPECT_TRUE(IsFullScreen());
  EXPECT_FALSE(PointerShown());

  // The picture is centred on the screen at the largest whole scale.
  SDL_DisplayMode desktop{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  sdl_session::Rgba red{255, 0, 0, 255};
  ASSERT_TRUE(sdl_session::WritePng(dir_ + "/dot.png", 1, 1, {red}));
  const int dot = LoadImage((dir_ + "/dot.png").c_str());
  DrawImage(0, 0, dot);
  DrawImage(kScreenWidth - 1, kScreenHeight - 1, dot);
  ASSERT_EQ(PresentFrame(), 0);
  std::vector<std::uint32_t> screen(desktop.w * desktop.h);
  int w = 0, h = 0;
  ASSERT_TRUE(sdl_test::ReadWindow(screen.data(), static_cast<int>(screen.size()), &w, &h));
  ASSERT_EQ(w, desktop.w);
  ASSERT_EQ(h, desktop.h);
  const int scale = std::min(w / kScreenWidth, h / kScreenHeight);
  ASSERT_GE(scale, 1);
  const int left = (w - kScreenWidth * scale) / 2;
  const int top = (h - kScreenHeight * scale) / 2;
  auto at = [&](int x, int y) { return screen[y * w + x] & 0xFFFFFF; };
  EXPECT_EQ(at(left, top), 0xFF0000u);
  EXPECT_EQ(at(left + scale - 1, top + scale - 1), 0xFF0000u);
  EXPECT_EQ(at(left + scale, top), 0u);
  EXPECT_EQ(at(left + kScreenWidth * scale - 1, top + kScreenHeight * scale - 1), 0xFF0000u);
  if (left > 0) {
    EXPECT_EQ(at(left - 1, top), 0u);
  }
  if (top > 0) {
    EXPECT_EQ(at(left, top - 1), 0u);
  }

  EXPECT_EQ(ChangeWindowMode(1), 0);
  EXPECT_FALSE(IsFullScreen());
  EXPECT_TRUE(PointerShown());
  EXPECT_EQ(ChangeWindowMode(0), 0);
  EXPECT_TRUE(IsFullScreen());
  EXPECT_FALSE(PointerShown());
  StartGame();
  PushKey(SDL_SCANCODE_F11, true);
  Pass();
  EXPECT_FALSE(IsFullScreen());
}

}  // namespace
