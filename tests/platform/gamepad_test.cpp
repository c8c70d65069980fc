// Gamepads through the real SDL platform, headless: SDL's virtual joysticks
// are plugged in, pressed, moved and unplugged, and the game reads the keys
// they stand for, alone, together and with the keyboard.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/key_table.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_test_hooks.h"
#include "platform/web/web_pads.h"
#include "tests/platform/game_session.h"

namespace {

namespace fs = std::filesystem;

// A virtual pad. As a game controller, SDL maps its buttons and axes in the
// order of SDL_GameControllerButton and SDL_GameControllerAxis.
class VirtualPad {
 public:
  explicit VirtualPad(SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER, Uint16 product = 1) {
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = static_cast<Uint16>(type);
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.vendor_id = 0x1209;
    d.product_id = product;
    d.name = "Velmora test pad";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index >= 0) joystick_ = SDL_JoystickOpen(index);
    id_ = joystick_ != nullptr ? SDL_JoystickInstanceID(joystick_) : -1;
  }
  ~VirtualPad() { Unplug(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool Plugged() const { return joystick_ != nullptr; }
  std::string Guid() const {
    char text[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(joystick_), text, sizeof text);
    return text;
  }
  void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0); }
  void Axis(int axis, int value) { SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(value)); }
  void Unplug() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID id_ = -1;
};

class Gamepad : public sdl_session::GameSession {
 protected:
  void TearDown() override {
    GameSession::TearDown();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
  }
};

using Keys = KeySet;

TEST_F(Gamepad, ButtonsAndLeftStickHoldTheKeysTheyStandFor) {
  VirtualPad pad;
  ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
  EXPECT_EQ(Held(), Keys{});
  EXPECT_EQ(sdl_test::OpenGamepads(), 1);

  struct ButtonCase {
    SDL_GameControllerButton button;
    Keys keys;
  };
  const ButtonCase buttons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {Key::Up}},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {Key::Down}},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, {Key::Left}},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {Key::Right}},
      {SDL_CONTROLLER_BUTTON_A, {Key::Z}},
      {SDL_CONTROLLER_BUTTON_X, {Key::LCtrl}},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {Key::LShift}},
      {SDL_CONTROLLER_BUTTON_Y, {Key::R}},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {Key::Esc}},
      {SDL_CONTROLLER_BUTTON_START, {Key::Enter}},
      {SDL_CONTROLLER_BUTTON_BACK, {Key::F2}},
      {SDL_CONTROLLER_BUTTON_B, {}},
      {SDL_CONTROLLER_BUTTON_GUIDE, {}},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, {}},
  };
  for (const ButtonCase& c : buttons) {
    pad.Button(c.button, true);
    EXPECT_EQ(Held(), c.keys) << SDL_GameControllerGetStringForButton(c.button);
    pad.Button(c.button, false);
    EXPECT_EQ(Held(), Keys{}) << SDL_GameControllerGetStringForButton(c.button) << " released";
  }

  // The left stick counts past about 30% of its way; the right stick and the
  // triggers stand for nothing.
  struct AxisCase {
    SDL_GameControllerAxis axis;
    int value;
    Keys keys;
  };
  const AxisCase axes[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, {Key::Left}}, {SDL_CONTROLLER_AXIS_LEFTX, 32767, {Key::Right}},
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, {Key::Up}},   {SDL_CONTROLLER_AXIS_LEFTY, 32767, {Key::Down}},
      {SDL_CONTROLLER_AXIS_LEFTX, 11500, {Key::Right}}, {SDL_CONTROLLER_AXIS_LEFTY, -11500, {Key::Up}},
      {SDL_CONTROLLER_AXIS_LEFTX, 8200, {}},            {SDL_CONTROLLER_AXIS_LEFTX, -8200, {}},
      {SDL_CONTROLLER_AXIS_LEFTY, 8200, {}},            {SDL_CONTROLLER_AXIS_RIGHTX, 32767, {}},
      {SDL_CONTROLLER_AXIS_RIGHTY, -32768, {}},         {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, {}},
  };
  for (const AxisCase& c : axes) {
    pad.Axis(c.axis, c.value);
    EXPECT_EQ(Held(), c.keys) << SDL_GameControllerGetStringForAxis(c.axis) << " " << c.value;
    pad.Axis(c.axis, 0);
    EXPECT_EQ(Held(), Keys{}) << SDL_GameControllerGetStringForAxis(c.axis) << " back to the middle";
  }

  // A diagonal holds both directions, with buttons at the same time.
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -20000);
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -20000);
  pad.Button(SDL_CONTROLLER_BUTTON_A, true);
  pad.Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  EXPECT_EQ(Held(), (Keys{Key::LShift, Key::Z, Key::Up, Key::Left}));
}

// The page's pads hold the keys the desktop's pads hold: every button of the
// browser's standard layout and the stick around the dead zone, checked
// against SDL's pad through the desktop platform.
TEST_F(Gamepad, PagePadsHoldWhatDesktopPadsHold) {
  VirtualPad pad;
  ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
  const auto page = [](const web_platform::PadState& state) {
    Keys held;
    web_platform::MergePadKeys(state, held);
    return held;
  };
  using web_platform::PadState;
  const auto Bit = [](PadButton b) { return 1U << static_cast<int>(b); };
  const std::pair<SDL_GameControllerButton, PadButton> buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, PadButton::A},
      {SDL_CONTROLLER_BUTTON_B, PadButton::B},
      {SDL_CONTROLLER_BUTTON_X, PadButton::X},
      {SDL_CONTROLLER_BUTTON_Y, PadButton::Y},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadButton::LeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadButton::RightShoulder},
      {SDL_CONTROLLER_BUTTON_BACK, PadButton::Back},
      {SDL_CONTROLLER_BUTTON_START, PadButton::Start},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, PadButton::LeftStick},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PadButton::RightStick},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::Up},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::Down},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::Left},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::Right},
      {SDL_CONTROLLER_BUTTON_GUIDE, PadButton::Home},
  };
  for (const auto& [sdlButton, pageButton] : buttons) {
    pad.Button(sdlButton, true);
    EXPECT_EQ(page(PadState{Bit(pageButton), 0.0, 0.0}), Held()) << SDL_GameControllerGetStringForButton(sdlButton);
    pad.Button(sdlButton, false);
  }
  // The triggers are buttons in the page and axes on the desktop: neither holds anything.
  EXPECT_EQ(page(PadState{Bit(PadButton::LeftTrigger) | Bit(PadButton::RightTrigger), 0.0, 0.0}), Keys{});

  // Both sides of the dead zone, on both axes and both ways.
  for (const int value : {-32768, -9831, -9830, 0, 9830, 9831, 32767}) {
    for (const SDL_GameControllerAxis axis : {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY}) {
      pad.Axis(axis, value);
      const double browser = value / 32767.0;
      const PadState state = axis == SDL_CONTROLLER_AXIS_LEFTX ? PadState{0, browser, 0.0} : PadState{0, 0.0, browser};
      EXPECT_EQ(page(state), Held()) << SDL_GameControllerGetStringForAxis(axis) << " " << value;
      pad.Axis(axis, 0);
    }
  }
  // A report no pad makes (past the end, or not a number) holds nothing wrong.
  EXPECT_EQ(page(PadState{0, 7.0, -7.0}), (Keys{Key::Up, Key::Right}));
  EXPECT_EQ(page(PadState{0, std::nan(""), -std::numeric_limits<double>::infinity()}), Keys{});
}

TEST_F(Gamepad, UnpluggingReleasesItsKeysAndPadsComeAndGo) {
  {
    VirtualPad pad;
    ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_EQ(Held(), (Keys{Key::Z, Key::Right}));
    pad.Unplug();
    EXPECT_EQ(Held(), Keys{}) << "an unplugged pad holds nothing";
    EXPECT_EQ(sdl_test::OpenGamepads(), 0);
  }
  VirtualPad again;
  ASSERT_TRUE(again.Plugged());
  again.Button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(Held(), Keys{Key::Enter}) << "a pad plugged in later plays";
  EXPECT_EQ(sdl_test::OpenGamepads(), 1);
}

TEST_F(Gamepad, KeyHeldWhileAnySourceHoldsIt) {
  VirtualPad first(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 1);
  VirtualPad second(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2);
  ASSERT_TRUE(first.Plugged() && second.Plugged()) << SDL_GetError();
  Held();
  ASSERT_EQ(sdl_test::OpenGamepads(), 2);

  KeySet keyboard;
  struct Step {
    bool keyboardZ, firstA, secondA;
    bool zHeld;
  };
  const Step steps[] = {
      {true, false, false, true},  {true, true, false, true},  {false, true, false, true},
      {false, true, true, true},   {false, false, true, true}, {true, false, true, true},
      {false, false, false, false},
  };
  for (const Step& s : steps) {
    keyboard = s.keyboardZ ? KeySet{Key::Z} : KeySet{};
    sdl_test::SetScriptedKeys(&keyboard);
    first.Button(SDL_CONTROLLER_BUTTON_A, s.firstA);
    second.Button(SDL_CONTROLLER_BUTTON_A, s.secondA);
    EXPECT_EQ(Held(), s.zHeld ? Keys{Key::Z} : Keys{})
        << "keyboard " << s.keyboardZ << ", first pad " << s.firstA << ", second pad " << s.secondA;
  }

  // Different keys from different sources add up.
  keyboard = {Key::LShift};
  sdl_test::SetScriptedKeys(&keyboard);
  first.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  second.Axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  EXPECT_EQ(Held(), (Keys{Key::LShift, Key::Right, Key::Down}));
}

TEST_F(Gamepad, TitleMenuAndStageStartFromAPadThroughRealPasses) {
  VirtualPad pad;
  ASSERT_TRUE(pad.Plugged()) << SDL_GetError();
  GameState& s = StartGame();
  auto tap = [&](int button) {
    pad.Button(button, true);
    Pass();
    pad.Button(button, false);
    Pass();
  };
  Pass();
  tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(s.menu.menuRow, 1);
  tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
  EXPECT_EQ(s.menu.menuRow, 0);

  // Held stick: one step per push, as with a held key.
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  for (int i = 0; i < 5; ++i) Pass();
  pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  Pass();
  EXPECT_EQ(s.menu.menuStage, 2);
  EXPECT_EQ(s.menu.stageNumber, 0);

  tap(SDL_CONTROLLER_BUTTON_START);
  EXPECT_EQ(s.menu.stageNumber, 2) << "Start starts the stage shown";
  tap(SDL_CONTROLLER_BUTTON_BACK);
  EXPECT_EQ(s.menu.stageNumber, 0) << "Back returns to the title";
}

TEST_F(Gamepad, MappingsFromTheDataFolderAndTheEnvironmentAreHonoured) {
  // A joystick SDL has no mapping for is no pad until one describes it.
  std::string guid;
  {
    VirtualPad plain(SDL_JOYSTICK_TYPE_UNKNOWN, 0x77);
    ASSERT_TRUE(plain.Plugged()) << SDL_GetError();
    guid = plain.Guid();
    plain.Button(0, true);
    EXPECT_EQ(Held(), Keys{});
    EXPECT_EQ(sdl_test::OpenGamepads(), 0);

    // Beside the pictures: read at start-up, for a pad already plugged in.
    std::ofstream(dir_ + "/gamecontrollerdb.txt")
        << "# a comment line\n"
        << guid << ",Plain pad,a:b3,start:b0,leftx:a0,platform:Linux,\n"
        << "not a mapping at all\n";
    StartGame();
    EXPECT_EQ(sdl_test::OpenGamepads(), 1);
    EXPECT_EQ(Held(), Keys{Key::Enter});
    plain.Button(0, false);
    plain.Button(3, true);
    plain.Axis(0, -32768);
    EXPECT_EQ(Held(), (Keys{Key::Z, Key::Left}));
  }

  // From SDL_GAMECONTROLLERCONFIG, for a pad plugged in later.
  PlatformEnd();
  setenv("SDL_GAMECONTROLLERCONFIG", (guid + ",Plain pad,y:b1,platform:Linux,").c_str(), 1);
  Start();
  VirtualPad later(SDL_JOYSTICK_TYPE_UNKNOWN, 0x77);
  ASSERT_TRUE(later.Plugged());
  later.Button(1, true);
  EXPECT_EQ(Held(), Keys{Key::R});
}

// The file is read once, up to its cap, in time that grows with its lines;
// each pad gets its own lines when it comes, also long after start-up.
TEST_F(Gamepad, MappingFileIsReadUpToItsCapAndEachPadGetsItsLinesWhenItComes) {
  std::string early;
  std::string late;
  {
    VirtualPad a(SDL_JOYSTICK_TYPE_UNKNOWN, 0x78);
    VirtualPad b(SDL_JOYSTICK_TYPE_UNKNOWN, 0x79);
    ASSERT_TRUE(a.Plugged() && b.Plugged()) << SDL_GetError();
    early = a.Guid();
    late = b.Guid();
  }
  {
    std::ofstream out(dir_ + "/gamecontrollerdb.txt", std::ios::binary);
    out << early << ",Early pad,a:b2,platform:Linux,\r\n";
    out << early.substr(0, 30) << "ff,Other platform,a:b1,platform:Windows,\n";
    // Filler: other pads' lines up to past the cap, then the late pad's line.
    for (int i = 0; out.tellp() < (1 << 20) + 100; ++i) {
      char guid[33];
      std::snprintf(guid, sizeof guid, "%032x", 0x10000 + i);
      out << guid << ",Filler pad " << i << ",a:b0,b:b1,x:b2,y:b3,platform:Linux,\n";
    }
    out << late << ",Late pad,a:b2,platform:Linux,\n";
  }
  testing::internal::CaptureStderr();
  EXPECT_GT(AddGamepadMappings((dir_ + "/gamecontrollerdb.txt").c_str()), 10000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "velmora: gamepad mappings " + dir_ + "/gamecontrollerdb.txt: only the first 1024 kB are read\n");

  VirtualPad plugged(SDL_JOYSTICK_TYPE_UNKNOWN, 0x78);
  ASSERT_TRUE(plugged.Plugged());
  plugged.Button(2, true);
  EXPECT_EQ(Held(), Keys{Key::Z}) << "a pad plugged in after start-up gets its line";
  EXPECT_EQ(sdl_test::OpenGamepads(), 1);

  VirtualPad past(SDL_JOYSTICK_TYPE_UNKNOWN, 0x79);
  ASSERT_TRUE(past.Plugged());
  past.Button(2, true);
  EXPECT_EQ(Held(), Keys{Key::Z});
  EXPECT_EQ(sdl_test::OpenGamepads(), 1) << "the line past the cap is not read";
}

TEST_F(Gamepad, MappingFileThatCannotBeReadIsReportedAndMissingOneIsNot) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(AddGamepadMappings((dir_ + "/no-such-file.txt").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A folder or a pipe in its place: reported, and neither read nor waited on.
  fs::create_directory(dir_ + "/folder.txt");
  ASSERT_EQ(mkfifo((dir_ + "/pipe.txt").c_str(), 0600), 0);
  for (const char* name : {"folder.txt", "pipe.txt"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddGamepadMappings((dir_ + "/" + name).c_str()), -1) << name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("velmora: cannot read gamepad mappings"), std::string::npos) << err;
    EXPECT_NE(err.find(name), std::string::npos) << err;
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
  }

  // The reason is the system's, not the reader's (root reads any file).
  if (geteuid() != 0) {
    std::ofstream(dir_ + "/locked.txt") << "";
    ASSERT_EQ(chmod((dir_ + "/locked.txt").c_str(), 0), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(AddGamepadMappings((dir_ + "/locked.txt").c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velmora: cannot read gamepad mappings " + dir_ + "/locked.txt: Permission denied\n");
  }
}

}  // namespace
