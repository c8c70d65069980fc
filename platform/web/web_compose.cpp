// Composing the frame. The desktop game's software renderer mixes a
// see-through pixel (s over d, s's alpha a, the draw's opacity m) in one of
// three ways, by how the picture is held and drawn; each is kept here exactly,
// so the page shows the desktop's pixels:
//   a picture at full opacity:        d + ((s - d) * a >> 8)
//   a turned copy at full opacity:    (s * a >> 8) + (d * (255 - a) >> 8)
//   any picture at opacity m < 255:   a' = a * m / 255, s * a' / 255 + d * (255 - a') / 255
// with a fully opaque pixel copied and a fully transparent one left out.
#include "platform/web/web_compose.h"

#include <cstddef>
#include <cstring>

namespace web_compose {
namespace {

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xFF;
    h *= kFnvPrime;
  }
  return h;
}

std::uint64_t Fingerprint(const Draw& d) {
  std::uint64_t h = kFnvBasis;
  h = Mix(h, static_cast<std::uint64_t>(d.op) | static_cast<std::uint64_t>(d.turns) << 8 |
                 static_cast<std::uint64_t>(d.alpha) << 16);
  // A text's pixels live in a cache and may move: its key names them.
  h = Mix(h, d.key != 0 ? d.key : reinterpret_cast<std::uintptr_t>(d.picture));
  h = Mix(h, static_cast<std::uint32_t>(d.sx) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(d.sy)) << 32);
  h = Mix(h, static_cast<std::uint32_t>(d.sw) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(d.sh)) << 32);
  h = Mix(h, static_cast<std::uint32_t>(d.dx) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(d.dy)) << 32);
  return h;
}

// Copies and the three ways of mixing one pixel; s and d RGBA.
inline void Full(const std::uint8_t* s, std::uint8_t* d) {
  const int a = s[3];
  if (a == 0) return;
  if (a == 255) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2];
    return;
  }
  for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(d[c] + (((s[c] - d[c]) * a) >> 8));
}

inline void TurnedFull(const std::uint8_t* s, std::uint8_t* d) {
  const int a = s[3];
  if (a == 0) return;
  if (a == 255) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2];
    return;
  }
  for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(((s[c] * a) >> 8) + ((d[c] * (255 - a)) >> 8));
}

inline void Faded(const std::uint8_t* s, std::uint8_t* d, int m) {
  if (s[3] == 0) return;
  const int a = s[3] * m / 255;
  if (a == 0) return;
  for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(s[c] * a / 255 + (255 - a) * d[c] / 255);
}

// Where on screen pixel (u, v) of the turned part comes from in the picture.
inline const std::uint8_t* SourceOf(const Draw& d, int u, int v) {
  int i = u;
  int j = v;
  switch (d.turns) {
    case 1: i = v, j = d.sh - 1 - u; break;
    case 2: i = d.sw - 1 - u, j = d.sh - 1 - v; break;
    case 3: i = d.sw - 1 - v, j = u; break;
    default: break;
  }
  return d.picture->rgba + (static_cast<std::ptrdiff_t>(d.sy + j) * d.picture->width + d.sx + i) * 4;
}

// The whole picture mixed at opacity m over black, made when m changes.
const std::uint8_t* FadedOverBlack(const Draw& d) {
  Picture& p = *const_cast<Picture*>(d.picture);
  if (p.fadedAlpha != d.alpha) {
    const int n = p.width * p.height;
    for (int i = 0; i < n; ++i) {
      std::uint8_t* out = p.faded + 4 * i;
      out[0] = out[1] = out[2] = 0;
      out[3] = 255;
      Faded(p.rgba + 4 * i, out, d.alpha);
    }
    p.fadedAlpha = d.alpha;
  }
  return p.faded;
}

// Draws the rows [y0, y1) of d; overBlack: d is the first draw on the cleared screen.
void DrawRows(const Draw& d, std::uint8_t* pixels, int y0, int y1, bool overBlack) {
  int x0 = 0, top = 0, x1 = 0, bottom = 0;
  if (d.alpha <= 0 || d.picture == nullptr || !Bounds(d, x0, top, x1, bottom)) return;
  if (top < y0) top = y0;
  if (bottom > y1) bottom = y1;
  const bool copyFaded = overBlack && d.alpha < 255 && d.opaque && d.turns == 0 && d.picture->faded != nullptr;
  const std::uint8_t* faded = copyFaded ? FadedOverBlack(d) : nullptr;
  // A copy of whole screen-wide rows (the background) is one copy.
  if ((faded != nullptr || (d.alpha == 255 && d.opaque)) && d.turns == 0 && x0 == 0 && x1 == kWidth &&
      d.dx == 0 && d.sx == 0 && d.picture->width == kWidth) {
    const std::uint8_t* in = (faded != nullptr ? faded : d.picture->rgba) +
                             static_cast<std::ptrdiff_t>(d.sy + top - d.dy) * kWidth * 4;
    if (bottom > top)
      std::memcpy(pixels + static_cast<std::ptrdiff_t>(top) * kWidth * 4, in,
                  static_cast<std::size_t>(bottom - top) * kWidth * 4);
    return;
  }
  for (int y = top; y < bottom; ++y) {
    const int v = y - d.dy;
    if (d.turns == 0 || d.preTurned) {
      int from = x0;
      int to = x1;
      if (d.spans != nullptr) {
        // Fully transparent pixels change nothing: only the row's visible columns.
        if (d.dx + d.spans[v].first > from) from = d.dx + d.spans[v].first;
        if (d.dx + d.spans[v].end < to) to = d.dx + d.spans[v].end;
        if (from >= to) continue;
      }
      std::uint8_t* out = pixels + (static_cast<std::ptrdiff_t>(y) * kWidth + from) * 4;
      const std::ptrdiff_t at = (static_cast<std::ptrdiff_t>(d.sy + v) * d.picture->width + d.sx + from - d.dx) * 4;
      const std::uint8_t* in = (faded != nullptr ? faded : d.picture->rgba) + at;
      const int n = to - from;
      if ((d.alpha == 255 && d.opaque) || faded != nullptr) {
        // Alpha is not shown; the canvas's stays 255 as its rows are copied whole.
        std::memcpy(out, in, static_cast<std::size_t>(n) * 4);
      } else if (d.alpha == 255 && d.turns != 0) {
        for (int k = 0; k < n; ++k) TurnedFull(in + 4 * k, out + 4 * k);
      } else if (d.alpha == 255) {
        for (int k = 0; k < n; ++k) Full(in + 4 * k, out + 4 * k);
      } else {
        for (int k = 0; k < n; ++k) Faded(in + 4 * k, out + 4 * k, d.alpha);
      }
      continue;
    }
    std::uint8_t* out = pixels + (static_cast<std::ptrdiff_t>(y) * kWidth + x0) * 4;
    for (int x = x0; x < x1; ++x, out += 4) {
      const std::uint8_t* in = SourceOf(d, x - d.dx, v);
      // A turned cell is drawn from a turned copy in the back buffer's format.
      if (d.alpha < 255) Faded(in, out, d.alpha);
      else TurnedFull(in, out);
    }
  }
}

bool CoversTheScreen(const Draw& d) {
  return d.alpha == 255 && d.picture != nullptr && d.opaque && d.turns == 0 && d.dx <= 0 && d.dy <= 0 &&
         d.dx + d.sw >= kWidth && d.dy + d.sh >= kHeight;
}

// The last draw that hides everything before it, or 0.
int FirstSeen(const Draw* draws, int count) {
  for (int i = count - 1; i > 0; --i)
    if (CoversTheScreen(draws[i])) return i;
  return 0;
}

}  // namespace

bool FindSpans(const Picture& p, int x, int y, int width, int height, Span* spans) {
  bool opaque = true;
  for (int j = 0; j < height; ++j) {
    const std::uint8_t* row = p.rgba + (static_cast<std::ptrdiff_t>(y + j) * p.width + x) * 4;
    int first = width;
    int end = 0;
    for (int i = 0; i < width; ++i) {
      const int a = row[4 * i + 3];
      if (a != 255) opaque = false;
      if (a == 0) continue;
      if (i < first) first = i;
      end = i + 1;
    }
    spans[j] = first < end ? Span{static_cast<std::int16_t>(first), static_cast<std::int16_t>(end)} : Span{};
  }
  return opaque;
}

void Turn(const Picture& p, int x, int y, int width, int height, int turns, std::uint8_t* out) {
  Draw d;
  d.picture = &p;
  d.sx = x, d.sy = y, d.sw = width, d.sh = height, d.turns = turns;
  const int w = turns % 2 == 1 ? height : width;
  const int h = turns % 2 == 1 ? width : height;
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) std::memcpy(out + (static_cast<std::ptrdiff_t>(v) * w + u) * 4, SourceOf(d, u, v), 4);
}

bool Bounds(const Draw& d, int& x0, int& y0, int& x1, int& y1) {
  const bool sideways = d.turns % 2 == 1 && !d.preTurned;
  const int w = sideways ? d.sh : d.sw;
  const int h = sideways ? d.sw : d.sh;
  x0 = d.dx < 0 ? 0 : d.dx;
  y0 = d.dy < 0 ? 0 : d.dy;
  x1 = d.dx + w > kWidth ? kWidth : d.dx + w;
  y1 = d.dy + h > kHeight ? kHeight : d.dy + h;
  return x0 < x1 && y0 < y1;
}

void Frame::Start(bool cleared) {
  count_ = 0;
  cleared_ = cleared;
  for (std::uint64_t& r : rows_) r = cleared ? kFnvBasis : 0;
}

bool Frame::Add(const Draw& d) {
  if (count_ == kMaxDraws) return false;
  draws_[count_++] = d;
  // A draw that hides the whole screen starts every row afresh.
  if (cleared_ && CoversTheScreen(d))
    for (std::uint64_t& r : rows_) r = kFnvBasis;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (d.alpha <= 0 || !Bounds(d, x0, y0, x1, y1)) return true;
  // The draw's fingerprint is well mixed already: one step a row folds it in, in order.
  const std::uint64_t f = Fingerprint(d);
  for (int y = y0; y < y1; ++y) rows_[y] = (rows_[y] ^ f) * kFnvPrime;
  return true;
}

void ComposeRows(const Draw* draws, int count, bool cleared, std::uint8_t* pixels, int y0, int y1) {
  if (y0 >= y1) return;
  const int first = cleared ? FirstSeen(draws, count) : 0;
  // A first draw that fills the screen with its mix over black (a darkened
  // background) needs no black under it.
  const bool filled = count > 0 && (CoversTheScreen(draws[first]) ||
                                    (draws[first].alpha > 0 && draws[first].picture->faded != nullptr &&
                                     CoversTheScreen(draws[first].WithAlpha(255))));
  if (cleared && !filled) {
    static std::uint8_t black[kWidth * 4];
    if (black[3] == 0)
      for (int x = 0; x < kWidth; ++x) black[4 * x + 3] = 255;
    for (int y = y0; y < y1; ++y) std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * kWidth * 4, black, sizeof black);
  }
  for (int i = first; i < count; ++i) DrawRows(draws[i], pixels, y0, y1, cleared && i == first);
}

void Screen::Show(const Frame& frame, std::uint8_t* pixels, int& first, int& last) {
  first = last = 0;
  if (!frame.cleared()) {
    // Over the last frame: what it adds cannot be told from its rows alone.
    ComposeRows(frame.draws(), frame.count(), false, pixels, 0, kHeight);
    known_ = false;
    first = 0;
    last = kHeight;
    return;
  }
  const std::uint64_t* rows = frame.rows();
  int y = 0;
  first = kHeight;
  while (y < kHeight) {
    if (known_ && rows[y] == shown_[y]) {
      ++y;
      continue;
    }
    const int from = y;
    while (y < kHeight && !(known_ && rows[y] == shown_[y])) ++y;
    ComposeRows(frame.draws(), frame.count(), true, pixels, from, y);
    if (from < first) first = from;
    last = y;
  }
  if (first == kHeight) first = 0;
  std::memcpy(shown_, rows, sizeof shown_);
  known_ = true;
}

}  // namespace web_compose
