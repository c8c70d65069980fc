// The frame's draw list: culling, the cheapest equal way to draw each entry,
// and skipping a frame equal to the one already drawn. Nothing here allocates:
// the lists, the coverage map and the visible areas are fixed tables.
#include "platform/sdl/sdl_draw_list.h"

#include <cstdint>
#include <utility>

#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/sdl_test_hooks.h"

namespace sdl_platform {
namespace {

constexpr int kMaxCommands = 4096;
constexpr int kBandRows = 8;  // visible areas are found per band of this many rows
constexpr int kMaxVisibleRects = 8192;
constexpr int kWordsPerRow = (kScreenWidth + 63) / 64;

struct DrawList {
  DrawCommand commands[kMaxCommands];
  int count = 0;
  bool cleared = false;  // starts on the cleared screen, not on the last frame
};

DrawList lists[2];
DrawList* queued = &lists[0];
DrawList* drawn = &lists[1];
bool drawnValid = false;         // the frame is exactly *drawn
bool backBufferCurrent = true;   // the back buffer holds the frame
bool keep[kMaxCommands];
int framesDrawn = 0;
int copies = 0;  // in the frame drawn last

SDL_Rect visibleRects[kMaxVisibleRects];
int visibleRectsUsed = 0;

// One bit per screen pixel: covered by an opaque draw later in the frame.
std::uint64_t coverage[kScreenHeight][kWordsPerRow];

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

bool Same(const DrawCommand& a, const DrawCommand& b) {
  return a.texture == b.texture && a.solid == b.solid && a.preblend == b.preblend && a.visible == b.visible &&
         a.visibleCount == b.visibleCount && a.opaque == b.opaque && a.blend == b.blend && a.alpha == b.alpha &&
         a.turned == b.turned && SameRect(a.source, b.source) && SameRect(a.dst, b.dst) &&
         a.turnedDst.x == b.turnedDst.x && a.turnedDst.y == b.turnedDst.y && a.turnedDst.w == b.turnedDst.w &&
         a.turnedDst.h == b.turnedDst.h && a.degrees == b.degrees && a.flip == b.flip;
}

bool SameList(const DrawList& a, const DrawList& b) {
  if (a.count != b.count || a.cleared != b.cleared) return false;
  for (int i = 0; i < a.count; ++i)
    if (!Same(a.commands[i], b.commands[i])) return false;
  return true;
}

// r clipped to the screen; false when nothing of it is left.
bool ClipToScreen(SDL_Rect r, SDL_Rect& out) {
  static const SDL_Rect screen{0, 0, kScreenWidth, kScreenHeight};
  return SDL_IntersectRect(&r, &screen, &out) == SDL_TRUE;
}

std::uint64_t Mask(int from, int to) {  // bits [from, to) of one word, 0 <= from < to <= 64
  const std::uint64_t upper = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
  return upper & ~((std::uint64_t{1} << from) - 1);
}

bool Covered(const SDL_Rect& rect) {
  SDL_Rect r;
  if (!ClipToScreen(rect, r)) return true;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w;) {
      const int word = x / 64;
      const int end = SDL_min(r.x + r.w, (word + 1) * 64);
      const std::uint64_t m = Mask(x - word * 64, end - word * 64);
      if ((coverage[y][word] & m) != m) return false;
      x = end;
    }
  }
  return true;
}

void Cover(const SDL_Rect& rect) {
  SDL_Rect r;
  if (!ClipToScreen(rect, r)) return;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w;) {
      const int word = x / 64;
      const int end = SDL_min(r.x + r.w, (word + 1) * 64);
      coverage[y][word] |= Mask(x - word * 64, end - word * 64);
      x = end;
    }
  }
}

SDL_Rect Part(const SDL_Rect& origin, const SDL_Rect& part) {
  return SDL_Rect{origin.x + part.x, origin.y + part.y, part.w, part.h};
}

// Every pixel the command changes on screen is under an opaque draw that follows.
bool Hidden(const DrawCommand& c) {
  if (c.turned) return false;
  if (!c.blend || c.visible == nullptr) return Covered(c.dst);
  for (int i = 0; i < c.visibleCount; ++i)
    if (!Covered(Part(c.dst, c.visible[i]))) return false;
  return true;
}

bool Occludes(const DrawCommand& c) { return !c.turned && (!c.blend || (c.alpha == 255 && c.opaque)); }

bool UsesPreblend(const DrawCommand& c) {
  return c.preblend != nullptr && c.preblend->target != nullptr && !c.turned && c.blend && c.alpha < 255;
}

// The picture at this opacity over black, made again only when the opacity
// changes; then drawing goes on into target.
void FillPreblend(Preblend& p, Uint8 alpha, SDL_Texture* target) {
  if (p.alpha == alpha) return;
  Context& ctx = Ctx();
  SDL_SetRenderTarget(ctx.renderer, p.target);
  SDL_SetRenderDrawColor(ctx.renderer, 0, 0, 0, 255);
  SDL_RenderClear(ctx.renderer);
  SDL_SetTextureBlendMode(p.source, SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaMod(p.source, alpha);
  SDL_RenderCopy(ctx.renderer, p.source, nullptr, nullptr);
  SDL_SetRenderTarget(ctx.renderer, target);
  p.alpha = alpha;
}

void Draw(const DrawCommand& c, bool overClearedScreen) {
  SDL_Renderer* renderer = Ctx().renderer;
  ++copies;
  if (c.turned) {
    SDL_SetTextureBlendMode(c.texture, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(c.texture, c.alpha);
    SDL_RenderCopyExF(renderer, c.texture, &c.source, &c.turnedDst, c.degrees, nullptr, c.flip);
    return;
  }
  if (overClearedScreen && UsesPreblend(c)) {
    SDL_RenderCopy(renderer, c.preblend->target, &c.source, &c.dst);
    return;
  }
  // Blending a fully opaque picture at full opacity changes nothing but the cost.
  if (c.blend && c.alpha == 255 && c.opaque && c.solid != nullptr) {
    SDL_RenderCopy(renderer, c.solid, &c.source, &c.dst);
    return;
  }
  SDL_SetTextureBlendMode(c.texture, c.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  SDL_SetTextureAlphaMod(c.texture, c.alpha);
  if (!c.blend || c.visible == nullptr) {
    SDL_RenderCopy(renderer, c.texture, &c.source, &c.dst);
    return;
  }
  // Fully transparent pixels leave the screen as it is: draw only the rest.
  for (int i = 0; i < c.visibleCount; ++i) {
    const SDL_Rect source = Part(c.source, c.visible[i]);
    const SDL_Rect dst = Part(c.dst, c.visible[i]);
    SDL_RenderCopy(renderer, c.texture, &source, &dst);
    if (i > 0) ++copies;
  }
}

// Draws the list into target (null: the window).
void Render(const DrawList& list, SDL_Texture* target) {
  SDL_SetRenderTarget(Ctx().renderer, target);
  ++framesDrawn;
  copies = 0;
  for (auto& row : coverage)
    for (std::uint64_t& word : row) word = 0;
  int first = -1;
  for (int i = list.count - 1; i >= 0; --i) {
    const DrawCommand& c = list.commands[i];
    keep[i] = !Hidden(c);
    if (!keep[i]) continue;
    first = i;
    if (Occludes(c)) Cover(c.dst);
  }
  // The first draw left lies on the cleared screen alone.
  const bool preblend = list.cleared && first >= 0 && UsesPreblend(list.commands[first]);
  if (preblend) {
    FillPreblend(*list.commands[first].preblend, list.commands[first].alpha, target);
    Cover(list.commands[first].dst);  // mixed with black already, copied over everything
  }

  Context& ctx = Ctx();
  if (list.cleared && !Covered(SDL_Rect{0, 0, kScreenWidth, kScreenHeight})) {
    SDL_SetRenderDrawColor(ctx.renderer, 0, 0, 0, 255);
    SDL_RenderClear(ctx.renderer);
  }
  for (int i = SDL_max(first, 0); i < list.count; ++i)
    if (keep[i]) Draw(list.commands[i], preblend && i == first);
}

}  // namespace

void QueueClear() {
  queued->count = 0;
  queued->cleared = true;
}

void QueueDraw(const DrawCommand& command) {
  if (queued->count == kMaxCommands) DrawQueued();  // a very busy frame is drawn in parts
  queued->commands[queued->count++] = command;
}

bool DrawQueued() {
  if (!queued->cleared && queued->count == 0) return false;
  const bool unchanged = queued->cleared && drawnValid && SameList(*queued, *drawn);
  if (!unchanged && queued->cleared) {
    std::swap(queued, drawn);
    drawnValid = true;
    backBufferCurrent = false;
  } else if (!unchanged) {
    UpdateBackBuffer();
    Render(*queued, Ctx().backBuffer);
    // A list drawn over the last frame can only be told equal with that frame too.
    drawnValid = false;
  }
  queued->count = 0;
  queued->cleared = false;
  return !unchanged;
}

bool FrameIsAList() { return drawnValid; }

void DrawFrameHere() {
  if (drawnValid) Render(*drawn, nullptr);
}

void UpdateBackBuffer() {
  if (!backBufferCurrent && drawnValid) Render(*drawn, Ctx().backBuffer);
  backBufferCurrent = true;
}

void ForgetDrawnFrame() {
  drawnValid = false;
  backBufferCurrent = true;
}

VisibleArea FindVisibleArea(const Uint8* rgba, int stride, int width, int height) {
  VisibleArea area;
  area.opaque = true;
  const int start = visibleRectsUsed;
  for (int top = 0; top < height; top += kBandRows) {
    int left = width, right = -1, first = -1, last = -1;
    for (int y = top; y < SDL_min(top + kBandRows, height); ++y) {
      const Uint8* row = rgba + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        const Uint8 a = row[4 * x + 3];
        if (a != 255) area.opaque = false;
        if (a == 0) continue;
        left = SDL_min(left, x);
        right = SDL_max(right, x);
        if (first < 0) first = y;
        last = y;
      }
    }
    if (right < 0) continue;
    const SDL_Rect band{left, first, right - left + 1, last - first + 1};
    SDL_Rect* previous = visibleRectsUsed > start ? &visibleRects[visibleRectsUsed - 1] : nullptr;
    if (previous != nullptr && previous->x == band.x && previous->w == band.w &&
        previous->y + previous->h == band.y) {
      previous->h += band.h;
    } else if (visibleRectsUsed < kMaxVisibleRects) {
      visibleRects[visibleRectsUsed++] = band;
    } else {
      visibleRectsUsed = start;  // no room: the picture is drawn whole
      area.opaque = false;
      return area;
    }
  }
  area.rects = &visibleRects[start];
  area.count = visibleRectsUsed - start;
  return area;
}

void ReleaseVisibleAreas() {
  visibleRectsUsed = 0;
  drawnValid = false;
  backBufferCurrent = true;
  queued->count = 0;
  queued->cleared = false;
}

}  // namespace sdl_platform

namespace sdl_test {

int FramesDrawn() { return sdl_platform::framesDrawn; }
int CopiesInLastFrame() { return sdl_platform::copies; }

}  // namespace sdl_test
