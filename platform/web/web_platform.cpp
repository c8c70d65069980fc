// The browser platform: the game draws straight into a 640 x 480 canvas with
// the canvas 2D API through the page's host object (web/host.js), which has
// decoded the pictures and loaded the font before the game starts. Keys,
// focus and page visibility come from Emscripten's HTML5 event callbacks;
// pads and the touch controls from web_page_input.cpp.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdarg>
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
EM_JS(void, velmora_host_title, (const char* text), { Module.velmoraHost.title(UTF8ToString(text)); });
EM_JS(int, velmora_host_visible, (), { return document.visibilityState === 'hidden' ? 0 : 1; });

namespace {

constexpr int kKeys = 256;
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
};

Cell cells[kMaxHandles];
bool running = false;
double alpha = 1.0;  // SetBlendMode's opacity for every later draw
std::uint8_t held[kKeys] = {};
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
      cells[i] = Cell{true, picture, x, y, width, height};
      return i;
    }
  }
  return kNoImage;
}

const Cell* CellOf(int handle) {
  if (!running || handle < 0 || handle >= kMaxHandles || !cells[handle].used) return nullptr;
  return &cells[handle];
}

void ReleaseAllKeys() {
  std::memset(held, 0, sizeof held);
  web_platform::ReleaseTouchKeys();
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* e, void*) {
  const int code = web_platform::DirectInputCodeOf(e->code);
  if (code != 0) held[code] = type == EMSCRIPTEN_EVENT_KEYDOWN ? 1 : 0;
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
  return TakeCell(picture, 0, 0, size[0], size[1]);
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
    handles[i] = TakeCell(picture, (i % across) * cellWidth, (i / across) * cellHeight, cellWidth, cellHeight);
  return 0;
}

Colour MakeColour(int red, int green, int blue) {
  return static_cast<Colour>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
}

int ClearScreen() {
  if (!running) return -1;
  velmora_host_clear();
  return 0;
}

// The canvas is on the page already; the browser shows it after the frame.
int PresentFrame() { return running ? 0 : -1; }

// Events arrive through the callbacks; there is no window to close.
int PumpMessages() { return running ? 0 : -1; }

int ReadKeyboardState(std::uint8_t* keys) {
  if (!running) {
    std::memset(keys, 0, kKeys);
    return -1;
  }
  std::memcpy(keys, held, kKeys);
  web_platform::MergePageInput(keys);  // pads and touch controls, read once a pass like the keys
  return 0;
}

// The browser maps the pads it knows itself: no mappings to add.
int AddGamepadMappings(const char*) { return 0; }

int DrawImage(int x, int y, int handle) {
  const Cell* cell = CellOf(handle);
  if (cell == nullptr) return -1;
  velmora_host_draw(cell->picture, cell->x, cell->y, cell->width, cell->height, x, y, alpha);
  return 0;
}

int DrawTurnedTile(int x, int y, int handle, int quarterTurns) {
  const Cell* cell = CellOf(handle);
  if (cell == nullptr) return -1;
  const int turns = (quarterTurns % kQuarterTurns + kQuarterTurns) % kQuarterTurns;
  velmora_host_draw_turned(cell->picture, cell->x, cell->y, cell->width, cell->height, x, y, turns, alpha);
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
  // Without the font the game runs on without text, as on the desktop.
  return velmora_host_text(x, y, static_cast<int>(colour), alpha, textBuffer) != 0 ? 0 : -1;
}

int PlatformEnd() {
  running = false;
  for (Cell& cell : cells) cell = Cell{};
  return 0;
}
