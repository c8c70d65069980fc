// Reference frames for the end-to-end checks: runs the game's passes through
// the real SDL platform headless (offscreen driver, software renderer, the
// same pixels as a window under X) with a scripted keyboard, and compares the
// result with a screenshot of the real game taken with xwd (in full screen:
// the picture scaled by a whole factor, centred on black).
//
//   velmora_frames expect SCRIPT SHOT.xwd
//       run SCRIPT; exit 0 if the frame equals the screenshot
//   velmora_frames find SCRIPT KEYS MAX SHOT.xwd
//       run SCRIPT, then up to MAX passes holding KEYS; print the first pass
//       count whose frame equals the screenshot, with the player position and
//       scroll that frame shows
//   velmora_frames trace SCRIPT PASSES [KEYS]
//       run SCRIPT, then print the player's state for PASSES passes
//   velmora_frames write SCRIPT OUT.ppm
//   velmora_frames expect-fit SCRIPT SHOT.xwd
//       run SCRIPT; exit 0 if the screenshot is the frame filling a window
//       of its size (scale = fit), and print the 640 x 480 frame's hash
//
// SCRIPT is a comma-separated list of KEYS*PASSES, KEYS being xdotool key
// names joined by '+', or '-' for none: "-*1,Down*1,-*1". The working
// directory must hold the picture folder, as for the game.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/play_pass.h"
#include "app/startup.h"
#include "core/game_state.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_test_hooks.h"

namespace {

// xdotool's names of the keys.
struct KeyName {
  const char* name;
  Key key;
};
constexpr KeyName kKeyNames[] = {
    {"Up", Key::Up},         {"Down", Key::Down},         {"Left", Key::Left},
    {"Right", Key::Right},   {"Return", Key::Enter},      {"Escape", Key::Esc},
    {"r", Key::R},           {"Delete", Key::Delete},     {"F2", Key::F2},
    {"End", Key::End},       {"z", Key::Z},               {"space", Key::Space},
    {"w", Key::W},           {"a", Key::A},               {"s", Key::S},
    {"d", Key::D},           {"f", Key::F},               {"Shift_L", Key::LShift},
    {"Control_L", Key::LCtrl},
};

bool ParseKeys(const std::string& text, KeySet& keys) {
  keys = {};
  if (text == "-") return true;
  std::stringstream in(text);
  std::string name;
  while (std::getline(in, name, '+')) {
    bool found = false;
    for (const KeyName& k : kKeyNames) {
      if (name == k.name) {
        keys.Add(k.key);
        found = true;
      }
    }
    if (!found) {
      std::fprintf(stderr, "velmora_frames: unknown key %s\n", name.c_str());
      return false;
    }
  }
  return true;
}

Look look;  // loaded with the game at start-up

void OnePass(GameState& s, KeySet keys) {
  sdl_test::SetScriptedKeys(&keys);
  PresentFrame();
  PumpMessages();
  ClearScreen();
  PlayPass(s, look);
}

bool RunScript(GameState& s, const std::string& script) {
  std::stringstream in(script);
  std::string step;
  while (std::getline(in, step, ',')) {
    const std::size_t star = step.find('*');
    KeySet keys;
    if (star == std::string::npos || !ParseKeys(step.substr(0, star), keys)) return false;
    const int passes = std::atoi(step.c_str() + star + 1);
    for (int i = 0; i < passes; ++i) OnePass(s, keys);
  }
  return true;
}

using Pixels = std::vector<std::uint32_t>;  // 0xRRGGBB, 640 x 480

Pixels Frame() {
  Pixels p(kScreenWidth * kScreenHeight);
  sdl_test::ReadBackBuffer(p.data());
  for (std::uint32_t& v : p) v &= 0xFFFFFF;
  return p;
}

std::uint32_t Be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

int Shift(std::uint32_t mask) {
  int n = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++n;
  }
  return n;
}

Pixels Unscale(const Pixels& window, int width, int height, const char* path) {
  const int scale = std::min(width / kScreenWidth, height / kScreenHeight);
  const int left = (width - kScreenWidth * scale) / 2;
  const int top = (height - kScreenHeight * scale) / 2;
  Pixels p(kScreenWidth * kScreenHeight);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = window[y * width + x];
      const int gx = x - left;
      const int gy = y - top;
      const bool inside = gx >= 0 && gy >= 0 && gx < kScreenWidth * scale && gy < kScreenHeight * scale;
      if (!inside && v != 0) {
        std::fprintf(stderr, "velmora_frames: %s: pixel %d,%d outside the %dx picture is not black\n", path, x, y,
                     scale);
        return {};
      }
      if (!inside) continue;
      std::uint32_t& game = p[(gy / scale) * kScreenWidth + gx / scale];
      if (gx % scale == 0 && gy % scale == 0) {
        game = v;
      } else if (v != game) {
        std::fprintf(stderr, "velmora_frames: %s: pixel %d,%d breaks the %dx scaling\n", path, x, y, scale);
        return {};
      }
    }
  }
  return p;
}

// The pixels of a true-colour xwd dump of a window of at least 640 x 480, and
// its size; empty if the dump is anything else.
Pixels ReadXwdPixels(const char* path, int* outWidth, int* outHeight) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), {});
  if (data.size() < 100) return {};
  auto field = [&](int i) { return Be32(&data[4 * i]); };
  const std::uint32_t headerSize = field(0), width = field(4), height = field(5);
  const std::uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
  const std::uint32_t red = field(14), green = field(15), blue = field(16), colours = field(19);
  const std::size_t start = headerSize + std::size_t{colours} * 12;
  if (width < kScreenWidth || height < kScreenHeight || bitsPerPixel != 32 ||
      data.size() < start + std::size_t{bytesPerLine} * height) {
    std::fprintf(stderr, "velmora_frames: %s is %ux%u at %u bits, not a true-colour window of at least 640x480\n",
                 path, width, height, bitsPerPixel);
    return {};
  }
  Pixels p(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* b = &data[start + y * bytesPerLine + x * 4];
      const std::uint32_t v = byteOrder == 0 ? std::uint32_t{b[3]} << 24 | b[2] << 16 | b[1] << 8 | b[0]
                                             : Be32(b);
      const std::uint32_t r = (v & red) >> Shift(red);
      const std::uint32_t g = (v & green) >> Shift(green);
      const std::uint32_t bl = (v & blue) >> Shift(blue);
      p[y * width + x] = r << 16 | g << 8 | bl;
    }
  }
  *outWidth = static_cast<int>(width);
  *outHeight = static_cast<int>(height);
  return p;
}

// The game's 640 x 480 picture from a true-colour xwd dump of its window: at
// 640 x 480 as it is; in a larger window (full screen) the picture must sit
// centred at the largest whole scale, every game pixel a solid square, with
// black all around. Empty if the dump is anything else.
Pixels ReadXwd(const char* path) {
  int width = 0, height = 0;
  const Pixels p = ReadXwdPixels(path, &width, &height);
  return p.empty() ? p : Unscale(p, width, height, path);
}

// FNV-1a over the colour channels of the 640 x 480 picture, as the frame
// hashes are made.
std::uint64_t FrameHash(const Pixels& frame) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::uint32_t p : frame) {
    h ^= p & 0xFFFFFF;
    h *= 0x100000001b3ULL;
  }
  return h;
}

int Differences(const Pixels& a, const Pixels& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

bool WritePpm(const char* path, const Pixels& p) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", kScreenWidth, kScreenHeight);
  for (std::uint32_t v : p) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                  static_cast<unsigned char>(v)};
    std::fwrite(rgb, 1, 3, f);
  }
  return std::fclose(f) == 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: velmora_frames expect SCRIPT SHOT.xwd | find SCRIPT KEYS MAX SHOT.xwd | "
               "write SCRIPT OUT.ppm | expect-fit SCRIPT SHOT.xwd\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string command = argv[1];
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
  ChangeWindowMode(1);
  if (PlatformInit() != 0) return 2;
  sdl_test::SetPacing(false);
  auto s = std::make_unique<GameState>();
  StartUp(*s, look);
  if (!RunScript(*s, argv[2])) return Usage();

  int result = 1;
  if (command == "write") {
    result = WritePpm(argv[3], Frame()) ? 0 : 1;
  } else if (command == "expect") {
    const int diff = Differences(Frame(), ReadXwd(argv[3]));
    if (diff == 0) {
      result = 0;
    } else {
      std::printf("%d pixels differ\n", diff);
    }
  } else if (command == "expect-fit") {
    int width = 0, height = 0;
    const Pixels shot = ReadXwdPixels(argv[3], &width, &height);
    Pixels window(shot.size());
    int w = 0, h = 0;
    SetPictureScaling(1);
    const bool drawn = !shot.empty() && sdl_test::ResizeWindow(width, height) && PresentFrame() == 0 &&
                       sdl_test::ReadWindow(window.data(), static_cast<int>(window.size()), &w, &h) &&
                       w == width && h == height;
    for (std::uint32_t& v : window) v &= 0xFFFFFF;
    const int diff = drawn ? static_cast<int>(std::count_if(shot.begin(), shot.end(), [&, i = std::size_t{0}](
                                                                std::uint32_t v) mutable { return v != window[i++]; }))
                           : -1;
    std::printf("window=%dx%d frame_hash=%016llx\n", width, height,
                static_cast<unsigned long long>(FrameHash(Frame())));
    if (diff == 0) {
      result = 0;
    } else {
      std::printf("%d pixels differ\n", diff);
      for (std::size_t i = 0; drawn && i < shot.size(); ++i)
        if (shot[i] != window[i]) {
          std::printf("first at (%zu, %zu): window %06x, expected %06x\n", i % static_cast<std::size_t>(width),
                      i / static_cast<std::size_t>(width), shot[i], window[i]);
          break;
        }
    }
  } else if (command == "trace") {
    for (int pass = 1; pass <= std::atoi(argv[3]); ++pass) {
      RunScript(*s, "-*0");
      std::printf("%d playerX=%d playerY=%d scrollX=%d\n", pass, s->player.playerX, s->player.playerY, s->player.scrollX);
      KeySet keys;
      ParseKeys(argc > 4 ? argv[4] : "-", keys);
      OnePass(*s, keys);
    }
    result = 0;
  } else if (command == "find" && argc == 6) {
    // xdotool presses several keys one after the other: the first may be
    // seen a pass or two before the rest.
    KeySet keys;
    KeySet first;
    const std::string names = argv[3];
    if (!ParseKeys(names, keys) || !ParseKeys(names.substr(0, names.find('+')), first)) return Usage();
    const Pixels shot = ReadXwd(argv[5]);
    const int most = std::atoi(argv[4]);
    const GameState start = *s;
    for (int lead = 0; lead <= 3 && result != 0; ++lead) {
      *s = start;
      for (int pass = 1; pass <= most && result != 0; ++pass) {
        // What this pass draws: the map at the scroll and the player where
        // the previous pass left them.
        const int drawnX = s->player.playerX, drawnY = s->player.playerY, drawnScroll = s->player.scrollX;
        OnePass(*s, pass <= lead ? first : keys);
        if (Differences(Frame(), shot) == 0) {
          std::printf("lead=%d passes=%d playerX=%d playerY=%d scrollX=%d\n", lead, pass, drawnX,
                      drawnY, drawnScroll);
          result = 0;
        }
      }
    }
    if (result != 0) std::printf("no pass up to %d matches\n", most);
  } else {
    result = Usage();
  }
  PlatformEnd();
  return result;
}
