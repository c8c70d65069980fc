// The browser platform: the game draws straight into a 640 x 480 canvas with
// the canvas 2D API through the page's host object (web/host.js), which has
// decoded the pictures and loaded the font before the game starts. Keys,
// focus and page visibility come from Emscripten's HTML5 event callbacks;
// pads and the touch controls from web_page_input.cpp.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/pass_pacer.h"
#include "platform/web/web_keys.h"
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
EM_JS(void, velmora_host_clear, (), { Module.velmoraHost.clear(); });
EM_JS(void, velmora_host_draw,
      (int picture, int sx, int sy, int sw, int sh, int dx, int dy, double alpha),
      { Module.velmoraHost.draw(picture, sx, sy, sw, sh, dx, dy, alpha); });
EM_JS(void, velmora_host_draw_turned,
      (int picture, int sx, int sy, int sw, int sh, int dx, int dy, int turns, double alpha),
      { Module.velmoraHost.drawTurned(picture, sx, sy, sw, sh, dx, dy, turns, alpha); });
EM_JS(int, velmora_host_text, (int x, int y, int colour, double alpha, const char* text),
      { return Module.velmoraHost.text(x, y, colour, alpha, UTF8ToString(text)) ? 1 : 0; });
// The smallest rectangle of the cell (x, y, w, h of the picture at path)
// that holds every pixel not fully transparent, into out[0..3] (empty: w 0),
// and out[4] = 1 when every pixel is fully opaque. 0 when the pixels cannot
// be read (a page opened as a file): the whole cell is drawn then.
EM_JS(int, velmora_host_visible_area, (const char* path, int x, int y, int w, int h, int* out), {
  const picture = Module.velmoraHost.picture(UTF8ToString(path));
  if (!picture) return 0;
  try {
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const c = canvas.getContext('2d', { willReadFrequently: true });
    c.drawImage(picture.image, x, y, w, h, 0, 0, w, h);
    const data = c.getImageData(0, 0, w, h).data;
    let x0 = w, y0 = h, x1 = -1, y1 = -1, opaque = 1;
    for (let j = 0; j < h; ++j) {
      for (let i = 0; i < w; ++i) {
        const a = data[(j * w + i) * 4 + 3];
        if (a !== 255) opaque = 0;
        if (a === 0) continue;
        if (i < x0) x0 = i;
        if (i > x1) x1 = i;
        if (j < y0) y0 = j;
        if (j > y1) y1 = j;
      }
    }
    const at = out >> 2;
    HEAP32[at] = x1 < 0 ? 0 : x0;
    HEAP32[at + 1] = x1 < 0 ? 0 : y0;
    HEAP32[at + 2] = x1 < 0 ? 0 : x1 - x0 + 1;
    HEAP32[at + 3] = x1 < 0 ? 0 : y1 - y0 + 1;
    HEAP32[at + 4] = opaque;
    return 1;
  } catch (e) {
    return 0;
  }
});
EM_JS(void, velmora_host_title, (const char* text), { Module.velmoraHost.title(UTF8ToString(text)); });
EM_JS(int, velmora_host_visible, (), { return document.visibilityState === 'hidden' ? 0 : 1; });

namespace {

constexpr int kMaxHandles = 256;
constexpr int kTextBufferSize = 512;
constexpr int kQuarterTurns = 4;

struct Cell {
  bool used = false;
  int picture = -1;  // the host's picture id
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // What shows of the cell, relative to its top-left corner.
  int visibleX = 0;
  int visibleY = 0;
  int visibleWidth = 0;
  int visibleHeight = 0;
  bool opaque = false;
};

// The frame's draws, kept until PresentFrame: the canvas 2D calls are the
// page's cost, so a frame equal to the one on the canvas is not drawn again,
// draws under a later opaque full-screen picture are left out, and a picture
// is drawn only where it has pixels that are not fully transparent.
enum class Op : std::uint8_t { kDraw, kTurned, kText };

struct Command {
  Op op = Op::kDraw;
  int picture = -1;
  int sx = 0, sy = 0, sw = 0, sh = 0;
  int dx = 0, dy = 0;
  int turns = 0;
  double alpha = 1;
  bool opaque = false;
  int colour = 0;
  int textAt = 0, textLength = 0;
  bool operator==(const Command&) const = default;
};

constexpr int kMaxCommands = 2048;
constexpr int kTextArena = 16384;

struct FrameList {
  Command commands[kMaxCommands];
  int count = 0;
  char text[kTextArena];
  int textUsed = 0;
  bool cleared = false;  // starts on the cleared canvas, not over the last frame
};


Cell cells[kMaxHandles];
bool running = false;
double alpha = 1.0;  // SetBlendMode's opacity for every later draw
KeySet held;  // by the keyboard
KeySet pressedSinceRead;  // by the keyboard: a tap between two passes counts in the next
char textBuffer[kTextBufferSize];

platform_clock::PassPacer pacer;
bool visible = true;
bool focused = true;
long long passesRun = 0;
void (*frameFunction)(int) = nullptr;

int CountFreeCells() {
  int n = 0;
  for (const Cell& cell : cells) n += cell.used ? 0 : 1;
  return n;
}

int TakeCell(int picture, int x, int y, int width, int height) {
  for (int i = 0; i < kMaxHandles; ++i) {
    if (!cells[i].used) {
      cells[i] = Cell{true, picture, x, y, width, height, 0, 0, width, height, false};
      return i;
    }
  }
  return kNoImage;
}

const Cell* CellOf(int handle) {
  if (!running || handle < 0 || handle >= kMaxHandles || !cells[handle].used) return nullptr;
  return &cells[handle];
}

int FindVisibleArea(int handle, const char* path) {
  if (handle < 0) return handle;
  Cell& c = cells[handle];
  int area[5] = {};
  if (velmora_host_visible_area(path, c.x, c.y, c.width, c.height, area) != 0) {
    c.visibleX = area[0];
    c.visibleY = area[1];
    c.visibleWidth = area[2];
    c.visibleHeight = area[3];
    c.opaque = area[4] != 0;
  }
  return handle;
}

FrameList frameLists[2];
int building = 0;          // the list being filled; the other is on the canvas
bool canvasKnown = false;  // the canvas shows frameLists[1 - building] exactly
bool drawingNow = false;   // the list overflowed: this frame draws at once
long long framesDrawn = 0;
long long framesSkipped = 0;

bool DrawText(const FrameList& f, const Command& c) {
  // The arena holds the texts without their terminators.
  char line[kTextBufferSize];
  std::memcpy(line, f.text + c.textAt, static_cast<std::size_t>(c.textLength));
  line[c.textLength] = '\0';
  return velmora_host_text(c.dx, c.dy, c.colour, c.alpha, line) != 0;
}

// True when every text showed (the font may still be on its way).
bool Draw(const FrameList& f, const Command& c) {
  switch (c.op) {
    case Op::kDraw: velmora_host_draw(c.picture, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.alpha); return true;
    case Op::kTurned:
      velmora_host_draw_turned(c.picture, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.turns, c.alpha);
      return true;
    case Op::kText: return DrawText(f, c);
  }
  return true;
}

bool CoversTheScreen(const Command& c) {
  return c.op == Op::kDraw && c.opaque && c.alpha == 1.0 && c.dx <= 0 && c.dy <= 0 &&
         c.dx + c.sw >= kScreenWidth && c.dy + c.sh >= kScreenHeight;
}

bool SameFrame(const FrameList& a, const FrameList& b) {
  if (a.count != b.count || a.textUsed != b.textUsed || a.cleared != b.cleared) return false;
  if (std::memcmp(a.text, b.text, static_cast<std::size_t>(a.textUsed)) != 0) return false;
  for (int i = 0; i < a.count; ++i)
    if (!(a.commands[i] == b.commands[i])) return false;
  return true;
}

// Draws the list from its last full-screen opaque picture on (or from the
// clear). True when every text showed.
bool DrawList(const FrameList& f) {
  int from = 0;
  for (int i = f.count - 1; i >= 0 && f.cleared; --i) {
    if (CoversTheScreen(f.commands[i])) {
      from = i;
      break;
    }
  }
  if (f.cleared && (f.count == 0 || !CoversTheScreen(f.commands[from]))) velmora_host_clear();
  bool allText = true;
  for (int i = from; i < f.count; ++i) allText = Draw(f, f.commands[i]) && allText;
  return allText;
}

void StartList(bool cleared) {
  FrameList& f = frameLists[building];
  f.count = 0;
  f.textUsed = 0;
  f.cleared = cleared;
  drawingNow = false;
}

// Queues a draw; when the list is full, what is queued is drawn and the rest
// of the frame goes straight to the canvas.
bool Queue(const Command& c, const char* text = nullptr, int textLength = 0) {
  FrameList& f = frameLists[building];
  if (!drawingNow && (f.count == kMaxCommands || f.textUsed + textLength > kTextArena)) {
    DrawList(f);
    canvasKnown = false;
    drawingNow = true;
  }
  if (drawingNow) {
    if (c.op != Op::kText) return Draw(f, c);
    char line[kTextBufferSize];
    std::memcpy(line, text, static_cast<std::size_t>(textLength));
    line[textLength] = '\0';
    return velmora_host_text(c.dx, c.dy, c.colour, c.alpha, line) != 0;
  }
  Command& queued = f.commands[f.count++] = c;
  if (text != nullptr) {
    queued.textAt = f.textUsed;
    queued.textLength = textLength;
    std::memcpy(f.text + f.textUsed, text, static_cast<std::size_t>(textLength));
    f.textUsed += textLength;
  }
  return true;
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

int ChangeWindowMode(int) { return 0; }  // the page decides the canvas size

int PlatformInit() {
  if (running) return 0;
  if (velmora_host_ready() == 0) {
    std::fprintf(stderr, "velmora: cannot start: the page has no canvas for the game\n");
    return -1;
  }
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  emscripten_set_keydown_callback(window, nullptr, EM_TRUE, OnKey);
  emscripten_set_keyup_callback(window, nullptr, EM_TRUE, OnKey);
  emscripten_set_blur_callback(window, nullptr, EM_TRUE, OnFocus);
  emscripten_set_focus_callback(window, nullptr, EM_TRUE, OnFocus);
  emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
  visible = velmora_host_visible() != 0;
  running = true;
  alpha = 1.0;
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
  int size[2] = {0, 0};
  const int picture = velmora_host_picture(path, size);
  if (picture < 0) return kNoImage;
  return FindVisibleArea(TakeCell(picture, 0, 0, size[0], size[1]), path);
}

int LoadDividedImage(const char* path, int total, int across, int down, int cellWidth,
                     int cellHeight, int* handles) {
  if (handles == nullptr || total <= 0) return -1;
  for (int i = 0; i < total; ++i) handles[i] = kNoImage;
  if (!running || path == nullptr || across <= 0 || down <= 0 || cellWidth <= 0 || cellHeight <= 0 ||
      total > across * down || CountFreeCells() < total)
    return -1;
  int size[2] = {0, 0};
  const int picture = velmora_host_picture(path, size);
  // A picture too small for the cells asked for is refused as a whole.
  if (picture < 0 || size[0] < across * cellWidth || size[1] < down * cellHeight) return -1;
  for (int i = 0; i < total; ++i)
    handles[i] = FindVisibleArea(
        TakeCell(picture, (i % across) * cellWidth, (i / across) * cellHeight, cellWidth, cellHeight), path);
  return 0;
}

Colour MakeColour(int red, int green, int blue) {
  return static_cast<Colour>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
}

int ClearScreen() {
  if (!running) return -1;
  StartList(true);
  return 0;
}

// Draws the frame into the canvas, which the browser shows after the
// animation frame; a frame equal to the one there costs nothing.
int PresentFrame() {
  if (!running) return -1;
  FrameList& f = frameLists[building];
  if (drawingNow) {
    ++framesDrawn;
  } else if (canvasKnown && f.cleared && SameFrame(f, frameLists[1 - building])) {
    ++framesSkipped;
  } else {
    // A frame drawn over the last one, or with text the font did not show
    // yet, cannot be compared with the next one.
    canvasKnown = DrawList(f) && f.cleared;
    ++framesDrawn;
  }
  if (drawingNow) canvasKnown = false;
  building = 1 - building;
  StartList(false);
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

int DrawImage(int x, int y, int handle) {
  const Cell* cell = CellOf(handle);
  if (cell == nullptr) return -1;
  if (cell->visibleWidth == 0 || alpha == 0.0) return 0;  // nothing of it shows
  Command c;
  c.op = Op::kDraw;
  c.picture = cell->picture;
  c.sx = cell->x + cell->visibleX;
  c.sy = cell->y + cell->visibleY;
  c.sw = cell->visibleWidth;
  c.sh = cell->visibleHeight;
  c.dx = x + cell->visibleX;
  c.dy = y + cell->visibleY;
  c.alpha = alpha;
  c.opaque = cell->opaque;
  Queue(c);
  return 0;
}

int DrawTurnedTile(int x, int y, int handle, int quarterTurns) {
  const Cell* cell = CellOf(handle);
  if (cell == nullptr) return -1;
  const int turns = (quarterTurns % kQuarterTurns + kQuarterTurns) % kQuarterTurns;
  Command c;
  c.op = Op::kTurned;
  c.picture = cell->picture;
  c.sx = cell->x;
  c.sy = cell->y;
  c.sw = cell->width;
  c.sh = cell->height;
  c.dx = x;
  c.dy = y;
  c.turns = turns;
  c.alpha = alpha;
  Queue(c);
  return 0;
}

int SetBlendMode(int mode, int param) {
  const int opacity = param < 0 ? 0 : param > 255 ? 255 : param;
  alpha = mode == 1 ? opacity / 255.0 : 1.0;
  return 0;
}

int DrawFormattedText(int x, int y, Colour colour, const char* format, ...) {
  if (!running || format == nullptr) return -1;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(textBuffer, sizeof textBuffer, format, args);
  va_end(args);
  if (n < 0) return -1;
  Command c;
  c.op = Op::kText;
  c.dx = x;
  c.dy = y;
  c.colour = static_cast<int>(colour);
  c.alpha = alpha;
  // Without the font the game runs on without text, as on the desktop.
  const int length = n < kTextBufferSize ? n : kTextBufferSize - 1;
  return Queue(c, textBuffer, length) ? 0 : -1;
}

int PlatformEnd() {
  running = false;
  canvasKnown = false;
  StartList(false);
  for (Cell& cell : cells) cell = Cell{};
  return 0;
}

// The page shows its own errors.
int ShowErrorMessage(const char*) { return -1; }

void OnDisplayLost(void (*)()) {}

// The page keeps its own keys and size.
int KeyFromName(const char*) { return -1; }
int BindKeys(Key, const int*, int) { return 0; }
int SetWindowSize(int, int) { return 0; }
int GetWindowState(int*, int*, int*) { return -1; }
