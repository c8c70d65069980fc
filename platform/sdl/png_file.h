// Pictures read from PNG files into 8-bit RGBA with libpng alone (no SDL), so
// the checks made before any pixel is decoded can be fuzzed on their own.
#pragma once

#include <png.h>

#include <cstddef>
#include <memory>

namespace sdl_platform {

// Far above the game's largest picture (640 x 480); a header declaring more is
// refused before any pixel memory is spent on it.
constexpr png_uint_32 kMaxPictureSide = 4096;

struct PngImage {
  png_image image{};
  std::unique_ptr<png_byte[]> pixels;
};

// Why a picture was not read: empty when the file is simply missing (no
// error: the game runs on without it), else one short reason.
struct PngFailure {
  char reason[160] = {};
};

// Decodes any PNG (palette, grey, 16-bit, interlaced) into 8-bit RGBA. Only a
// regular file is read, opened without blocking: a FIFO or a device at a
// picture's name is refused rather than waited on.
bool DecodePngFile(const char* path, PngImage& out, PngFailure& failure);
// The same from bytes in memory.
bool DecodePngBytes(const unsigned char* bytes, std::size_t size, PngImage& out, PngFailure& failure);

}  // namespace sdl_platform
