// Taps through real passes of the SDL platform: a key or pad button pressed
// and let go between two passes counts as held in the next pass, once; a key
// held is counted as always; and a run played with taps is recorded as the
// keys each pass saw, so its replay checks.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "replay/recorder.h"
#include "tests/play_pass.h"
#include "replay/replay_format.h"
#include "replay/replay_run.h"
#include "tests/platform/game_session.h"

namespace {

void PushKey(SDL_Scancode scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
  SDL_PushEvent(&e);
}

// A virtual pad SDL takes for a game controller.
class Pad {
 public:
  Pad() {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.vendor_id = 0x1209;
    d.product_id = 2;
    d.name = "Velmora tap pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index >= 0) joystick_ = SDL_JoystickOpen(index);
  }
  ~Pad() {
    if (joystick_ == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }
  Pad(const Pad&) = delete;
  Pad& operator=(const Pad&) = delete;
  bool Plugged() const { return joystick_ != nullptr; }
  void Button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
  void Axis(SDL_GameControllerAxis a, int value) { SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(value)); }

 private:
  SDL_Joystick* joystick_ = nullptr;
};

class Taps : public sdl_session::GameSession {
 protected:
  void TearDown() override {
    sdl_test::SetScriptedScancodes(nullptr);
    GameSession::TearDown();
  }
  // The real keyboard's state stays empty: what a pass sees of a key comes
  // from its events alone, as with a tap that is over before the pass.
  void SetUp() override {
    GameSession::SetUp();
    sdl_test::SetScriptedScancodes(noKeys_);
  }
  // SDL takes in events between passes, as the loop does while it waits.
  static void BetweenPasses() { ASSERT_EQ(PumpMessages(), 0); }

  std::uint8_t noKeys_[SDL_NUM_SCANCODES] = {};
};

// One way of tapping a key: press, SDL sees it, release, SDL sees that too,
// all between two passes.
struct TapCase {
  const char* what;
  Key key;
  std::function<void(Pad&, bool)> set;
};

TEST_F(Taps, ATapBetweenTwoPassesIsSeenOnceAndAHoldCountsAsBefore) {
  Pad pad;
  ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
  const TapCase cases[] = {
      {"keyboard Z", Key::Z, [](Pad&, bool down) { PushKey(SDL_SCANCODE_Z, down); }},
      {"keyboard Return", Key::Enter, [](Pad&, bool down) { PushKey(SDL_SCANCODE_RETURN, down); }},
      {"pad A", Key::Z, [](Pad& p, bool down) { p.Button(SDL_CONTROLLER_BUTTON_A, down); }},
      {"pad D-pad right", Key::Right, [](Pad& p, bool down) { p.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, down); }},
      {"pad stick left", Key::Left,
       [](Pad& p, bool down) { p.Axis(SDL_CONTROLLER_AXIS_LEFTX, down ? -20000 : 0); }},
  };
  GameState& s = StartGame();
  Pass();
  for (const TapCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.set(pad, true);
    BetweenPasses();
    c.set(pad, false);
    BetweenPasses();
    std::vector<int> holds;
    for (int i = 0; i < 3; ++i) {
      PlayPassWithKeys(s, ReadKeys(), nullptr);
      holds.push_back(s.keys.keyHold[IndexOf(c.key)]);
    }
    EXPECT_EQ(holds, (std::vector<int>{1, 0, 0}));
  }
  // Held through three passes (its press seen by the event and the state),
  // then let go: counted 1, 2, 3, then up, as always.
  std::uint8_t held[SDL_NUM_SCANCODES] = {};
  held[SDL_SCANCODE_Z] = 1;
  PushKey(SDL_SCANCODE_Z, true);
  sdl_test::SetScriptedScancodes(held);
  std::vector<int> holds;
  for (int i = 0; i < 4; ++i) {
    if (i == 3) {
      PushKey(SDL_SCANCODE_Z, false);
      sdl_test::SetScriptedScancodes(noKeys_);
    }
    BetweenPasses();
    PlayPassWithKeys(s, ReadKeys(), nullptr);
    holds.push_back(s.keys.keyHold[IndexOf(Key::Z)]);
  }
  EXPECT_EQ(holds, (std::vector<int>{1, 2, 3, 0}));
}

TEST_F(Taps, AltEnterTappedStaysTheWindowsKey) {
  GameState& s = StartGame();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_RETURN;
  e.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&e);
  PushKey(SDL_SCANCODE_RETURN, false);
  BetweenPasses();
  PlayPassWithKeys(s, ReadKeys(), nullptr);
  EXPECT_EQ(s.keys.keyHold[IndexOf(Key::Enter)], 0);
  EXPECT_EQ(s.menu.stageNumber, 0);
}

// A run played with taps alone (Return on the title, then taps of Right and
// Z, and Esc to end it) is recorded pass for pass, and its replay reproduces it.
TEST_F(Taps, ARunPlayedWithTapsIsRecordedAndItsReplayChecks) {
  GameState& s = StartGame();
  vrp::RunRecorder recorder;
  const auto pass = [&](std::initializer_list<SDL_Scancode> taps) {
    for (SDL_Scancode t : taps) PushKey(t, true);
    for (SDL_Scancode t : taps) PushKey(t, false);
    BetweenPasses();
    PlayRecordedPass(s, recorder, nullptr);
  };
  pass({});
  pass({SDL_SCANCODE_RETURN});
  ASSERT_EQ(s.menu.stageNumber, 1);
  const int x0 = s.player.playerX;
  for (int i = 0; i < 30; ++i) pass(i % 3 == 0 ? std::initializer_list<SDL_Scancode>{SDL_SCANCODE_RIGHT}
                                                : std::initializer_list<SDL_Scancode>{});
  EXPECT_GT(s.player.playerX, x0) << "tapped Right walked";
  pass({SDL_SCANCODE_Z});
  for (int i = 0; i < 20; ++i) pass({});
  pass({SDL_SCANCODE_ESCAPE});
  ASSERT_TRUE(recorder.HasFinished());
  const std::string text(recorder.FinishedText());
  ASSERT_FALSE(text.empty());
  const vrp::ParseResult parsed = vrp::ParseReplay(text);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.replay.outcome, vrp::Outcome::Dead);
  auto fresh = std::make_unique<GameState>();
  const vrp::RunSummary run = vrp::RunReplay(parsed.replay, *fresh);
  EXPECT_EQ(vrp::Verdict(parsed.replay, run), "OK") << text;
}

}  // namespace
