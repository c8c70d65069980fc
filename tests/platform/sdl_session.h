// Helpers for running the real SDL platform headless: SDL's offscreen video
// driver and its software renderer, whose pixels are the same as in a real
// window under X.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_test_hooks.h"

namespace sdl_session {

inline void UseOffscreenSoftware() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  // The window's pixels stay in memory, as in an X window.
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
}

struct Rgba {
  std::uint8_t r, g, b, a;
};

// A picture written with libpng's simplified interface.
inline bool WritePng(const std::string& path, int width, int height, const std::vector<Rgba>& pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// Reads a PNG as RGBA; empty on failure.
inline std::vector<Rgba> ReadPng(const std::string& path, int* width, int* height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<Rgba> pixels(image.width * image.height);
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return pixels;
}

// The back buffer as 0xAARRGGBB, 640 x 480.
struct Frame {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kScreenWidth * kScreenHeight);
  bool Read() { return sdl_test::ReadBackBuffer(pixels.data()); }
  std::uint32_t At(int x, int y) const { return pixels[y * kScreenWidth + x] & 0xFFFFFF; }
};

inline int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
inline int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
inline int Blue(std::uint32_t p) { return p & 0xFF; }

}  // namespace sdl_session
