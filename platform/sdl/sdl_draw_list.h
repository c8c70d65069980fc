// The frame's draws, kept as a list and drawn when the frame is shown. Seeing
// the whole frame at once lets the platform skip what cannot be seen (draws
// under a later opaque one, a frame equal to the last) and draw the rest the
// cheapest way that gives the same pixels.
// Drawing each call as it comes costs several times more, and with OpenGL
// drops frames (docs/development.md has the measurements).
#pragma once

#include <SDL.h>

namespace sdl_platform {

// Part of a picture that holds every pixel not fully transparent, as rectangles
// relative to the picture's own top-left corner.
struct VisibleArea {
  const SDL_Rect* rects = nullptr;
  int count = 0;
  bool opaque = false;  // every pixel fully opaque
};

// Mixes a fully opaque picture with the cleared screen at one opacity, made
// once and then copied: the darkened background of every frame.
struct Preblend {
  SDL_Texture* source = nullptr;  // the picture, blended
  SDL_Texture* target = nullptr;  // the result over black
  int alpha = -1;                 // opacity the target holds, -1 none yet
};

struct DrawCommand {
  SDL_Texture* texture = nullptr;  // drawn blended, at the opacity below
  SDL_Texture* solid = nullptr;    // the same pixels without blending, or null
  Preblend* preblend = nullptr;
  const SDL_Rect* visible = nullptr;
  int visibleCount = 0;
  bool opaque = false;
  Uint8 alpha = 255;
  SDL_Rect source{};
  SDL_Rect dst{};
};

// Starts a new frame on the cleared screen.
void QueueClear();
void QueueDraw(const DrawCommand& command);
// Takes what has been queued as the new frame, unless it is the same as the
// last one. True when the frame changed. A frame that starts on the cleared
// screen is drawn when shown (into the back buffer, or straight into the
// window); one drawn over the last frame is drawn into the back buffer now.
bool DrawQueued();
// The frame is a whole list: it can be drawn straight into the window.
bool FrameIsAList();
// Draws the frame into the window (the current render target), whole.
void DrawFrameHere();
// Makes the back buffer hold the frame.
void UpdateBackBuffer();
// The back buffer was drawn into directly and holds the frame now.
void ForgetDrawnFrame();

// The visible area of a width x height block of RGBA pixels (stride in bytes),
// kept until ReleaseVisibleAreas.
VisibleArea FindVisibleArea(const Uint8* rgba, int stride, int width, int height);
void ReleaseVisibleAreas();
// Moves a kept area's rectangles by (dx, dy): the picture was cut to a box.
void MoveVisibleArea(const VisibleArea& area, int dx, int dy);

}  // namespace sdl_platform
