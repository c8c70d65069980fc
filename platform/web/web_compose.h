// The page's frame made in memory: the frame's draws composed into one
// 640 x 480 RGBA picture, which the page puts on its canvas in one call. The
// pixels are those of the desktop game's software renderer, its three ways of
// mixing included (see web_compose.cpp). Only rows whose draws changed since
// the last frame are composed again. Nothing here calls the browser: the unit
// tests run it natively beside SDL.
#pragma once

#include <cstdint>

#include "platform/drawing.h"
#include "platform/platform.h"

namespace web_compose {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;

// Decoded pixels, RGBA rows without padding.
struct Picture {
  const std::uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;
  // A fully opaque picture drawn at a partial opacity on the cleared screen
  // (a darkened background) is mixed once into here and copied from then on;
  // null for pictures that never are.
  std::uint8_t* faded = nullptr;
  int fadedAlpha = -1;  // the opacity faded holds, -1 none yet
};

// Per row of a picture's part, the columns [first, end) that hold every pixel
// not fully transparent (first == end: none), relative to the part.
struct Span {
  std::int16_t first = 0;
  std::int16_t end = 0;
};

// The spans of the width x height part at (x, y) of p into spans[height];
// true when every pixel of the part is fully opaque.
bool FindSpans(const Picture& p, int x, int y, int width, int height, Span* spans);

enum class Op : std::uint8_t { kDraw, kTurned };

struct Draw {
  Op op = Op::kDraw;
  const Picture* picture = nullptr;
  int sx = 0, sy = 0, sw = 0, sh = 0;  // the part of the picture drawn
  int dx = 0, dy = 0;                  // where its (turned) top-left lands
  int turns = 0;                       // clockwise quarter turns, 0-3
  int alpha = 255;                     // the opacity of the whole draw
  bool opaque = false;                 // every pixel of the part fully opaque
  const Span* spans = nullptr;         // the part's visible columns by row, or null: all of them
  // The picture holds the part turned already (at sx, sy, its turned size):
  // read row by row, mixed as a turned draw.
  bool preTurned = false;
  std::uint64_t key = 0;               // what else tells the draw apart (a text's content)
  Draw WithAlpha(int a) const {
    Draw d = *this;
    d.alpha = a;
    return d;
  }
};

// The width x height part at (x, y) of p turned clockwise by turns quarter
// turns into out (RGBA rows of the turned size).
void Turn(const Picture& p, int x, int y, int width, int height, int turns, std::uint8_t* out);

// Where draw d lands on screen, clipped: false when nothing of it does.
bool Bounds(const Draw& d, int& x0, int& y0, int& x1, int& y1);

// A frame being built: its draws, and per row a fingerprint of the draws
// that touch it.
class Frame {
 public:
  static constexpr int kMaxDraws = drawing::kMaxDraws;
  void Start(bool cleared);
  // False when the frame is full (the caller draws what it has and goes on).
  bool Add(const Draw& d);
  int count() const { return count_; }
  bool cleared() const { return cleared_; }
  const Draw* draws() const { return draws_; }
  const std::uint64_t* rows() const { return rows_; }

 private:
  Draw draws_[kMaxDraws];
  int count_ = 0;
  bool cleared_ = true;
  std::uint64_t rows_[kHeight];
};

// The picture on the page's canvas, kept in memory.
class Screen {
 public:
  // Composes the rows of `frame` that differ from what is shown into pixels
  // (kWidth x kHeight RGBA); [first, last) is then the band to put on the
  // canvas, empty when nothing changed. A frame not on the cleared screen is
  // drawn over what is there, all of it.
  void Show(const Frame& frame, std::uint8_t* pixels, int& first, int& last);
  // The canvas lost its pixels (made anew, resized): every row is drawn next.
  void Forget() { known_ = false; }

 private:
  std::uint64_t shown_[kHeight] = {};
  bool known_ = false;
};

// Composes draws into rows [y0, y1) of pixels, over black when cleared.
void ComposeRows(const Draw* draws, int count, bool cleared, std::uint8_t* pixels, int y0, int y1);

}  // namespace web_compose
