// The browser platform: the frame is composed in memory from the page's
// decoded pictures (web_compose.cpp, the desktop's pixels) and put on the
// page's 640 x 480 canvas in one call through the page's host object
// (web/host.js), which has decoded the pictures before the game starts and
// makes the pixels of texts in the game's font. Keys,
// focus and page visibility come from Emscripten's HTML5 event callbacks;
// pads and the touch controls from web_page_input.cpp.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/pass_pacer.h"
#include "platform/drawing.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_compose.h"
#include "platform/web/web_loop.h"
#include "platform/web/web_page_input.h"

// Calls into the page's host object (Module.velmoraHost).
EM_JS(int, velmora_host_ready, (), { return Module.velmoraHost && Module.velmoraHost.ready ? 1 : 0; });
EM_JS(int, velmora_host_picture, (const char* path, int* size), {
  const picture = Module.velmoraHost.picture(UTF8ToString(path));
  if (!picture) return -1;
  HEAP32[size >> 2] = picture.width;
  HEAP32[(size >> 2) + 1] = picture.height;
  return picture.id;
});
// The picture's decoded RGBA rows into out (width * height * 4 bytes).
EM_JS(void, velmora_host_picture_pixels, (int picture, unsigned char* out),
      { Module.velmoraHost.picturePixels(picture, out); });
// A text in the game's font and colour as RGBA pixels into out (at most
// capacity bytes); box gets where they lie relative to the text's position
// and their size (x, y, width, height). 1 done, 0 too large, -1 no font yet.
EM_JS(int, velmora_host_text_pixels, (const char* text, int colour, unsigned char* out, int capacity, int* box), {
  return Module.velmoraHost.textPixels(UTF8ToString(text), colour, out, capacity, box);
});
// Rows [first, last) of the frame (640 x 480 RGBA at pixels) onto the canvas.
EM_JS(void, velmora_host_put, (const unsigned char* pixels, int first, int last),
      { Module.velmoraHost.put(pixels, first, last); });
EM_JS(void, velmora_host_title, (const char* text), { Module.velmoraHost.title(UTF8ToString(text)); });
EM_JS(int, velmora_host_visible, (), { return document.visibilityState === 'hidden' ? 0 : 1; });

namespace {

using drawing::kMaxHandles;
using drawing::kMaxPictures;
using drawing::kQuarterTurns;
using drawing::kTextBufferSize;

struct Cell {
  bool used = false;
  int picture = -1;  // index into pictures
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool opaque = false;
  const web_compose::Span* spans = nullptr;  // null: draw every column
  // Small square cells (tiles) turned by 1-3 quarter turns, made at loading.
  web_compose::Picture turned[kQuarterTurns];
  const web_compose::Span* turnedSpans[kQuarterTurns] = {};
};

// The cells' visible columns by row, from a fixed pool.
constexpr int kSpanRows = 16384;
web_compose::Span spanPool[kSpanRows];
int spanRowsUsed = 0;

// The pictures' pixels, decoded by the page once, by the host's picture id.
web_compose::Picture pictures[kMaxPictures];

Cell cells[kMaxHandles];
bool running = false;
int alpha = 255;  // SetBlendMode's opacity for every later draw
KeySet held;  // by the keyboard
KeySet pressedSinceRead;  // by the keyboard: a tap between two passes counts in the next
char textBuffer[kTextBufferSize];

platform_clock::PassPacer pacer;
bool visible = true;
bool focused = true;
long long passesRun = 0;
void (*frameFunction)(int) = nullptr;

// The frame is composed in memory and put on the canvas in one call; only
// rows whose draws changed are composed and put again.
web_compose::Frame frame;
web_compose::Screen screen;
std::uint8_t* framePixels = nullptr;  // 640 x 480 RGBA, what the canvas shows
bool frameComplete = true;  // every draw of the frame is in it (its texts had pixels)
long long framesDrawn = 0;
long long framesSkipped = 0;

// Texts as pixels, kept while they are drawn frame after frame. The store is
// emptied at the start of a frame once it is half full, so a frame never
// loses the pixels of a text it has queued.
constexpr int kTextSlots = 64;
constexpr int kTextStore = 1 << 21;
struct TextPixels {
  std::uint64_t key = 0;  // text and colour
  int x = 0, y = 0;       // relative to the text's position
  web_compose::Picture picture;
};
TextPixels texts[kTextSlots];
int textsUsed = 0;
std::uint8_t* textStore = nullptr;
int textStoreUsed = 0;

std::uint64_t TextKey(const char* text, int colour) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ static_cast<std::uint32_t>(colour);
  for (const char* c = text; *c != '\0'; ++c) {
    h ^= static_cast<unsigned char>(*c);
    h *= 0x100000001b3ULL;
  }
  return h | 1;  // never 0, which means a picture
}

// The pixels of a text, made by the page on first use; null when the font is
// not there yet or there is no room.
const TextPixels* PixelsOfText(const char* text, int colour) {
  const std::uint64_t key = TextKey(text, colour);
  for (int i = 0; i < textsUsed; ++i)
    if (texts[i].key == key) return &texts[i];
  if (textStore == nullptr || textsUsed == kTextSlots) return nullptr;
  int box[4] = {};
  if (velmora_host_text_pixels(text, colour, textStore + textStoreUsed, kTextStore - textStoreUsed, box) != 1)
    return nullptr;
  TextPixels& t = texts[textsUsed++];
  t.key = key;
  t.x = box[0];
  t.y = box[1];
  t.picture = web_compose::Picture{textStore + textStoreUsed, box[2], box[3]};
  textStoreUsed += box[2] * box[3] * 4;
  return &t;
}

int CountFreeCells() {
  int n = 0;
  for (const Cell& cell : cells) n += cell.used ? 0 : 1;
  return n;
}

int TakeCell(int picture, int x, int y, int width, int height) {
  for (int i = 0; i < kMaxHandles; ++i) {
    if (cells[i].used) continue;
    Cell& c = cells[i] = Cell{true, picture, x, y, width, height};
    if (spanRowsUsed + height <= kSpanRows) {
      web_compose::Span* spans = spanPool + spanRowsUsed;
      c.opaque = web_compose::FindSpans(pictures[picture], x, y, width, height, spans);
      if (!c.opaque) {
        c.spans = spans;
        spanRowsUsed += height;
      }
    }
    return i;
  }
  return kNoImage;
}

// The cell's quarter turns made once, as the desktop keeps its turned tiles.
void MakeTurns(Cell& c) {
  for (int turns = 1; turns < kQuarterTurns; ++turns) {
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(c.width) * c.height * 4));
    if (pixels == nullptr || spanRowsUsed + c.height > kSpanRows) {
      std::free(pixels);
      return;
    }
    web_compose::Turn(pictures[c.picture], c.x, c.y, c.width, c.height, turns, pixels);
    c.turned[turns] = web_compose::Picture{pixels, c.width, c.height};
    web_compose::Span* spans = spanPool + spanRowsUsed;
    if (!web_compose::FindSpans(c.turned[turns], 0, 0, c.width, c.height, spans)) {
      c.turnedSpans[turns] = spans;
      spanRowsUsed += c.height;
    }
  }
}

const Cell* CellOf(int handle) {
  if (!running || handle < 0 || handle >= kMaxHandles || !cells[handle].used) return nullptr;
  return &cells[handle];
}

// The host's picture at path with its pixels in memory: its index, or -1.
int PictureAt(const char* path, int& width, int& height) {
  int size[2] = {0, 0};
  const int id = velmora_host_picture(path, size);
  if (id < 0 || id >= kMaxPictures || size[0] <= 0 || size[1] <= 0) return -1;
  web_compose::Picture& p = pictures[id];
  if (p.rgba == nullptr) {
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size[0]) * size[1] * 4));
    if (pixels == nullptr) return -1;
    velmora_host_picture_pixels(id, pixels);
    p = web_compose::Picture{pixels, size[0], size[1]};
    // A fully opaque picture may be drawn darkened on the cleared screen: room to keep it mixed.
    bool opaque = true;
    for (int i = 0; i < size[0] * size[1] && opaque; ++i) opaque = pixels[4 * i + 3] == 255;
    if (opaque) p.faded = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size[0]) * size[1] * 4));
  }
  width = p.width;
  height = p.height;
  return id;
}

void StartFrame(bool cleared) {
  if (textStoreUsed > kTextStore / 2) {
    textsUsed = 0;
    textStoreUsed = 0;
  }
  frame.Start(cleared);
  frameComplete = true;
}

void PutFrame() {
  int first = 0;
  int last = 0;
  screen.Show(frame, framePixels, first, last);
  if (last > first) {
    velmora_host_put(framePixels, first, last);
    ++framesDrawn;
  } else {
    ++framesSkipped;
  }
  // A frame that lacked a text's pixels is drawn whole again next time.
  if (!frameComplete) screen.Forget();
}

// Queues a draw; a full frame is put on the canvas as it is and goes on over it.
void Queue(const web_compose::Draw& d) {
  if (frame.Add(d)) return;
  PutFrame();
  StartFrame(false);
  frame.Add(d);
}

void ReleaseAllKeys() {
  held = {};
  pressedSinceRead = {};
  web_platform::ReleaseTouchKeys();
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
  if (const std::optional<Key> key = web_platform::KeyOfCode(e->code)) {
    if (type == EMSCRIPTEN_EVENT_KEYDOWN) {
      held.Add(*key);
      pressedSinceRead.Add(*key);
    } else {
      held.Remove(*key);
    }
  }
  // Arrows and Space would scroll the page under the game.
  return web_platform::ScrollsPage(e->code) ? EM_TRUE : EM_FALSE;
}

// Out of focus or hidden the game stands still, as the desktop game does, and
// keys held when focus went are let go: their key-up goes elsewhere.
EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
  focused = type == EMSCRIPTEN_EVENT_FOCUS;
  ReleaseAllKeys();
  pacer.Reset();
  return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  visible = e->hidden == 0;
  ReleaseAllKeys();
  pacer.Reset();
  return EM_FALSE;
}

EM_BOOL OnAnimationFrame(double nowMs, void*) {
  if (!running) return EM_FALSE;
  if (!visible || !focused || frameFunction == nullptr) {
    pacer.Reset();
    return EM_TRUE;
  }
  const int passes = pacer.PassesDue(static_cast<std::int64_t>(nowMs * 1e6));
  if (passes > 0) {
    passesRun += passes;
    frameFunction(passes);
  } else {
    web_platform::NotePadPresses();
  }
  return EM_TRUE;
}

}  // namespace

namespace web_platform {

void RunAnimationFrames(void (*frame)(int passes)) {
  frameFunction = frame;
  pacer.Reset();
  emscripten_request_animation_frame_loop(OnAnimationFrame, nullptr);
}

long long PassesRun() { return passesRun; }
long long FramesDrawn() { return framesDrawn; }
long long FramesSkipped() { return framesSkipped; }

}  // namespace web_platform

// The page's canvas was made anew (a new size): the next frame is put whole.
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_redraw() { screen.Forget(); }

int ChangeWindowMode(int) { return 0; }  // the page decides the canvas size

int PlatformInit() {
  if (running) return 0;
  if (velmora_host_ready() == 0) {
    std::fprintf(stderr, "velmora: cannot start: the page has no canvas for the game\n");
    return -1;
  }
  if (framePixels == nullptr) {
    framePixels = static_cast<std::uint8_t*>(std::malloc(web_compose::kWidth * web_compose::kHeight * 4));
    textStore = static_cast<std::uint8_t*>(std::malloc(kTextStore));
    if (framePixels == nullptr || textStore == nullptr) {
      std::fprintf(stderr, "velmora: cannot start: no memory for the picture\n");
      return -1;
    }
    // Opaque black, as the canvas starts.
    for (int i = 0; i < web_compose::kWidth * web_compose::kHeight; ++i)
      std::memcpy(framePixels + 4 * i, "\0\0\0\xff", 4);
  }
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, nullptr, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(window, nullptr, EM_TRUE, OnKey);
  emscripten_set_blur_callback(window, nullptr, EM_TRUE, OnFocus);
  emscripten_set_focus_callback(window, nullptr, EM_TRUE, OnFocus);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
  visible = velmora_host_visible() != 0;
  running = true;
  alpha = 255;
  textsUsed = 0;
  textStoreUsed = 0;
  screen.Forget();
  ReleaseAllKeys();
  ClearScreen();
  return 0;
}

int SetWindowTitle(const char* text) {
  if (text != nullptr) velmora_host_title(text);
  return 0;
}

// A page's icon is its favicon, set by the page itself.
int SetWindowIcon(const unsigned char*, int) { return -1; }

int LoadImage(const char* path) {
  if (!running || path == nullptr || CountFreeCells() < 1) return kNoImage;
  int width = 0;
  int height = 0;
  const int picture = PictureAt(path, width, height);
  if (picture < 0) return kNoImage;
  return TakeCell(picture, 0, 0, width, height);
}

int LoadDividedImage(const char* path, int total, int across, int down, int cellWidth,
                     int cellHeight, int* handles) {
  if (handles == nullptr || total <= 0) return -1;
  for (int i = 0; i < total; ++i) handles[i] = kNoImage;
  const drawing::Grid grid{total, across, down, cellWidth, cellHeight};
  if (!running || path == nullptr || !grid.Valid() || CountFreeCells() < total) return -1;
  int width = 0;
  int height = 0;
  const int picture = PictureAt(path, width, height);
  if (picture < 0) return -1;
  // A picture too small for the cells asked for is refused as a whole.
  char reason[128];
  if (grid.TooSmall(width, height, reason, sizeof reason)) {
    std::fprintf(stderr, "velmora: picture \"%s\" skipped: %s\n", path, reason);
    return -1;
  }
  for (int i = 0; i < total; ++i) {
    const drawing::Box cell = grid.Cell(i);
    handles[i] = TakeCell(picture, cell.x, cell.y, cell.w, cell.h);
    if (handles[i] >= 0 && grid.TurnsMade()) MakeTurns(cells[handles[i]]);
  }
  return 0;
}

Colour MakeColour(int red, int green, int blue) {
  return static_cast<Colour>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
}

int ClearScreen() {
  if (!running) return -1;
  StartFrame(true);
  return 0;
}

// Puts what changed of the frame on the canvas, which the browser shows after
// the animation frame; a frame equal to the one there costs nothing.
int PresentFrame() {
  if (!running) return -1;
  PutFrame();
  StartFrame(false);
  return 0;
}

// Events arrive through the callbacks; there is no window to close.
int PumpMessages() { return running ? 0 : -1; }

KeySet ReadKeys() {
  if (!running) return {};
  KeySet keys = held | pressedSinceRead;
  pressedSinceRead = {};
  web_platform::MergePageInput(keys);  // pads and touch controls, read once a pass like the keys
  return keys;
}

// The browser maps the pads it knows itself: no mappings to add.
int AddGamepadMappings(const char*) { return 0; }

namespace {

// A cell drawn at (x, y) with the opacity set now, as it stands in its picture.
web_compose::Draw DrawOfCell(const Cell& cell, int x, int y) {
  web_compose::Draw d;
  d.picture = &pictures[cell.picture];
  d.sx = cell.x;
  d.sy = cell.y;
  d.sw = cell.width;
  d.sh = cell.height;
  d.dx = x;
  d.dy = y;
  d.alpha = alpha;
  d.opaque = cell.opaque;
  d.spans = cell.spans;
  return d;
}

}  // namespace

int DrawImage(int x, int y, int handle) {
  const Cell* cell = CellOf(handle);
  if (cell == nullptr) return -1;
  Queue(DrawOfCell(*cell, x, y));
  return 0;
}

int DrawTurnedTile(int x, int y, int handle, int quarterTurns) {
  const Cell* cell = CellOf(handle);
  if (cell == nullptr) return -1;
  const int turns = drawing::QuarterTurns(quarterTurns);
  if (turns == 0) return DrawImage(x, y, handle);
  web_compose::Draw d = DrawOfCell(*cell, x, y);
  d.op = web_compose::Op::kTurned;
  d.turns = turns;
  d.spans = nullptr;
  if (cell->turned[turns].rgba != nullptr) {
    d.picture = &cell->turned[turns];
    d.sx = d.sy = 0;
    d.preTurned = true;
    d.spans = cell->turnedSpans[turns];
  }
  Queue(d);
  return 0;
}

int SetBlendMode(int mode, int param) {
  const int opacity = param < 0 ? 0 : param > 255 ? 255 : param;
  alpha = mode == 1 ? opacity : 255;
  return 0;
}

int DrawFormattedText(int x, int y, Colour colour, const char* format, ...) {
  if (!running || format == nullptr) return -1;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(textBuffer, sizeof textBuffer, format, args);
  va_end(args);
  if (n < 0) return -1;
  if (n == 0) return 0;
  // Without the font the game runs on without text, as on the desktop.
  const TextPixels* t = PixelsOfText(textBuffer, static_cast<int>(colour));
  if (t == nullptr) {
    frameComplete = false;
    return -1;
  }
  web_compose::Draw d;
  d.picture = &t->picture;
  d.sw = t->picture.width;
  d.sh = t->picture.height;
  d.dx = x + t->x;
  d.dy = y + t->y;
  d.alpha = alpha;
  d.key = t->key;
  Queue(d);
  return 0;
}

int PlatformEnd() {
  running = false;
  screen.Forget();
  frame.Start(false);
  for (Cell& cell : cells) {
    for (web_compose::Picture& t : cell.turned) std::free(const_cast<std::uint8_t*>(t.rgba));
    cell = Cell{};
  }
  spanRowsUsed = 0;
  return 0;
}

// The page shows its own errors.
int ShowErrorMessage(const char*) { return -1; }

void OnDisplayLost(void (*)()) {}

// The page keeps its own keys and size.
int KeyFromName(const char*) { return -1; }
int BindKeys(Key, const int*, int) { return 0; }
int SetWindowSize(int, int) { return 0; }
// The page draws text with its own font.
int UseTextFont(const void*, std::size_t, const char*) { return 0; }
// The page scales its canvas itself.
int SetPictureScaling(int) { return 0; }
void AnswerRendererProbe() {}
int GetWindowState(int*, int*, int*) { return -1; }
