// The frame's draw list: culling, the cheapest equal way to draw each entry,
// and skipping a frame equal to the one already drawn. Nothing here allocates:
// the lists, the coverage map and the visible areas are fixed tables.
#include "platform/sdl/sdl_draw_list.h"

#include <cstdint>
#include <utility>

#include "platform/drawing.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/sdl_test_hooks.h"

namespace sdl_platform {
namespace {

constexpr int kMaxCommands = drawing::kMaxDraws;
constexpr int kBandRows = 8;  // visible areas are found per band of this many rows
constexpr int kMaxVisibleRects = 8192;
constexpr int kMinGap = 8;  // fully transparent columns that split a band
constexpr int kMaxPictureWidth = 4096;  // as the picture loader allows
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

SDL_Rect visibleRects[kMaxVisibleRects];
bool columnSeen[kMaxPictureWidth];
int visibleRectsUsed = 0;

// One bit per screen pixel.
using Bitmap = std::uint64_t[kScreenHeight][kWordsPerRow];

// Covered by an opaque draw later in the frame.
Bitmap coverage;

// Draws in the order they go out: runs of draws that share no pixel are
// grouped by picture, so the renderer batches them (no pixel can tell).
int order[kMaxCommands];
Bitmap taken;  // pixels of the run being gathered
constexpr int kMaxGroups = 32;

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

bool Same(const DrawCommand& a, const DrawCommand& b) {
  return a.texture == b.texture && a.solid == b.solid && a.preblend == b.preblend && a.visible == b.visible &&
         a.visibleCount == b.visibleCount && a.opaque == b.opaque && a.alpha == b.alpha &&
         SameRect(a.source, b.source) && SameRect(a.dst, b.dst);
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

// Calls visit(word, mask) for every word of the bitmap that rect (on screen)
// touches, with the bits it touches; stops when visit returns false.
template <typename Visit>
bool EachWord(Bitmap& bits, const SDL_Rect& r, Visit visit) {
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w;) {
      const int word = x / 64;
      const int end = SDL_min(r.x + r.w, (word + 1) * 64);
      if (!visit(bits[y][word], Mask(x - word * 64, end - word * 64))) return false;
      x = end;
    }
  }
  return true;
}

bool Covered(const SDL_Rect& rect) {
  SDL_Rect r;
  if (!ClipToScreen(rect, r)) return true;
  return EachWord(coverage, r, [](std::uint64_t word, std::uint64_t m) { return (word & m) == m; });
}

void Cover(const SDL_Rect& rect) {
  SDL_Rect r;
  if (!ClipToScreen(rect, r)) return;
  EachWord(coverage, r, [](std::uint64_t& word, std::uint64_t m) {
    word |= m;
    return true;
  });
}

SDL_Rect Part(const SDL_Rect& origin, const SDL_Rect& part) {
  return SDL_Rect{origin.x + part.x, origin.y + part.y, part.w, part.h};
}

// Every pixel the command changes on screen is under an opaque draw that follows.
bool Hidden(const DrawCommand& c) {
  if (c.visible == nullptr) return Covered(c.dst);
  for (int i = 0; i < c.visibleCount; ++i)
    if (!Covered(Part(c.dst, c.visible[i]))) return false;
  return true;
}

bool Occludes(const DrawCommand& c) { return c.alpha == 255 && c.opaque; }

bool UsesPreblend(const DrawCommand& c) {
  return c.preblend != nullptr && c.preblend->target != nullptr && c.alpha < 255;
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
  if (overClearedScreen && UsesPreblend(c)) {
    SDL_RenderCopy(renderer, c.preblend->target, &c.source, &c.dst);
    return;
  }
  // Blending a fully opaque picture at full opacity changes nothing but the cost.
  if (c.alpha == 255 && c.opaque && c.solid != nullptr) {
    SDL_RenderCopy(renderer, c.solid, &c.source, &c.dst);
    return;
  }
  SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaMod(c.texture, c.alpha);
  if (c.visible == nullptr) {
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

// r is on screen.
bool AnyTaken(const SDL_Rect& r) {
  return !EachWord(taken, r, [](std::uint64_t word, std::uint64_t m) { return (word & m) == 0; });
}

void Take(const SDL_Rect& r, bool on) {
  EachWord(taken, r, [on](std::uint64_t& word, std::uint64_t m) {
    word = on ? word | m : word & ~m;
    return true;
  });
}

// The picture a draw copies from: what the renderer batches by.
SDL_Texture* SourceOf(const DrawCommand& c) {
  return c.alpha == 255 && c.opaque && c.solid != nullptr ? c.solid : c.texture;
}
bool SameBatch(const DrawCommand& a, const DrawCommand& b) { return SourceOf(a) == SourceOf(b); }

// Stable-groups order[from, to) by batch; left as it is with too many kinds.
void GroupRun(const DrawList& list, int from, int to) {
  int kinds[kMaxGroups];
  int counts[kMaxGroups];
  int kindCount = 0;
  for (int i = from; i < to; ++i) {
    int k = 0;
    while (k < kindCount && !SameBatch(list.commands[kinds[k]], list.commands[order[i]])) ++k;
    if (k == kindCount) {
      if (kindCount == kMaxGroups) return;
      kinds[kindCount] = order[i];
      counts[kindCount++] = 0;
    }
    ++counts[k];
  }
  if (kindCount < 2) return;
  int grouped[kMaxCommands];
  int next[kMaxGroups];
  for (int k = 0, at = from; k < kindCount; at += counts[k++]) next[k] = at;
  for (int i = from; i < to; ++i) {
    int k = 0;
    while (!SameBatch(list.commands[kinds[k]], list.commands[order[i]])) ++k;
    grouped[next[k]++] = order[i];
  }
  for (int i = from; i < to; ++i) order[i] = grouped[i];
}

// Puts the kept draws from first on into order[]; returns how many.
int OrderDraws(const DrawList& list, int first) {
  int n = 0;
  int runStart = 0;
  auto endRun = [&]() {
    GroupRun(list, runStart, n);
    for (int i = runStart; i < n; ++i) {
      SDL_Rect r;
      if (ClipToScreen(list.commands[order[i]].dst, r)) Take(r, false);
    }
    runStart = n;
  };
  for (int i = SDL_max(first, 0); i < list.count; ++i) {
    if (!keep[i]) continue;
    const DrawCommand& c = list.commands[i];
    SDL_Rect r;
    const bool onScreen = ClipToScreen(c.dst, r);
    if (onScreen && AnyTaken(r)) endRun();
    order[n++] = i;
    if (onScreen) Take(r, true);
  }
  endRun();
  return n;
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
  const int n = OrderDraws(list, first);
  batches = 0;
  for (int k = 0; k < n; ++k) {
    if (k == 0 || !SameBatch(list.commands[order[k]], list.commands[order[k - 1]])) ++batches;
    Draw(list.commands[order[k]], preblend && order[k] == first);
  }
}

}  // namespace

int framesDrawn = 0;
int copies = 0;
int batches = 0;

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
  if (width > kMaxPictureWidth) {
    area.opaque = false;  // drawn whole, blended
    return area;
  }
  auto alphaAt = [&](int x, int y) { return rgba[static_cast<std::ptrdiff_t>(y) * stride + 4 * x + 3]; };
  for (int top = 0; top < height; top += kBandRows) {
    const int bottom = SDL_min(top + kBandRows, height);
    for (int x = 0; x < width; ++x) {
      bool seen = false;
      for (int y = top; y < bottom; ++y) {
        if (alphaAt(x, y) != 255) area.opaque = false;
        seen = seen || alphaAt(x, y) != 0;
      }
      columnSeen[x] = seen;
    }
    for (int x = 0; x < width;) {
      if (!columnSeen[x]) {
        ++x;
        continue;
      }
      // A run of visible columns; a gap narrower than kMinGap stays in it.
      int last = x;
      for (int next = x + 1; next < width && next - last <= kMinGap; ++next)
        if (columnSeen[next]) last = next;
      int first = bottom;
      int lowest = top;
      for (int y = top; y < bottom; ++y)
        for (int c = x; c <= last; ++c)
          if (alphaAt(c, y) != 0) {
            first = SDL_min(first, y);
            lowest = y;
          }
      const SDL_Rect piece{x, first, last - x + 1, lowest - first + 1};
      x = last + 1;
      // The same columns right above grow down instead.
      SDL_Rect* above = nullptr;
      for (int i = start; i < visibleRectsUsed; ++i)
        if (visibleRects[i].x == piece.x && visibleRects[i].w == piece.w &&
            visibleRects[i].y + visibleRects[i].h == piece.y)
          above = &visibleRects[i];
      if (above != nullptr) {
        above->h += piece.h;
      } else if (visibleRectsUsed < kMaxVisibleRects) {
        visibleRects[visibleRectsUsed++] = piece;
      } else {
        visibleRectsUsed = start;  // no room: the picture is drawn whole
        area.opaque = false;
        return area;
      }
    }
  }
  area.rects = &visibleRects[start];
  area.count = visibleRectsUsed - start;
  return area;
}

void MoveVisibleArea(const VisibleArea& area, int dx, int dy) {
  if (area.rects == nullptr) return;
  SDL_Rect* rects = visibleRects + (area.rects - visibleRects);
  for (int i = 0; i < area.count; ++i) {
    rects[i].x += dx;
    rects[i].y += dy;
  }
}

void ReleaseVisibleAreas() {
  visibleRectsUsed = 0;
  drawnValid = false;
  backBufferCurrent = true;
  queued->count = 0;
  queued->cleared = false;
}

}  // namespace sdl_platform
