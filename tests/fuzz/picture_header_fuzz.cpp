// The picture reader's checks before and while decoding: any bytes give a
// picture no larger than the cap, or a reason, never a crash or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/sdl/png_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sdl_platform::PngImage image;
  sdl_platform::PngFailure failure;
  if (sdl_platform::DecodePngBytes(data, size, image, failure)) {
    if (image.image.width == 0 || image.image.width > sdl_platform::kMaxPictureSide ||
        image.image.height == 0 || image.image.height > sdl_platform::kMaxPictureSide || !image.pixels)
      std::abort();
    png_image_free(&image.image);
  } else if (failure.reason[0] == '\0') {
    std::abort();  // a refusal always says why
  }
  return 0;
}
