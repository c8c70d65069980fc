// The player's settings on the real platform: rebound keys moving the player
// through real passes, Ctrl+Q quitting, and the window's state as the
// settings keep it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "app/settings.h"
#include "tests/platform/game_session.h"

namespace {

class KeySettings : public sdl_session::GameSession {
 protected:
  void TearDown() override {
    sdl_test::SetScriptedScancodes(nullptr);
    sdl_test::ResetKeyBindings();
    GameSession::TearDown();
  }
  // Physical keys held for this pass (the others up), then the pass.
  void PassHolding(std::initializer_list<SDL_Scancode> held) {
    std::uint8_t state[SDL_NUM_SCANCODES] = {};
    for (SDL_Scancode s : held) state[s] = 1;
    sdl_test::SetScriptedScancodes(state);
    Pass();
  }
  // From the title into stage 1, in the mode on the menu.
  GameState& OnStage1() {
    GameState& s = StartGame();
    PassHolding({});
    PassHolding({SDL_SCANCODE_RETURN});
    PassHolding({});
    PassHolding({});
    EXPECT_EQ(s.menu.stageNumber, 1);
    return s;
  }
  static void Apply(const char* text) {
    testing::internal::CaptureStderr();
    ApplyKeySettings(ParseSettings(text, "settings.conf", stderr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
};

TEST_F(KeySettings, KeyNamesAreSdlsNames) {
  EXPECT_EQ(KeyFromName("Left Shift"), SDL_SCANCODE_LSHIFT);
  EXPECT_EQ(KeyFromName("space"), SDL_SCANCODE_SPACE);
  EXPECT_EQ(KeyFromName("Return"), SDL_SCANCODE_RETURN);
  EXPECT_EQ(KeyFromName("Keypad 8"), SDL_SCANCODE_KP_8);
  EXPECT_EQ(KeyFromName("Hyperdrive"), -1);
  EXPECT_EQ(KeyFromName(""), -1);
}

TEST_F(KeySettings, ReboundKeysWalkAndJumpAndTheOldOnesDoNot) {
  Apply("right = L, Keypad 6\njump = J\n");
  GameState& s = OnStage1();
  const int x0 = s.player.playerX;
  // The old keys of the rebound actions do nothing.
  for (int i = 0; i < 5; ++i) PassHolding({SDL_SCANCODE_RIGHT, SDL_SCANCODE_D, SDL_SCANCODE_Z});
  EXPECT_EQ(s.player.playerX, x0);
  EXPECT_EQ(s.player.jumpPhase, 0);
  // L walks right as Right did, 5 pixels a pass; the second key as well.
  PassHolding({SDL_SCANCODE_L});
  PassHolding({SDL_SCANCODE_L});
  EXPECT_EQ(s.player.playerX, x0 + 10);
  EXPECT_EQ(HoldOf(s, Key::Right), 2);
  PassHolding({});
  PassHolding({SDL_SCANCODE_KP_6});
  EXPECT_EQ(HoldOf(s, Key::D), 1);
  // J jumps; Space went with the old jump keys.
  const int y0 = s.player.playerY;
  for (int i = 0; i < 5; ++i) PassHolding({SDL_SCANCODE_J});
  EXPECT_LT(s.player.playerY, y0);
  // Unchanged actions keep their keys: Left walks back.
  const int x1 = s.player.playerX;
  PassHolding({SDL_SCANCODE_LEFT});
  EXPECT_EQ(s.player.playerX, x1 - 5);
}

TEST_F(KeySettings, WithTheDefaultFileEveryKeyHoldsItsOwnCode) {
  Apply(UpdateSettingsText("", false, 640, 480).c_str());
  for (SDL_Scancode scancode : {SDL_SCANCODE_Z, SDL_SCANCODE_SPACE, SDL_SCANCODE_W, SDL_SCANCODE_UP,
                                SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_DELETE, SDL_SCANCODE_END}) {
    std::uint8_t state[SDL_NUM_SCANCODES] = {};
    state[scancode] = 1;
    sdl_test::SetScriptedScancodes(state);
    const std::optional<Key> own = sdl_test::DefaultKeyOf(scancode);
    ASSERT_TRUE(own.has_value()) << SDL_GetScancodeName(scancode);
    EXPECT_EQ(Held(), KeySet{*own}) << SDL_GetScancodeName(scancode);
  }
}

TEST_F(KeySettings, CtrlQQuitsAsClosingTheWindowDoes) {
  StartGame();
  Pass();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_Q;
  e.key.keysym.sym = SDLK_q;
  e.key.keysym.mod = KMOD_NONE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);  // Q alone: nothing
  EXPECT_EQ(PumpMessages(), 0);
  e.key.keysym.mod = KMOD_LCTRL;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  EXPECT_EQ(PumpMessages(), -1);
  EXPECT_EQ(PresentFrame(), -1);
}

TEST_F(KeySettings, TheWindowStateFollowsResizesAndFullScreen) {
  int windowed = 0, width = 0, height = 0;
  ASSERT_EQ(GetWindowState(&windowed, &width, &height), 0);
  EXPECT_EQ(windowed, 1);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  ASSERT_TRUE(sdl_test::ResizeWindow(800, 600));
  PumpMessages();
  ASSERT_EQ(GetWindowState(&windowed, &width, &height), 0);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  ASSERT_EQ(ChangeWindowMode(0), 0);
  PumpMessages();
  ASSERT_EQ(GetWindowState(&windowed, &width, &height), 0);
  EXPECT_EQ(windowed, 0);
  EXPECT_EQ(width, 800) << "the window's own size is kept in full screen";

  // A size asked for before the window opens is the size it opens at.
  PlatformEnd();
  ASSERT_EQ(SetWindowSize(720, 540), 0);
  Start();
  ASSERT_EQ(GetWindowState(&windowed, &width, &height), 0);
  EXPECT_EQ(windowed, 1);
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 540);
  EXPECT_EQ(SetWindowSize(10, 10), -1);
  PlatformEnd();
  SetWindowSize(640, 480);
  Start();
}

}  // namespace
