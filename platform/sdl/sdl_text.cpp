// Text: the game's own font (assets/font/velmora-text.ttf, built into the
// program, so the same pixels on every machine), drawn 16 pixels high from a
// cache of glyphs, one per character and colour, kept side by side in one
// texture so that a line of text is one batch.
// Tinting one white texture instead would make the software renderer rebuild
// its blitter, allocating, whenever a character changes colour.
#include <SDL_ttf.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/drawing.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/sdl_draw_list.h"
#include "platform/sdl/sdl_test_hooks.h"
#include "velmora_text_font.h"

namespace sdl_platform {
namespace {

constexpr int kFontPixels = 16;
constexpr int kCacheSize = 2048;  // a power of two; the game uses about 100 characters in 4 colours
using drawing::kTextBufferSize;
constexpr int kAtlasSide = 512;  // room for about 900 glyphs; any more get textures of their own

// Every character the game draws that is not ASCII.
constexpr char32_t kGameCharacters[] = U"リトライ回数座標配列■";

struct Glyph {
  char32_t codepoint = 0;
  Colour colour = 0;
  bool used = false;
  SDL_Texture* texture = nullptr;  // the atlas or its own; null for blank glyphs such as the space
  SDL_Rect source{};
  int width = 0;
  int height = 0;
  int advance = 0;
};

TTF_Font* font = nullptr;
// The font UseTextFont hands over, if any.
const void* otherFont = nullptr;
std::size_t otherFontBytes = 0;
char otherFontName[1024] = {};
Glyph cache[kCacheSize];
SDL_Texture* atlas = nullptr;
int atlasX = 0;
int atlasY = 0;
int shelfHeight = 0;  // of the row of glyphs being filled
char textBuffer[kTextBufferSize];

int AdvanceOf(TTF_Font* f, char32_t cp) {
  int advance = 0;
  if (TTF_GlyphMetrics32(f, cp, nullptr, nullptr, nullptr, nullptr, &advance) != 0) return 0;
  return advance;
}

unsigned Slot(char32_t cp, Colour colour) {
  return ((static_cast<unsigned>(cp) ^ (colour * 40503u)) * 2654435761u) & (kCacheSize - 1);
}

// Puts the glyph's pixels into the atlas, as they are; false when they do not fit.
bool PlaceInAtlas(const SDL_Surface* surface, SDL_Rect& place) {
  if (surface->format->format != SDL_PIXELFORMAT_ARGB8888 || surface->w > kAtlasSide) return false;
  if (atlas == nullptr) {
    atlas = SDL_CreateTexture(Ctx().renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kAtlasSide,
                              kAtlasSide);
    if (atlas == nullptr) return false;
    SDL_SetTextureBlendMode(atlas, SDL_BLENDMODE_BLEND);
    WarmTexture(atlas);
  }
  if (atlasX + surface->w > kAtlasSide) {
    atlasX = 0;
    atlasY += shelfHeight;
    shelfHeight = 0;
  }
  if (atlasY + surface->h > kAtlasSide) return false;
  place = SDL_Rect{atlasX, atlasY, surface->w, surface->h};
  if (SDL_UpdateTexture(atlas, &place, surface->pixels, surface->pitch) != 0) return false;
  atlasX += surface->w;
  shelfHeight = SDL_max(shelfHeight, surface->h);
  return true;
}

// The cached glyph for cp in colour, rasterised on first use; null when the cache is full.
const Glyph* GlyphFor(char32_t cp, Colour colour) {
  unsigned i = Slot(cp, colour);
  for (int probes = 0; probes < kCacheSize; ++probes, i = (i + 1) & (kCacheSize - 1)) {
    Glyph& g = cache[i];
    if (g.used && g.codepoint == cp && g.colour == colour) return &g;
    if (g.used) continue;
    g = Glyph{};
    g.used = true;
    g.codepoint = cp;
    g.colour = colour;
    g.advance = AdvanceOf(font, cp);
    ++glyphsRasterised;
    if (!TTF_GlyphIsProvided32(font, cp)) ++glyphsMissing;
    const SDL_Color c{static_cast<Uint8>(colour >> 16), static_cast<Uint8>(colour >> 8),
                      static_cast<Uint8>(colour), 255};
    SDL_Surface* surface = TTF_RenderGlyph32_Blended(font, cp, c);
    if (surface != nullptr && PlaceInAtlas(surface, g.source)) {
      g.texture = atlas;
    } else if (surface != nullptr) {
      // Streaming for the same reason as pictures: no re-encoding when drawn
      // with another opacity.
      g.source = SDL_Rect{0, 0, surface->w, surface->h};
      g.texture = SDL_CreateTexture(Ctx().renderer, surface->format->format,
                                    SDL_TEXTUREACCESS_STREAMING, surface->w, surface->h);
      if (g.texture != nullptr) {
        ++glyphsOnTheirOwn;
        SDL_UpdateTexture(g.texture, nullptr, surface->pixels, surface->pitch);
        SDL_SetTextureBlendMode(g.texture, SDL_BLENDMODE_BLEND);
        WarmTexture(g.texture);
      }
    }
    if (surface != nullptr) {
      g.width = surface->w;
      g.height = surface->h;
      SDL_FreeSurface(surface);
    }
    return &g;
  }
  return nullptr;
}

// Decodes one UTF-8 character at *p and moves past it; malformed bytes give U+FFFD.
char32_t NextCodepoint(const unsigned char*& p) {
  const unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return U'\uFFFD';
  }
  for (int i = 0; i < extra; ++i) {
    if ((*p & 0xC0) != 0x80) return U'\uFFFD';  // stop before the byte that breaks it
    cp = (cp << 6) | (*p++ & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return U'\uFFFD';
  return cp;
}

// Calls draw(glyph, where) for each character of text that has pixels, set
// from (x, y) on, a new line under the last.
template <typename DrawGlyph>
void EachGlyph(int x, int y, Colour colour, const char* text, DrawGlyph draw) {
  int penX = x;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    const char32_t cp = NextCodepoint(p);
    if (cp == U'\n') {
      penX = x;
      y += kFontPixels;
      continue;
    }
    const Glyph* glyph = GlyphFor(cp, colour);
    if (glyph == nullptr) continue;
    if (glyph->texture != nullptr) draw(*glyph, SDL_Rect{penX, y, glyph->width, glyph->height});
    penX += glyph->advance;
  }
}

void DrawUtf8(int x, int y, Colour colour, const char* text) {
  Context& c = Ctx();
  c.frameClean = false;
  EachGlyph(x, y, colour, text, [&c](const Glyph& glyph, const SDL_Rect& dst) {
    DrawCommand command;
    command.texture = glyph.texture;
    command.alpha = c.alpha;
    command.source = glyph.source;
    command.dst = dst;
    QueueDraw(command);
  });
}

}  // namespace

int SetOtherFont(const void* bytes, std::size_t size, const char* name) {
  otherFont = bytes;
  otherFontBytes = size;
  std::snprintf(otherFontName, sizeof otherFontName, "%s", name);
  return 0;
}

char fontFile[1024] = {};
int glyphsRasterised = 0;
int glyphsMissing = 0;
int glyphsOnTheirOwn = 0;

int TextWidth(const char* utf8) {
  if (font == nullptr) return 0;
  int width = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    const Glyph* g = GlyphFor(NextCodepoint(p), 0xFFFFFF);
    if (g != nullptr) width += g->advance;
  }
  return width;
}

bool InitText() {
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "velmora: no text: %s\n", TTF_GetError());
    return false;
  }
  // Another font, read by the game (UseTextFont): such as the font the
  // built-in one was cut from.
  if (otherFont != nullptr) {
    font = TTF_OpenFontRW(SDL_RWFromConstMem(otherFont, static_cast<int>(otherFontBytes)), 1, kFontPixels);
    if (font != nullptr) {
      std::snprintf(fontFile, sizeof fontFile, "%s", otherFontName);
      return true;
    }
    std::fprintf(stderr, "velmora: cannot use the font %s: %s; using the built-in one\n", otherFontName,
                 TTF_GetError());
  }
  font = TTF_OpenFontRW(SDL_RWFromConstMem(kTextFontTtf, kTextFontTtfBytes), 1, kFontPixels);
  if (font == nullptr) {
    std::fprintf(stderr, "velmora: no text: the built-in font does not open: %s\n", TTF_GetError());
    return false;
  }
  std::snprintf(fontFile, sizeof fontFile, "%s", "built-in");
  return true;
}

// Rasterises every character the game draws in this colour now, at start-up,
// so that no pass has to.
void PrepareColour(Colour colour) {
  if (font == nullptr) return;
  for (char32_t cp = 0x20; cp < 0x7F; ++cp) GlyphFor(cp, colour);
  for (const char32_t* p = kGameCharacters; *p != 0; ++p) GlyphFor(*p, colour);
}

void ReleaseText() {
  for (Glyph& g : cache) {
    if (g.texture != nullptr && g.texture != atlas) SDL_DestroyTexture(g.texture);
    g = Glyph{};
  }
  if (atlas != nullptr) SDL_DestroyTexture(atlas);
  atlas = nullptr;
  atlasX = atlasY = shelfHeight = 0;
  glyphsOnTheirOwn = 0;
  if (font != nullptr) TTF_CloseFont(font);
  font = nullptr;
  fontFile[0] = '\0';
  if (TTF_WasInit() != 0) TTF_Quit();
}

}  // namespace sdl_platform

Colour MakeColour(int red, int green, int blue) {
  const auto colour = static_cast<Colour>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
  sdl_platform::PrepareColour(colour);
  return colour;
}

namespace sdl_platform {

void DrawTextNow(int x, int y, Colour colour, const char* text) {
  if (font == nullptr) return;
  SDL_Renderer* renderer = Ctx().renderer;
  EachGlyph(x, y, colour, text, [renderer](const Glyph& glyph, const SDL_Rect& dst) {
    // The frame's draws set their own blending and opacity on each copy.
    SDL_SetTextureBlendMode(glyph.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(glyph.texture, 255);
    SDL_RenderCopy(renderer, glyph.texture, &glyph.source, &dst);
  });
}

}  // namespace sdl_platform

int DrawFormattedText(int x, int y, Colour colour, const char* format, ...) {
  using namespace sdl_platform;
  if (!Ctx().running || font == nullptr || format == nullptr) return -1;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(textBuffer, sizeof textBuffer, format, args);
  va_end(args);
  if (n < 0) return -1;
  DrawUtf8(x, y, colour, textBuffer);  // longer text is cut at the buffer's end
  return 0;
}

int UseTextFont(const void* bytes, std::size_t size, const char* name) {
  return sdl_platform::SetOtherFont(bytes, size, name);
}
