// Every frame of a fixed set of scripted scenes, drawn through the real SDL
// platform headless, hashed and compared with the hashes in
// frame_hashes.txt. The drawing code may get faster; the pixels may not change.
//
// To record the hashes again (only when a picture is meant to change):
//   VELMORA_WRITE_FRAME_HASHES=$PWD/tests/platform/frame_hashes.txt
//   build/tests/platform/velmora_platform_tests --gtest_filter='FrameHashes.*'
// and for OpenGL, in a display of its own (tests/platform/in_xvfb.sh):
//   VELMORA_TEST_OPENGL=1
//   VELMORA_WRITE_FRAME_HASHES=$PWD/tests/platform/frame_hashes_opengl.txt
//   build/tests/platform/velmora_platform_tests --gtest_filter='FrameHashes.*OpenGl'
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/play_pass.h"
#include "app/startup.h"
#include "core/game_state.h"
#include "tests/platform/sdl_session.h"
#include "tools/replay/replay_file.h"
#include "replay/replay_run.h"

namespace {

namespace fs = std::filesystem;

struct Step {
  KeySet keys;
  int passes;
};

// FNV-1a over the colour channels of every pixel (alpha is not shown).
std::uint64_t FrameHash() {
  static std::vector<std::uint32_t> pixels(kScreenWidth * kScreenHeight);
  if (!sdl_test::ReadBackBuffer(pixels.data())) return 0;
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint32_t p : pixels) {
    h ^= p & 0xFFFFFF;
    h *= 0x100000001b3ULL;
  }
  return h;
}

// A game from start-up with the pictures and no best times.
class Scene {
 public:
  explicit Scene(std::vector<std::uint64_t>& hashes) : hashes_(hashes) {
    ChangeWindowMode(1);
    ok_ = PlatformInit() == 0;
    if (!ok_) return;
    sdl_test::SetPacing(false);
    state_ = std::make_unique<GameState>();
    StartUp(*state_, look_, fs::path(VELMORA_ASSETS_DIR) / "画像");
  }
  ~Scene() {
    sdl_test::SetScriptedKeys(nullptr);
    PlatformEnd();
  }
  bool ok() const { return ok_; }
  GameState& state() { return *state_; }

  void Pass(KeySet keys) {
    sdl_test::SetScriptedKeys(&keys);
    PresentFrame();
    PumpMessages();
    ClearScreen();
    PlayPass(*state_, look_);
    if (compareWindow_) {
      CompareWindow();
    } else {
      hashes_.push_back(FrameHash());
    }
  }
  // Instead of hashing: every frame drawn straight into the window must equal
  // the one drawn into the back buffer.
  void CompareWindowEachPass() { compareWindow_ = true; }
  int windowMismatches() const { return windowMismatches_; }
  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      for (int i = 0; i < step.passes; ++i) Pass(step.keys);
    }
  }
  bool Replay(const char* file, vrp::Mode mode) {
    vrp::Replay replay;
    std::string error;
    if (!vrp::LoadReplayFile(std::string(VELMORA_REPLAY_DIR) + "/" + file, replay, error)) return false;
    replay.mode = mode;
    vrp::ForEachPass(replay, [&](KeySet keys) {
      Pass(keys);
      return true;
    });
    return true;
  }

 private:
  void CompareWindow() {
    static std::vector<std::uint32_t> window(kScreenWidth * kScreenHeight);
    static std::vector<std::uint32_t> back(kScreenWidth * kScreenHeight);
    ASSERT_TRUE(sdl_test::ReadFrameDrawnIntoWindow(window.data()));
    ASSERT_TRUE(sdl_test::ReadBackBuffer(back.data()));
    for (std::size_t i = 0; i < back.size(); ++i) {
      if (((window[i] ^ back[i]) & 0xFFFFFF) != 0) {
        ++windowMismatches_;
        return;
      }
    }
  }

  std::vector<std::uint64_t>& hashes_;
  bool compareWindow_ = false;
  int windowMismatches_ = 0;
  bool ok_ = false;
  std::unique_ptr<GameState> state_;
  Look look_;
};

struct SceneCase {
  const char* name;
  std::function<void(Scene&)> play;
};

const std::vector<SceneCase>& Scenes() {
  static const std::vector<SceneCase> scenes = {
      // The menu: stage numbers below and above 10, wrapping both ways, both modes.
      {"title", [](Scene& s) {
         std::vector<Step> steps{{{}, 3}};
         for (int i = 0; i < 11; ++i) steps.insert(steps.end(), {{{Key::Right}, 1}, {{}, 1}});
         for (int i = 0; i < 14; ++i) steps.insert(steps.end(), {{{Key::Left}, 1}, {{}, 1}});
         steps.insert(steps.end(), {{{Key::Down}, 1}, {{}, 2}, {{Key::Right}, 1}, {{}, 2}, {{Key::Left}, 1},
                                    {{}, 2}, {{Key::D}, 1}, {{}, 2}, {{Key::Up}, 1}, {{}, 3}});
         s.Run(steps);
       }},
      // Practice: a checkpoint and its banner, a clear, the next stage, the
      // debug lines, giving up, a retry and back to the title.
      {"practice", [](Scene& s) {
         ASSERT_TRUE(s.Replay("stage01.vrp", vrp::Mode::Practice));
         s.Run({{{}, 5}, {{Key::R}, 1}, {{}, 3}, {{Key::F}, 1}, {{Key::Right}, 40}, {{Key::Z}, 1},
                {{Key::Right}, 20}, {{Key::Esc}, 1}, {{}, 10}, {{Key::R}, 1}, {{Key::Left}, 30},
                {{Key::F}, 1}, {{}, 2}, {{Key::F2}, 1}, {{}, 3}});
       }},
      // Speed-run in a stage of the second background: the clock running,
      // turned spikes, the clear, then the debug lines over the stopped clock.
      {"speedrun20", [](Scene& s) {
         ASSERT_TRUE(s.Replay("stage20.vrp", vrp::Mode::SpeedRun));
         s.Run({{{}, 10}, {{Key::F}, 1}, {{}, 10}});
       }},
      // A clear, the next stage, death on spikes in speed-run mode, the
      // game-over picture, a retry.
      {"death", [](Scene& s) {
         ASSERT_TRUE(s.Replay("stage11.vrp", vrp::Mode::SpeedRun));
         s.Run({{{Key::R}, 1}, {{}, 2}, {{Key::Right}, 200}, {{}, 20}, {{Key::R}, 1}, {{}, 5}});
       }},
  };
  return scenes;
}

// name -> hashes, from "name pass hash" lines.
std::vector<std::pair<std::string, std::vector<std::uint64_t>>> ReadReference(const std::string& path) {
  std::vector<std::pair<std::string, std::vector<std::uint64_t>>> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    long pass = 0;
    std::string hex;
    fields >> name >> pass >> hex;
    if (out.empty() || out.back().first != name) out.push_back({name, {}});
    out.back().second.push_back(std::strtoull(hex.c_str(), nullptr, 16));
  }
  return out;
}

// Plays every scene and compares its frames with the hashes recorded in
// `reference` (or records them there when VELMORA_WRITE_FRAME_HASHES names it).
void CheckScenes(const std::string& reference) {
  std::vector<std::pair<std::string, std::vector<std::uint64_t>>> made;
  for (const SceneCase& c : Scenes()) {
    made.push_back({c.name, {}});
    Scene scene(made.back().second);
    ASSERT_TRUE(scene.ok());
    c.play(scene);
  }

  if (const char* out = std::getenv("VELMORA_WRITE_FRAME_HASHES")) {
    std::FILE* f = std::fopen(out, "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "# scene pass hash: see frame_hash_test.cpp for how they are made\n");
    for (const auto& [name, hashes] : made)
      for (std::size_t i = 0; i < hashes.size(); ++i)
        std::fprintf(f, "%s %zu %016" PRIx64 "\n", name.c_str(), i + 1, hashes[i]);
    ASSERT_EQ(std::fclose(f), 0);
    GTEST_SKIP() << "recorded " << out;
  }

  const auto expected = ReadReference(reference);
  ASSERT_EQ(expected.size(), made.size()) << "scenes in " << reference;
  for (std::size_t s = 0; s < made.size(); ++s) {
    const auto& [name, hashes] = made[s];
    ASSERT_EQ(expected[s].first, name);
    ASSERT_EQ(expected[s].second.size(), hashes.size()) << name;
    int differing = 0;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      if (hashes[i] == expected[s].second[i]) continue;
      if (++differing <= 5) ADD_FAILURE() << name << ": pass " << i + 1 << " draws other pixels";
    }
    EXPECT_EQ(differing, 0) << name << ": frames that differ";
  }
}

TEST(FrameHashes, EveryScriptedFrameMatchesTheRecordedPixels) {
  sdl_session::UseOffscreenSoftware();
  CheckScenes(VELMORA_FRAME_HASHES);
}

// OpenGL draws with its own arithmetic, so its frames have hashes of their
// own. It needs a display: CTest's frame_hashes_opengl runs this under Xvfb,
// where OpenGL is Mesa's llvmpipe (the hashes are that driver's).
TEST(FrameHashes, EveryScriptedFrameMatchesTheRecordedPixelsWithOpenGl) {
  if (std::getenv("VELMORA_TEST_OPENGL") == nullptr || std::getenv("DISPLAY") == nullptr)
    GTEST_SKIP() << "run by frame_hashes_opengl, under Xvfb";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("SDL_RENDER_DRIVER", "opengl", 1);
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  CheckScenes(VELMORA_OPENGL_FRAME_HASHES);
  sdl_session::UseOffscreenSoftware();
}

// Renderers other than the software one draw a frame of the game's size
// straight into the window: the same pixels as through the back buffer.
TEST(FrameHashes, FramesDrawnIntoTheWindowEqualThoseOfTheBackBuffer) {
  int renderers = 0;
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) != 0 || std::string(info.name) == "software") continue;
    sdl_session::UseOffscreenSoftware();
    setenv("SDL_RENDER_DRIVER", info.name, 1);
    std::vector<std::uint64_t> unused;
    Scene scene(unused);
    // No display can draw with it here (no OpenGL without a display server).
    if (!scene.ok()) continue;
    ++renderers;
    scene.CompareWindowEachPass();
    scene.Run({{{}, 3}, {{Key::Enter}, 1}, {{}, 5}, {{Key::F}, 1}, {{Key::Right}, 30}, {{Key::Esc}, 1}, {{}, 3}});
    EXPECT_EQ(scene.windowMismatches(), 0) << info.name << ": stage 1";
    scene.Run({{{Key::F2}, 1}, {{}, 2}});
    // Left from stage 01 wraps to 20: the darkened background, speed-run mode.
    scene.Run({{{Key::Left}, 1}, {{}, 1}, {{Key::Down}, 1}, {{Key::Right}, 1}, {{Key::Up}, 1}, {{Key::Enter}, 1},
               {{Key::Right}, 40}});
    EXPECT_EQ(scene.state().menu.stageNumber, 20);
    EXPECT_EQ(scene.windowMismatches(), 0) << info.name << ": stage 20";
  }
  sdl_session::UseOffscreenSoftware();
  if (renderers == 0) GTEST_SKIP() << "no renderer but the software one works here";
}

}  // namespace
