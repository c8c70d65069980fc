// State shared by the parts of the SDL platform. One window, one renderer,
// one back buffer: the game draws into the back buffer at 640 x 480 and
// PresentFrame scales it into the window.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/keys.h"

namespace sdl_platform {

struct Context {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* backBuffer = nullptr;
  bool running = false;  // between a successful PlatformInit and PlatformEnd
  bool closed = false;   // the window has been closed
  bool windowed = true;
  // The size the window opens at (SetWindowSize), and its size when not in
  // full screen as the player resizes it.
  int openWidth = 640;
  int openHeight = 480;
  int windowWidth = 640;
  int windowHeight = 480;
  // SetBlendMode: alpha applied to every later picture and text draw.
  int blendMode = 0;
  Uint8 alpha = 255;
  bool frameClean = true;  // nothing drawn since the last ClearScreen
};

Context& Ctx();

// The window shows something else than the back buffer (exposed, resized, or
// a frame drawn but not shown yet).
extern bool windowStale;
extern int framesShown;
// Where the 640 x 480 picture goes in a window of that size: scaled by the
// largest whole factor that fits and centred, or shrunk to fit.
SDL_Rect LetterboxRect(int outputWidth, int outputHeight);
// One window event; waiting: the game stands still out of focus meanwhile.
void HandleEvent(const SDL_Event& e, bool waiting);
// Off: PresentFrame shows the frame at once.
void PaceFrames(bool on);
// On: the renderer choice asks OpenGL as where there is a graphics device.
void AssumeGraphicsDevice(bool on);

// Draws a new texture once, with the blending and opacity it has been given
// for the draws to come, and wipes the result: the
// software renderer sets up (allocating) on a texture's first draw, which
// then happens at start-up instead of in a pass. Only while nothing else has
// been drawn into the frame.
void WarmTexture(SDL_Texture* texture);

// A tool's strip below the picture (SetStripHeight): its height (0: none);
// the back buffer and the strip shown in the window, the renderer's target
// left on the window; its texture freed before the renderer goes.
int StripHeight();
void ShowWithStrip(int outputWidth, int outputHeight);
void ReleaseStrip();
// Text drawn at once into the renderer's target, outside the frame's draw list.
void DrawTextNow(int x, int y, std::uint32_t colour, const char* text);

// Pictures and text keep SDL textures; these free them before the renderer goes.
void ReleaseImages();
bool InitText();
void ReleaseText();

// F11 and Alt+Enter switch full screen; they never reach the game's keys.
void HandleKeyEvent(const SDL_KeyboardEvent& key);
void ResetKeyEvents();
void ToggleFullScreen();

// Gamepads: opened and closed as SDL reports them; their buttons and left
// stick set the keys they stand for in a 256-entry key state.
// Under X, a lost display ends the game through OnDisplayLost's handler
// rather than Xlib's own exit; called once the window is open.
void WatchDisplay();

void HandleGamepadEvent(const SDL_Event& e);
void MergeGamepadKeys(KeySet& keys);
void CloseGamepads();

}  // namespace sdl_platform
