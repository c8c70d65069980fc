// Pictures: PNG files decoded with libpng into RGBA textures; handles are
// indexes into a fixed table of cells (a whole picture is one cell).
#include <malloc.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "platform/drawing.h"
#include "platform/platform.h"
#include "platform/sdl/png_file.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/sdl_draw_list.h"

namespace sdl_platform {
namespace {

constexpr int kMaxTextures = drawing::kMaxPictures;
using drawing::kMaxHandles;
using drawing::kMaxTurnedCell;
using drawing::kQuarterTurns;
// Each picture is held in several copies, each always drawn the same way: one
// for draws at full opacity, one for draws with an opacity below 255, and
// (for pictures from files) one in the back buffer's own format drawn without
// blending. The software renderer sets a texture up anew, allocating, whenever
// it is drawn in another way than the time before.
struct Twin {
  SDL_Texture* opaque = nullptr;
  SDL_Texture* faded = nullptr;
  SDL_Texture* solid = nullptr;
  Preblend preblend;  // fully opaque whole pictures only
  SDL_Texture* For(Uint8 alpha) const { return alpha == 255 ? opaque : faded; }
  void Destroy() {
    // A fully opaque picture's full-opacity draws use the solid copy: one texture.
    if (solid == opaque) solid = nullptr;
    for (SDL_Texture* t : {opaque, faded, solid, preblend.target})
      if (t != nullptr) SDL_DestroyTexture(t);
    *this = Twin{};
  }
};

struct Cell {
  bool used = false;
  int texture = -1;  // index into textures
  SDL_Rect source{};
  // Where the cell's pixels lie in the picture as drawn: unturned, then each
  // turn. Not zero for a picture kept only as the box around what shows.
  SDL_Point offset[kQuarterTurns]{};
  // The cell turned by 1, 2 and 3 quarter turns: the software renderer would
  // otherwise build a rotated copy on every draw.
  Twin turned[kQuarterTurns];
  VisibleArea area[kQuarterTurns];  // unturned, then each turn
};

Twin textures[kMaxTextures];
Cell cells[kMaxHandles];

// One line for a picture that is there but cannot be used; a missing one is
// no error (the game runs on without it).
void ReportSkipped(const char* path, const char* reason) {
  if (reason[0] != '\0') std::fprintf(stderr, "velmora: picture \"%s\" skipped: %s\n", path, reason);
}

int FreeTextureSlot() {
  for (int i = 0; i < kMaxTextures; ++i)
    if (textures[i].opaque == nullptr) return i;
  return -1;
}

int CountFreeCells() {
  int n = 0;
  for (const Cell& cell : cells) n += cell.used ? 0 : 1;
  return n;
}

int TakeCell(int texture, SDL_Rect source) {
  for (int i = 0; i < kMaxHandles; ++i) {
    if (!cells[i].used) {
      cells[i] = Cell{};
      cells[i].used = true;
      cells[i].texture = texture;
      cells[i].source = source;
      return i;
    }
  }
  return kNoImage;
}

// Sets a new texture up for the draws it will get: blended, at full or at
// partial opacity.
void Ready(SDL_Texture* t, Uint8 alpha) {
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaMod(t, alpha);
  WarmTexture(t);
}

// The part r of the decoded picture as a texture.
SDL_Texture* PictureTexture(const PngImage& png, Uint32 format, const SDL_Rect& r) {
  // Streaming, not static: the software renderer run-length encodes static
  // textures and encodes them again, allocating, whenever their opacity changes.
  SDL_Texture* t = SDL_CreateTexture(Ctx().renderer, format, SDL_TEXTUREACCESS_STREAMING, r.w, r.h);
  if (t == nullptr) return nullptr;
  const int pitch = static_cast<int>(PNG_IMAGE_ROW_STRIDE(png.image));
  const png_byte* from = png.pixels.get() + static_cast<std::ptrdiff_t>(r.y) * pitch + 4 * r.x;
  if (format == SDL_PIXELFORMAT_RGBA32) {
    SDL_UpdateTexture(t, nullptr, from, pitch);
    return t;
  }
  void* pixels = nullptr;
  int texturePitch = 0;
  if (SDL_LockTexture(t, nullptr, &pixels, &texturePitch) != 0 ||
      SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGBA32, from, pitch, format, pixels, texturePitch) != 0) {
    SDL_DestroyTexture(t);
    return nullptr;
  }
  SDL_UnlockTexture(t);
  return t;
}

// Copies without blending, in the back buffer's format: a plain copy of rows.
SDL_Texture* SolidTexture(const PngImage& png, const SDL_Rect& r) {
  SDL_Texture* t = PictureTexture(png, SDL_PIXELFORMAT_ARGB8888, r);
  if (t == nullptr) return nullptr;
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  WarmTexture(t);
  return t;
}

// Decodes the file for a free texture slot; false on any failure.
bool DecodeForSlot(const char* path, PngImage& png) {
  if (!Ctx().running || path == nullptr || FreeTextureSlot() < 0) return false;
  PngFailure failure;
  if (!DecodePngFile(path, png, failure)) {
    ReportSkipped(path, failure.reason);
    return false;
  }
  return true;
}

// Which copies a picture keeps: a whole picture that is fully opaque is only
// ever copied without blending at full opacity, one with see-through pixels
// only ever blended; tile sheets get both, as their cells differ.
enum class Copies { kBoth, kSolidOnly, kBlendedOnly };

// Makes textures of the part r of the decoded picture in a free slot; -1 on failure.
int MakeTextures(const PngImage& png, Copies copies, const SDL_Rect& r) {
  const int slot = FreeTextureSlot();
  if (slot < 0) return -1;
  Twin twin;
  if (copies != Copies::kSolidOnly) twin.opaque = PictureTexture(png, SDL_PIXELFORMAT_RGBA32, r);
  twin.faded = PictureTexture(png, SDL_PIXELFORMAT_RGBA32, r);
  if (copies != Copies::kBlendedOnly) twin.solid = SolidTexture(png, r);
  if (copies == Copies::kSolidOnly) twin.opaque = twin.solid;
  if (twin.opaque == nullptr || twin.faded == nullptr || (copies != Copies::kBlendedOnly && twin.solid == nullptr)) {
    twin.Destroy();
    return -1;
  }
  if (twin.opaque != twin.solid) Ready(twin.opaque, 255);
  Ready(twin.faded, 128);
  textures[slot] = twin;
  return slot;
}

// The decoded rows are gone once the textures hold the picture; hand their
// pages back rather than keep them for a picture that never comes.
void ReturnFreedMemory() { malloc_trim(0); }

VisibleArea AreaOf(const PngImage& png, const SDL_Rect& r) {
  const int stride = static_cast<int>(PNG_IMAGE_ROW_STRIDE(png.image));
  return FindVisibleArea(png.pixels.get() + static_cast<std::ptrdiff_t>(r.y) * stride + 4 * r.x, stride, r.w,
                         r.h);
}

// A fully opaque picture drawn at a partial opacity over the cleared screen
// is mixed once and copied from then on. The target is made here and filled
// once at an opacity now, so the first real use only mixes again.
void MakePreblend(Twin& twin, int width, int height) {
  Context& c = Ctx();
  SDL_Texture* target =
      SDL_CreateTexture(c.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
  if (target == nullptr) return;
  SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
  twin.preblend = Preblend{twin.faded, target, -1};
  SDL_SetRenderTarget(c.renderer, target);
  SDL_SetRenderDrawColor(c.renderer, 0, 0, 0, 255);
  SDL_RenderClear(c.renderer);
  SDL_RenderCopy(c.renderer, twin.faded, nullptr, nullptr);
  SDL_SetRenderTarget(c.renderer, c.backBuffer);
  WarmTexture(target);
}

// The box around the visible rectangles, or the whole picture when there are none to go by.
SDL_Rect BoundsOf(const VisibleArea& area, const SDL_Rect& whole) {
  if (area.opaque || area.rects == nullptr || area.count == 0) return whole;
  SDL_Rect box = area.rects[0];
  for (int i = 1; i < area.count; ++i) SDL_UnionRect(&box, &area.rects[i], &box);
  // Turned about its middle, a box whose sides differ by an odd number would
  // land half a pixel off: one more column (or row) where there is room.
  if ((box.w - box.h) % 2 != 0) {
    if (box.x + box.w < whole.w) ++box.w;
    else if (box.x > 0) --box.x, ++box.w;
    else if (box.y + box.h < whole.h) ++box.h;
    else if (box.y > 0) --box.y, ++box.h;
  }
  return box;
}

// Where a box of a width x height picture lies once the picture is turned
// clockwise by each number of quarter turns.
void SetOffsets(Cell& cell, const SDL_Rect& box, int width, int height) {
  cell.offset[0] = SDL_Point{box.x, box.y};
  cell.offset[1] = SDL_Point{height - box.y - box.h, box.x};
  cell.offset[2] = SDL_Point{width - box.x - box.w, height - box.y - box.h};
  cell.offset[3] = SDL_Point{box.y, width - box.x - box.w};
}

const Cell* CellOf(int handle) {
  if (handle < 0 || handle >= kMaxHandles || !cells[handle].used) return nullptr;
  return &cells[handle];
}

// One draw of texture t with the opacity in force.
DrawCommand CommandFor(SDL_Texture* t, const VisibleArea& area) {
  Context& c = Ctx();
  c.frameClean = false;
  DrawCommand command;
  command.texture = t;
  command.alpha = c.alpha;
  command.visible = area.rects;
  command.visibleCount = area.count;
  command.opaque = area.opaque;
  return command;
}

// The visible area of a texture drawn into (at start-up only).
VisibleArea ReadArea(SDL_Texture* t) {
  Context& c = Ctx();
  int w = 0;
  int h = 0;
  SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
  static Uint8 pixels[kMaxTurnedCell * kMaxTurnedCell * 4];
  if (w > kMaxTurnedCell || h > kMaxTurnedCell) return VisibleArea{};
  SDL_SetRenderTarget(c.renderer, t);
  const bool ok = SDL_RenderReadPixels(c.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels, w * 4) == 0;
  SDL_SetRenderTarget(c.renderer, c.backBuffer);
  return ok ? FindVisibleArea(pixels, w * 4, w, h) : VisibleArea{};
}

SDL_Texture* TurnedTexture(const Cell& cell, int turns) {
  Context& c = Ctx();
  const SDL_Rect& s = cell.source;
  const bool sideways = turns % 2 == 1;
  SDL_Texture* t = SDL_CreateTexture(c.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     sideways ? s.h : s.w, sideways ? s.w : s.h);
  if (t == nullptr) return nullptr;
  SDL_Texture* source = textures[cell.texture].opaque;
  SDL_SetRenderTarget(c.renderer, t);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(c.renderer, 0, 0, 0, 0);
  SDL_RenderClear(c.renderer);
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_SetTextureAlphaMod(source, 255);
  const SDL_Rect dst{(sideways ? s.h - s.w : 0) / 2, (sideways ? s.w - s.h : 0) / 2, s.w, s.h};
  SDL_RenderCopyEx(c.renderer, source, &s, &dst, 90.0 * turns, nullptr, SDL_FLIP_NONE);
  SDL_SetRenderTarget(c.renderer, c.backBuffer);
  // Drawn into the back buffer again from now on, as before.
  if (source == textures[cell.texture].solid) SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  else Ready(source, 255);
  return t;
}

// The cell turned, made on first use.
SDL_Texture* TurnedCell(Cell& cell, int turns, Uint8 alpha) {
  Twin& twin = cell.turned[turns];
  if (twin.opaque == nullptr) {
    twin.opaque = TurnedTexture(cell, turns);
    twin.faded = TurnedTexture(cell, turns);
    if (twin.opaque == nullptr || twin.faded == nullptr) {
      twin.Destroy();
      return nullptr;
    }
    Ready(twin.opaque, 255);
    Ready(twin.faded, 128);
    cell.area[turns] = ReadArea(twin.opaque);
  }
  return twin.For(alpha);
}

}  // namespace

void ReleaseImages() {
  for (Cell& cell : cells) {
    for (Twin& t : cell.turned) t.Destroy();
    cell = Cell{};
  }
  for (Twin& t : textures) t.Destroy();
  ReleaseVisibleAreas();
}

}  // namespace sdl_platform

using namespace sdl_platform;

int SetWindowIcon(const unsigned char* png, int bytes) {
  using namespace sdl_platform;
  SDL_Window* window = Ctx().window;
  PngImage image;
  PngFailure failure;
  if (window == nullptr || png == nullptr || bytes <= 0 ||
      !DecodePngBytes(png, static_cast<std::size_t>(bytes), image, failure))
    return -1;
  const int w = static_cast<int>(image.image.width), h = static_cast<int>(image.image.height);
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(image.pixels.get(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return -1;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
  return 0;
}

int LoadImage(const char* path) {
  if (CountFreeCells() < 1) return kNoImage;
  int handle = kNoImage;
  {
    PngImage png;
    if (!DecodeForSlot(path, png)) return kNoImage;
    const SDL_Rect whole{0, 0, static_cast<int>(png.image.width), static_cast<int>(png.image.height)};
    const VisibleArea area = AreaOf(png, whole);
    // Only what shows is kept: an overlay is mostly see-through.
    const SDL_Rect box = BoundsOf(area, whole);
    const int texture = MakeTextures(png, area.opaque ? Copies::kSolidOnly : Copies::kBlendedOnly, box);
    if (texture < 0) return kNoImage;
    handle = TakeCell(texture, SDL_Rect{0, 0, box.w, box.h});
    MoveVisibleArea(area, -box.x, -box.y);
    cells[handle].area[0] = area;
    SetOffsets(cells[handle], box, whole.w, whole.h);
    if (area.opaque) MakePreblend(textures[texture], whole.w, whole.h);
  }
  ReturnFreedMemory();
  return handle;
}

int LoadDividedImage(const char* path, int total, int across, int down, int cellWidth,
                     int cellHeight, int* handles) {
  if (handles == nullptr || total <= 0) return -1;
  for (int i = 0; i < total; ++i) handles[i] = kNoImage;
  const drawing::Grid grid{total, across, down, cellWidth, cellHeight};
  if (!grid.Valid() || CountFreeCells() < total) return -1;
  PngImage png;
  if (!DecodeForSlot(path, png)) return -1;
  const int w = static_cast<int>(png.image.width);
  const int h = static_cast<int>(png.image.height);
  const int texture = MakeTextures(png, Copies::kBoth, SDL_Rect{0, 0, w, h});
  if (texture < 0) return -1;
  // A picture too small for the cells asked for is refused as a whole.
  char reason[128];
  if (grid.TooSmall(w, h, reason, sizeof reason)) {
    ReportSkipped(path, reason);
    textures[texture].Destroy();
    return -1;
  }
  for (int i = 0; i < total; ++i) {
    const drawing::Box cell = grid.Cell(i);
    const SDL_Rect source{cell.x, cell.y, cell.w, cell.h};
    handles[i] = TakeCell(texture, source);
    cells[handles[i]].area[0] = AreaOf(png, source);
    // Tiles are drawn turned by quarter turns; have those ready before any pass.
    if (grid.TurnsMade())
      for (int turns = 1; turns < kQuarterTurns; ++turns) TurnedCell(cells[handles[i]], turns, 255);
  }
  png.pixels.reset();
  ReturnFreedMemory();
  return 0;
}

int DrawImage(int x, int y, int handle) {
  const Cell* cell = CellOf(handle);
  if (cell == nullptr || !Ctx().running) return -1;
  const Twin& twin = textures[cell->texture];
  DrawCommand command = CommandFor(twin.For(Ctx().alpha), cell->area[0]);
  command.solid = twin.solid;
  command.preblend = twin.preblend.target != nullptr ? &textures[cell->texture].preblend : nullptr;
  command.source = cell->source;
  command.dst = SDL_Rect{x + cell->offset[0].x, y + cell->offset[0].y, cell->source.w, cell->source.h};
  QueueDraw(command);
  return 0;
}

int DrawTurnedTile(int x, int y, int handle, int quarterTurns) {
  if (handle < 0 || handle >= kMaxHandles || !cells[handle].used || !Ctx().running) return -1;
  const int turns = drawing::QuarterTurns(quarterTurns);
  if (turns == 0) return DrawImage(x, y, handle);
  Cell& cell = cells[handle];
  SDL_Texture* t = TurnedCell(cell, turns, Ctx().alpha);
  if (t == nullptr) return -1;
  int w = 0;
  int h = 0;
  SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
  DrawCommand command = CommandFor(t, cell.area[turns]);
  command.source = SDL_Rect{0, 0, w, h};
  command.dst = SDL_Rect{x + cell.offset[turns].x, y + cell.offset[turns].y, w, h};
  QueueDraw(command);
  return 0;
}
