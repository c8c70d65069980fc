/*
 * Reads a picture from a file or from memory with libpng's simplified API, then both paths share
 * FinishDecode to check the declared size and decode into a new RGBA buffer held by the PngImage.
 * Every failure frees the png_image and writes a reason, leaving it empty only for a missing file.
 * On success the caller owns out.pixels and out.image describes it.
 */
#include "platform/sdl/png_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sdl_platform {
namespace {

void Say(PngFailure& failure, const char* reason) {
  // libpng may leave its message empty; the generic text keeps every reason but the missing file's
  // non-empty.
  std::snprintf(failure.reason, sizeof failure.reason, "%s", reason[0] != '\0' ? reason : "not a PNG picture");
}

// Everything after png_image_begin_read_*: the size check, then the pixels.
bool FinishDecode(PngImage& out, PngFailure& failure) {
  // Set after begin_read, so finish_read converts any input type to 8-bit RGBA.
  out.image.format = PNG_FORMAT_RGBA;
  const png_uint_32 w = out.image.width;
  const png_uint_32 h = out.image.height;
  // Checked before allocating: 5000 x 10 is refused, while 4096 x 4096 still allocates 4096·4096·4
  // = 67,108,864 bytes.
  if (w == 0 || h == 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
    std::snprintf(failure.reason, sizeof failure.reason, "%u x %u pixels, more than %u a side", w, h,
                  kMaxPictureSide);
    png_image_free(&out.image);
    return false;
  }
  // For RGBA this is width·4·height bytes: 640 x 480 needs 1,228,800.
  out.pixels.reset(new png_byte[PNG_IMAGE_SIZE(out.image)]);
  if (png_image_finish_read(&out.image, nullptr, out.pixels.get(), 0, nullptr) == 0) {
    Say(failure, out.image.message);
    png_image_free(&out.image);
    out.pixels.reset();
    return false;
  }
  return true;
}

}  // namespace

bool DecodePngFile(const char* path, PngImage& out, PngFailure& failure) {
  failure = PngFailure{};
  out.image = png_image{};
  out.image.version = PNG_IMAGE_VERSION;
  // O_NONBLOCK keeps opening a FIFO from waiting for a writer.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ENOENT leaves the reason empty: a missing file is not an error.
    if (errno != ENOENT) Say(failure, std::strerror(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Say(failure, S_ISREG(st.st_mode) ? std::strerror(errno) : "not a regular file");
    ::close(fd);
    return false;
  }
  // Once fdopen succeeds the FILE owns fd and fclose below closes both.
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    Say(failure, std::strerror(errno));
    ::close(fd);
    return false;
  }
  bool ok = png_image_begin_read_from_stdio(&out.image, file) != 0;
  if (!ok) {
    Say(failure, out.image.message);
    png_image_free(&out.image);
  } else {
    ok = FinishDecode(out, failure);
  }
  std::fclose(file);
  return ok;
}

bool DecodePngBytes(const unsigned char* bytes, std::size_t size, PngImage& out, PngFailure& failure) {
  failure = PngFailure{};
  out.image = png_image{};
  out.image.version = PNG_IMAGE_VERSION;
  // Null or empty bytes skip libpng; the still-empty message then gets the generic reason.
  if (bytes == nullptr || size == 0 || png_image_begin_read_from_memory(&out.image, bytes, size) == 0) {
    Say(failure, out.image.message);
    png_image_free(&out.image);
    return false;
  }
  return FinishDecode(out, failure);
}

}  // namespace sdl_platform
