// State shared by the parts of the SDL platform. One window, one renderer,
// one back buffer: the game draws into the back buffer at 640 x 480 and
// PresentFrame scales it into the window.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/key_table.h"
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
  // SetPictureScaling: as large as fits; the picture at the largest whole
  // factor, kept for the last, smooth step.
  bool fit = false;
  SDL_Texture* wholeScaled = nullptr;
  int wholeFactor = 0;
};

Context& Ctx();

// The window shows something else than the back buffer (exposed, resized, or
// a frame drawn but not shown yet).
extern bool windowStale;
extern int framesShown;
// Where the 640 x 480 picture goes in a window of that size, centred:
// scaled by the largest whole factor that fits (or shrunk to fit), or with
// `fit` as large as fits.
SDL_Rect PictureRect(int outputWidth, int outputHeight, bool fit);
// Draws the back buffer into the window (the render target is the window),
// as SetPictureScaling says, black around it.
void DrawPicture(int outputWidth, int outputHeight);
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

// Where ReadKeys takes the keyboard from: SDL's key state, or what the tests
// set here (SDL's key state cannot be changed by pushed events): a key set as
// it stands, or physical keys read through the bindings as real ones are.
struct KeySource {
  const KeySet* keys = nullptr;
  const std::uint8_t* scancodes = nullptr;  // SDL_NUM_SCANCODES entries
};
extern KeySource keySource;
// Every physical key back to holding the key of its name.
void SetDefaultBindings();
// The physical key of a row of the key table.
SDL_Scancode ScancodeOf(const KeyFacts& row);

// What has been drawn and shown, for the tests and benchmarks: frames drawn
// into the back buffer, and the picture copies and batches of the last one;
// glyphs made so far, those the font lacks and those too big for the shared
// glyph texture; the font in use.
extern int framesDrawn, copies, batches;
extern int glyphsRasterised, glyphsMissing, glyphsOnTheirOwn;
extern char fontFile[1024];
// The pixel advance of a UTF-8 string in the font (0 without one).
int TextWidth(const char* utf8);

// F11 and Alt+Enter switch full screen; they never reach the game's keys.
void HandleKeyEvent(const SDL_KeyboardEvent& key);
void ResetKeyEvents();
void ToggleFullScreen();

// Under X, a lost display ends the game through OnDisplayLost's handler
// rather than Xlib's own exit; called once the window is open.
void WatchDisplay();

// Gamepads: opened and closed as SDL reports them; their buttons and left
// stick hold the keys the key table gives them, presses since the last read
// included.
void HandleGamepadEvent(const SDL_Event& e);
void MergeGamepadKeys(KeySet& keys);
int OpenGamepads();
void CloseGamepads();

}  // namespace sdl_platform
