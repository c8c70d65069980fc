// The SDL platform's hooks for its tests, benchmarks and the reference frame
// tool (sdl_test_hooks.h), in a library of their own that only they link: the
// game has none of them.
#include "platform/sdl/sdl_test_hooks.h"

#include <SDL.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/sdl_draw_list.h"

using sdl_platform::Ctx;

namespace {

// Programs that link the hooks answer the renderer probe before their main
// (a test runner's main is not theirs to change).
__attribute__((constructor)) void AnswerProbeBeforeMain() { AnswerRendererProbe(); }

// A copy of the caller's scancode array, so that the caller's buffer need not outlive
// SetScriptedScancodes; keySource points here while scancodes are scripted.
std::uint8_t scriptedScancodes[SDL_NUM_SCANCODES] = {};
KeySet scriptedKeys;

}  // namespace

namespace sdl_test {

// Copies *keys and points keySource.keys at that copy, so the caller may free its KeySet at once;
// nullptr only clears the pointer and leaves the stale copy unread.
void SetScriptedKeys(const KeySet* keys) {
  if (keys != nullptr) scriptedKeys = *keys;
  sdl_platform::keySource.keys = keys != nullptr ? &scriptedKeys : nullptr;
}

void SetScriptedScancodes(const std::uint8_t* scancodes) {
  // Copies exactly SDL_NUM_SCANCODES bytes, so the caller's array must be at least that long.
  if (scancodes != nullptr) std::memcpy(scriptedScancodes, scancodes, SDL_NUM_SCANCODES);
  sdl_platform::keySource.scancodes = scancodes != nullptr ? scriptedScancodes : nullptr;
}

void ResetKeyBindings() { sdl_platform::SetDefaultBindings(); }

// Scans kKeyTable in order, so the first row whose scancode matches wins; a scancode in no row
// gives nullopt.
std::optional<Key> DefaultKeyOf(int scancode) {
  for (const KeyFacts& row : kKeyTable)
    if (sdl_platform::ScancodeOf(row) == scancode) return row.key;
  return std::nullopt;
}

int OpenGamepads() { return sdl_platform::OpenGamepads(); }
int FramesDrawn() { return sdl_platform::framesDrawn; }
int CopiesInLastFrame() { return sdl_platform::copies; }
int BatchesInLastFrame() { return sdl_platform::batches; }
const char* FontFile() { return sdl_platform::fontFile; }
int GlyphsMissing() { return sdl_platform::glyphsMissing; }
int GlyphsRasterised() { return sdl_platform::glyphsRasterised; }
int GlyphsWithTexturesOfTheirOwn() { return sdl_platform::glyphsOnTheirOwn; }
int TextAdvance(const char* utf8) { return sdl_platform::TextWidth(utf8); }

bool ReadBackBuffer(std::uint32_t* pixels) {
  sdl_platform::Context& c = Ctx();
  if (!c.running) return false;
  // Queued draws are marked as not yet in the window before UpdateBackBuffer renders them into the
  // back buffer.
  if (sdl_platform::DrawQueued()) sdl_platform::windowStale = true;
  sdl_platform::UpdateBackBuffer();
  SDL_SetRenderTarget(c.renderer, c.backBuffer);
  // The pitch is one 640-pixel row of 4 bytes, so pixels must hold the whole back buffer; any SDL
  // read error gives false.
  return SDL_RenderReadPixels(c.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels,
                              kScreenWidth * 4) == 0;
}

bool ReadWindow(std::uint32_t* pixels, int capacity, int* width, int* height) {
  sdl_platform::Context& c = Ctx();
  if (!c.running) return false;
  // Draw the window's picture again: a software window surface may have been
  // handed over to the display already.
  sdl_platform::UpdateBackBuffer();
  SDL_SetRenderTarget(c.renderer, nullptr);
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(c.renderer, &w, &h);
  sdl_platform::DrawPicture(w, h);
  // The window may be larger than the game, e.g. 1280 x 960 needs 1,228,800 entries; too small a
  // capacity skips the read but still reports the size, so a caller can retry with a bigger
  // buffer.
  bool ok = w * h <= capacity &&
            SDL_RenderReadPixels(c.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels, w * 4) == 0;
  // The back buffer becomes the render target again whether or not the read succeeded.
  SDL_SetRenderTarget(c.renderer, c.backBuffer);
  *width = w;
  *height = h;
  return ok;
}

bool ResizeWindow(int width, int height) {
  sdl_platform::Context& c = Ctx();
  if (!c.running) return false;
  SDL_SetWindowSize(c.window, width, height);
  SDL_Event e;
  while (SDL_PollEvent(&e)) sdl_platform::HandleEvent(e, false);
  return true;
}

bool WindowMode(int* width, int* height, bool* fullScreen) {
  sdl_platform::Context& c = Ctx();
  if (!c.running) return false;
  SDL_GetWindowSize(c.window, width, height);
  *fullScreen = (SDL_GetWindowFlags(c.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  return true;
}
int FramesShown() { return sdl_platform::framesShown; }

bool ReadFrameDrawnIntoWindow(std::uint32_t* pixels) {
  sdl_platform::Context& c = Ctx();
  if (!c.running) return false;
  if (sdl_platform::DrawQueued()) sdl_platform::windowStale = true;
  int w = 0;
  int h = 0;
  SDL_SetRenderTarget(c.renderer, nullptr);
  SDL_GetRendererOutputSize(c.renderer, &w, &h);
  // Nothing is drawn unless the window's output is exactly the game's size and FrameIsAList holds;
  // otherwise the result is false.
  bool ok = w == kScreenWidth && h == kScreenHeight && sdl_platform::FrameIsAList();
  if (ok) {
    sdl_platform::DrawFrameHere();
    ok = SDL_RenderReadPixels(c.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels, kScreenWidth * 4) == 0;
  }
  SDL_SetRenderTarget(c.renderer, c.backBuffer);
  // Drawing straight into the window replaced what it showed, so it is always marked stale.
  sdl_platform::windowStale = true;
  return ok;
}

void FocusWindow() {
  sdl_platform::Context& c = Ctx();
  if (!c.running) return;
  SDL_RaiseWindow(c.window);
  SDL_SetWindowInputFocus(c.window);
}

void SetPacing(bool on) { sdl_platform::PaceFrames(on); }

void AssumeGraphicsDevice(bool on) { sdl_platform::AssumeGraphicsDevice(on); }

}  // namespace sdl_test
