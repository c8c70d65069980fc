// Hooks into the SDL platform for its tests, benchmarks and the reference
// frame tool, in the library velmora_platform_sdl_test, which the game does
// not link. A program linking it answers the renderer probe before its main.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keys.h"

namespace sdl_test {

// Keys to report instead of SDL's keyboard state (copied), or nullptr to go
// back to the real keyboard. SDL's key state cannot be changed by pushed
// events, so headless runs drive keys through here.
void SetScriptedKeys(const KeySet* keys);
// Physical keys to report instead of SDL's (SDL_NUM_SCANCODES entries, by
// scancode), read through the key bindings as real keys are; nullptr to stop.
void SetScriptedScancodes(const std::uint8_t* scancodes);
// Every physical key back to holding the key of its name.
void ResetKeyBindings();

// Copies the 640 x 480 back buffer as 0xAARRGGBB pixels, row by row.
bool ReadBackBuffer(std::uint32_t* pixels);

// Copies what the window shows (after PresentFrame) into pixels, at most
// capacity entries; sets its size in pixels.
bool ReadWindow(std::uint32_t* pixels, int capacity, int* width, int* height);
bool ResizeWindow(int width, int height);
// The window's size and whether SDL has it in desktop full screen.
bool WindowMode(int* width, int* height, bool* fullScreen);

// Off: PresentFrame shows the frame at once (for measuring the pass itself).
void SetPacing(bool on);

// On: the renderer choice asks OpenGL (in a child process) as on a machine
// with a graphics device, even where there is none.
void AssumeGraphicsDevice(bool on);

// Gamepads open now.
int OpenGamepads();
// Frames drawn into the back buffer and shown in the window so far, and the
// pictures and glyphs copied for the last frame drawn.
int FramesDrawn();
int FramesShown();
int CopiesInLastFrame();
// Runs of draws from one picture in the frame drawn last: what the renderer batches.
int BatchesInLastFrame();

// Draws the frame straight into the window, as renderers other than the
// software one do at the game's size, and copies the result as 0xAARRGGBB
// pixels, 640 x 480; false when the window is not that size.
bool ReadFrameDrawnIntoWindow(std::uint32_t* pixels);

// Raises the window and gives it the keyboard, as a click would (a game out
// of focus waits).
void FocusWindow();

// The key an SDL scancode holds by default, if any.
std::optional<Key> DefaultKeyOf(int scancode);

// Text: the font in use ("built-in", or the file VELMORA_FONT names), the
// pixel advance of a UTF-8 string, how many glyphs have been rasterised so
// far (the cache makes repeats free) and how many of those the font lacks.
const char* FontFile();
int GlyphsMissing();
int TextAdvance(const char* utf8);
int GlyphsRasterised();
// Glyphs that did not fit the shared glyph texture.
int GlyphsWithTexturesOfTheirOwn();

}  // namespace sdl_test
