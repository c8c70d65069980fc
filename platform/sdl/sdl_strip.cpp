// The strip below the picture that a tool may ask for (SetStripHeight). Its
// lines are drawn into a texture of their own when they change, never into
// the picture, and the two are shown one above the other, fitted into the
// window together.
#include "platform/strip.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"

namespace sdl_platform {
namespace {

constexpr int kMaxStripHeight = 240;
constexpr int kMargin = 4;

int stripHeight = 0;
SDL_Texture* strip = nullptr;
char stripText[2048] = {};
bool stripDrawn = false;  // the texture holds stripText

}  // namespace

int StripHeight() { return stripHeight; }

void ReleaseStrip() {
  if (strip != nullptr) SDL_DestroyTexture(strip);
  strip = nullptr;
  stripDrawn = false;
}

void ShowWithStrip(int outputWidth, int outputHeight) {
  Context& c = Ctx();
  if (strip == nullptr) {
    strip = SDL_CreateTexture(c.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kScreenWidth,
                              stripHeight);
    if (strip != nullptr) SDL_SetTextureScaleMode(strip, SDL_ScaleModeNearest);
    stripDrawn = false;
  }
  if (strip != nullptr && !stripDrawn) {
    SDL_SetRenderTarget(c.renderer, strip);
    SDL_SetRenderDrawColor(c.renderer, 0, 0, 0, 255);
    SDL_RenderClear(c.renderer);
    DrawTextNow(kMargin, kMargin, MakeColour(255, 255, 255), stripText);
    stripDrawn = true;
  }
  SDL_SetRenderTarget(c.renderer, nullptr);

  // The picture and the strip as one: the largest whole factor that fits,
  // else shrunk to fit, centred.
  const int fullHeight = kScreenHeight + stripHeight;
  int w = 0, h = 0;
  const int scale = SDL_min(outputWidth / kScreenWidth, outputHeight / fullHeight);
  if (scale >= 1) {
    w = kScreenWidth * scale;
    h = fullHeight * scale;
  } else if (outputWidth * fullHeight < outputHeight * kScreenWidth) {
    w = outputWidth;
    h = outputWidth * fullHeight / kScreenWidth;
  } else {
    h = outputHeight;
    w = outputHeight * kScreenWidth / fullHeight;
  }
  const int x = (outputWidth - w) / 2;
  const int y = (outputHeight - h) / 2;
  const int pictureHeight = h * kScreenHeight / fullHeight;
  const SDL_Rect picture{x, y, w, pictureHeight};
  const SDL_Rect below{x, y + pictureHeight, w, h - pictureHeight};
  SDL_SetRenderDrawColor(c.renderer, 0, 0, 0, 255);
  SDL_RenderClear(c.renderer);
  if (w <= 0 || h <= 0) return;
  SDL_RenderCopy(c.renderer, c.backBuffer, nullptr, &picture);
  if (strip != nullptr) SDL_RenderCopy(c.renderer, strip, nullptr, &below);
}

}  // namespace sdl_platform

int SetStripHeight(int height) {
  if (height < 0 || height > sdl_platform::kMaxStripHeight) return -1;
  sdl_platform::ReleaseStrip();
  sdl_platform::stripHeight = height;
  return 0;
}

int SetStripText(const char* text) {
  using namespace sdl_platform;
  if (stripHeight == 0 || text == nullptr) return -1;
  if (std::strncmp(stripText, text, sizeof stripText - 1) == 0) return 0;
  std::snprintf(stripText, sizeof stripText, "%s", text);
  stripDrawn = false;
  windowStale = true;  // shown with the next frame, even one the game left unchanged
  return 0;
}
