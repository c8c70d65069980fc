// Window, renderer, back buffer, frame pacing and window messages over SDL2.
#include <SDL.h>

#include <fcntl.h>
#include <glob.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/pass_pacer.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"
#include "platform/sdl/sdl_draw_list.h"

namespace sdl_platform {

Context& Ctx() {
  static Context context;
  return context;
}

bool windowStale = true;
int framesShown = 0;

namespace {

platform_clock::PassPacer pacer;
bool pacing = true;
bool focused = false;
bool drawIntoWindow = false;
// SDL's offscreen and dummy drivers have no user and no focus to wait for.
bool headless = false;
// The largest window side drawn into: above every display made (8K is 7680
// wide), and far below where SDL's byte count of a window's pixels (an int)
// overflows. A window made larger from outside is sized back.
constexpr int kMaxWindowSide = 8192;

std::int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * platform_clock::PassPacer::kNanosPerSecond + t.tv_nsec;
}

// Sleeps (never spins) until the monotonic clock reaches deadlineNs.
void SleepUntil(std::int64_t deadlineNs) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(deadlineNs / platform_clock::PassPacer::kNanosPerSecond);
  t.tv_nsec = static_cast<long>(deadlineNs % platform_clock::PassPacer::kNanosPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

}  // namespace

SDL_Rect PictureRect(int outputWidth, int outputHeight, bool fit) {
  SDL_Rect r{0, 0, kScreenWidth, kScreenHeight};
  const int scale = SDL_min(outputWidth / kScreenWidth, outputHeight / kScreenHeight);
  if (scale >= 1 && !fit) {
    r.w = kScreenWidth * scale;
    r.h = kScreenHeight * scale;
  } else if (outputWidth * kScreenHeight < outputHeight * kScreenWidth) {
    r.w = outputWidth;
    r.h = outputWidth * kScreenHeight / kScreenWidth;
  } else {
    r.h = outputHeight;
    r.w = outputHeight * kScreenWidth / kScreenHeight;
  }
  r.x = (outputWidth - r.w) / 2;
  r.y = (outputHeight - r.h) / 2;
  return r;
}

void DrawPicture(int w, int h) {
  Context& c = Ctx();
  const SDL_Rect dst = PictureRect(w, h, c.fit);
  // Black bars only where the picture leaves room for them.
  if (dst.x > 0 || dst.y > 0 || dst.w < w || dst.h < h) {
    SDL_SetRenderDrawColor(c.renderer, 0, 0, 0, 255);
    SDL_RenderClear(c.renderer);
  }
  if (w <= 0 || h <= 0) return;
  // A texture's scale mode is read when the batched copies are drawn: each
  // texture keeps one mode for the frame.
  const int factor = SDL_min(dst.w / kScreenWidth, dst.h / kScreenHeight);
  if (!c.fit || (dst.w == kScreenWidth * factor && dst.h == kScreenHeight * factor)) {
    SDL_SetTextureScaleMode(c.backBuffer, SDL_ScaleModeNearest);
    SDL_RenderCopy(c.renderer, c.backBuffer, nullptr, &dst);
    return;
  }
  // Crisp up to the largest whole factor; only the last step, less than the
  // picture's own size again, is smoothed.
  SDL_Texture* source = c.backBuffer;
  if (factor >= 2) {
    if (c.wholeFactor != factor) {
      if (c.wholeScaled != nullptr) SDL_DestroyTexture(c.wholeScaled);
      c.wholeScaled = SDL_CreateTexture(c.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                        kScreenWidth * factor, kScreenHeight * factor);
      c.wholeFactor = c.wholeScaled != nullptr ? factor : 0;
      if (c.wholeScaled != nullptr) SDL_SetTextureBlendMode(c.wholeScaled, SDL_BLENDMODE_NONE);
    }
    if (c.wholeScaled != nullptr) {
      SDL_SetRenderTarget(c.renderer, c.wholeScaled);
      SDL_SetTextureScaleMode(c.backBuffer, SDL_ScaleModeNearest);
      SDL_RenderCopy(c.renderer, c.backBuffer, nullptr, nullptr);
      SDL_SetRenderTarget(c.renderer, nullptr);
      source = c.wholeScaled;
    }
  }
  SDL_SetTextureScaleMode(source, SDL_ScaleModeLinear);
  SDL_RenderCopy(c.renderer, source, nullptr, &dst);
}

// Shows the frame in the window: copied from the back buffer, which keeps
// its contents, so this can repaint the window while the game waits. Where
// every pixel filled costs (OpenGL drawn by the processor) and the window is
// the game's size, the frame is drawn straight into the window instead, the
// same pixels without the copy.
void ShowBackBuffer() {
  Context& c = Ctx();
  int w = 0;
  int h = 0;
  SDL_SetRenderTarget(c.renderer, nullptr);
  SDL_GetRendererOutputSize(c.renderer, &w, &h);
  if (StripHeight() > 0) {
    UpdateBackBuffer();
    ShowWithStrip(w, h);
  } else if (drawIntoWindow && FrameIsAList() && w == kScreenWidth && h == kScreenHeight) {
    DrawFrameHere();
  } else {
    UpdateBackBuffer();
    SDL_SetRenderTarget(c.renderer, nullptr);
    DrawPicture(w, h);
  }
  SDL_RenderPresent(c.renderer);
  SDL_SetRenderTarget(c.renderer, c.backBuffer);
  windowStale = false;
}

void HandleEvent(const SDL_Event& e, bool waiting) {
  Context& c = Ctx();
  if (e.type == SDL_QUIT) {
    c.closed = true;
    return;
  }
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) HandleKeyEvent(e.key);
  if (e.type == SDL_JOYDEVICEADDED || e.type == SDL_CONTROLLERDEVICEADDED || e.type == SDL_CONTROLLERDEVICEREMOVED ||
      e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERAXISMOTION)
    HandleGamepadEvent(e);
  if (e.type != SDL_WINDOWEVENT) return;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE: c.closed = true; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: focused = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: focused = headless; break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
          (SDL_GetWindowFlags(c.window) & SDL_WINDOW_FULLSCREEN) == 0) {
        c.windowWidth = e.window.data1;
        c.windowHeight = e.window.data2;
      }
      // An unchanged frame is not shown again unless the window needs it;
      // while the game stands still nobody else repaints the window.
      windowStale = true;
      if (waiting) ShowBackBuffer();
      break;
    default: break;
  }
}

namespace {

// Sizes a window made larger than kMaxWindowSide from outside back, while SDL
// takes in the news: the renderer, told next, makes its window pixels at the
// capped size (at 32767 x 32767 SDL's byte count of them would overflow).
int CapWindowSize(void*, SDL_Event* e) {
  if (e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return 0;
  if (e->window.data1 <= kMaxWindowSide && e->window.data2 <= kMaxWindowSide) return 0;
  SDL_Window* window = SDL_GetWindowFromID(e->window.windowID);
  if (window != nullptr)
    SDL_SetWindowSize(window, SDL_min(e->window.data1, kMaxWindowSide), SDL_min(e->window.data2, kMaxWindowSide));
  return 0;
}

bool Fail(const char* what) {
  std::fprintf(stderr, "velmora: cannot start: %s: %s\n", what, SDL_GetError());
  return false;
}

// The name OpenGL gives its driver (GL_RENDERER), from a hidden window of its
// own so the game's window is never touched; false without OpenGL.
bool OpenGlDriverName(char* name, std::size_t size) {
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return false;
  bool found = false;
  if (SDL_GLContext gl = SDL_GL_CreateContext(probe)) {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* text = getString != nullptr ? getString(kGlRenderer) : nullptr;
    if (text != nullptr) {
      std::snprintf(name, size, "%s", reinterpret_cast<const char*>(text));
      found = true;
    }
    SDL_GL_DeleteContext(gl);
  }
  SDL_DestroyWindow(probe);
  SDL_ClearError();
  return found;
}

// OpenGL drawn by the CPU costs more than SDL's own software renderer.
bool IsSoftwareRasteriser(const char* name) {
  for (const char* kind : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (SDL_strcasestr(name, kind) != nullptr) return true;
  return false;
}

int RendererIndex(const char* name) {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, name) == 0) return i;
  }
  return -1;
}

// The renderer named in SDL_RENDER_DRIVER, if SDL has one of that name.
const char* NamedRenderer() {
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  return named != nullptr && RendererIndex(named) >= 0 ? named : nullptr;
}

// Set by AnswerRendererProbe: this program answers the probe when started
// again as it. Only then is the OpenGL driver asked in a child process.
bool answersProbe = false;
constexpr const char* kProbeVariable = "VELMORA_OPENGL_PROBE_FD";

bool assumeGraphicsDevice = false;  // tests: ask OpenGL where there is no device

// Any device OpenGL could draw with other than the processor.
bool HasGraphicsDevice() {
  if (assumeGraphicsDevice) return true;
  glob_t found{};
  const bool any = glob("/dev/dri/*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any || access("/dev/nvidiactl", F_OK) == 0;
}

// The OpenGL driver's name, asked of a child process so that this one never
// loads it; false without OpenGL, or when the child fails or takes too long.
bool OpenGlDriverNameInChild(char* name, std::size_t size) {
  if (!answersProbe) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> env{"VELMORA_OPENGL_PROBE_FD=3"};
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "VELMORA_OPENGL_PROBE_FD=", 24) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  pid_t child = 0;
  const bool spawned = posix_spawn(&child, self, &actions, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::size_t got = 0;
  if (spawned) {
    // A driver that hangs costs at most this long, and the game draws in software.
    pollfd p{fds[0], POLLIN, 0};
    while (got + 1 < size && poll(&p, 1, 10000) == 1) {
      const ssize_t n = read(fds[0], name + got, size - 1 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  close(fds[0]);
  name[got] = '\0';
  return got > 0;
}

// The cheapest way to show frames here, decided before the window exists:
// where OpenGL is only a software rasteriser (or missing), SDL's software
// renderer presenting through shared memory. True for that choice; why, in
// reason. Nothing is kept between runs: the machine may change.
bool PreferSoftware(char* reason, std::size_t size) {
  char gl[256] = {};
  const bool device = !headless && HasGraphicsDevice();
  const bool hasGl = device && OpenGlDriverNameInChild(gl, sizeof gl);
  if (hasGl && !IsSoftwareRasteriser(gl)) {
    std::snprintf(reason, size, "OpenGL here is %s", gl);
    return false;
  }
  // The window's pixels go out as a shared-memory image rather than through a
  // hidden OpenGL texture (SDL_FRAMEBUFFER_ACCELERATION set by the user wins).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (hasGl) {
    std::snprintf(reason, size, "OpenGL here is only %s, a software rasteriser", gl);
  } else if (headless) {
    std::snprintf(reason, size, "no display");
  } else {
    std::snprintf(reason, size, device ? "no OpenGL here" : "no graphics device here");
  }
  return true;
}

bool CreateRenderer(Context& c, bool preferSoftware) {
  // SDL_RENDER_DRIVER (read by SDL) may name a renderer; otherwise (or when
  // SDL has none of that name) the choice made above, falling back to any
  // renderer that works.
  const Uint32 needs = SDL_RENDERER_TARGETTEXTURE;
  // SDL batches draws only when no renderer is named; named or not, one
  // OpenGL call for a run of copies of one picture costs far less than one
  // each (SDL_RENDER_BATCHING set by the user still wins).
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  if (NamedRenderer() == nullptr && preferSoftware)
    c.renderer = SDL_CreateRenderer(c.window, RendererIndex("software"), needs | SDL_RENDERER_SOFTWARE);
  if (c.renderer == nullptr) c.renderer = SDL_CreateRenderer(c.window, -1, needs | SDL_RENDERER_ACCELERATED);
  if (c.renderer == nullptr) c.renderer = SDL_CreateRenderer(c.window, -1, needs | SDL_RENDERER_SOFTWARE);
  if (c.renderer == nullptr) return Fail("no renderer");
  c.backBuffer = SDL_CreateTexture(c.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kScreenWidth, kScreenHeight);
  if (c.backBuffer == nullptr) return Fail("no back buffer");
  SDL_SetTextureScaleMode(c.backBuffer, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(c.backBuffer, SDL_BLENDMODE_NONE);
  return SDL_SetRenderTarget(c.renderer, c.backBuffer) == 0 || Fail("cannot draw off-screen");
}

// The renderer keeps its command and vertex buffers at the largest size a
// frame has needed; growing them once here keeps passes from allocating.
void ReserveDrawCommands(Context& c) {
  constexpr int kDraws = 4096;
  SDL_Texture* dot = SDL_CreateTexture(c.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
  if (dot == nullptr) return;
  const SDL_Rect r{0, 0, 1, 1};
  for (int i = 0; i < kDraws; ++i) SDL_RenderCopy(c.renderer, dot, nullptr, &r);
  SDL_RenderFlush(c.renderer);
  SDL_DestroyTexture(dot);
}

// Desktop full screen or a window, as c.windowed says; the mouse pointer
// only shows over a window.
bool ApplyWindowMode(Context& c) {
  const bool ok = SDL_SetWindowFullscreen(c.window, c.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
  if (!ok) {
    std::fprintf(stderr, "velmora: cannot switch %s: %s\n", c.windowed ? "to a window" : "to full screen",
                 SDL_GetError());
    c.windowed = (SDL_GetWindowFlags(c.window) & SDL_WINDOW_FULLSCREEN) == 0;
  }
  SDL_ShowCursor(c.windowed ? SDL_ENABLE : SDL_DISABLE);
  return ok;
}

void TearDown() {
  Context& c = Ctx();
  SDL_DelEventWatch(CapWindowSize, nullptr);
  CloseGamepads();
  ResetKeyEvents();
  ReleaseText();
  ReleaseImages();
  ReleaseStrip();
  if (c.wholeScaled != nullptr) SDL_DestroyTexture(c.wholeScaled);
  if (c.backBuffer != nullptr) SDL_DestroyTexture(c.backBuffer);
  if (c.renderer != nullptr) SDL_DestroyRenderer(c.renderer);
  if (c.window != nullptr) SDL_DestroyWindow(c.window);
  const bool windowed = c.windowed, fit = c.fit;
  const int width = c.openWidth, height = c.openHeight;
  c = Context{};
  c.windowed = windowed;
  c.fit = fit;
  c.openWidth = width;
  c.openHeight = height;
  SDL_Quit();
}

}  // namespace

void ToggleFullScreen() {
  Context& c = Ctx();
  if (!c.running) return;
  c.windowed = !c.windowed;
  ApplyWindowMode(c);
}

void PaceFrames(bool on) {
  pacing = on;
  pacer.Reset();
}

void AssumeGraphicsDevice(bool on) { assumeGraphicsDevice = on; }

void WarmTexture(SDL_Texture* texture) {
  Context& c = Ctx();
  if (texture == nullptr || !c.running || !c.frameClean) return;
  ForgetDrawnFrame();
  const SDL_Rect pixel{0, 0, 1, 1};
  SDL_RenderCopy(c.renderer, texture, &pixel, &pixel);
  SDL_SetRenderDrawColor(c.renderer, 0, 0, 0, 255);
  SDL_RenderClear(c.renderer);
}

}  // namespace sdl_platform

using sdl_platform::Ctx;

void AnswerRendererProbe() {
  sdl_platform::answersProbe = true;
  // Run as this program again with the variable set: write the OpenGL
  // driver's name there and end. The driver (and the LLVM of a software
  // rasteriser, some 45 MiB) is loaded there and never in the game.
  const char* fd = std::getenv(sdl_platform::kProbeVariable);
  if (fd == nullptr) return;
  char name[256] = {};
  const bool found = SDL_Init(SDL_INIT_VIDEO) == 0 && sdl_platform::OpenGlDriverName(name, sizeof name);
  if (found) dprintf(std::atoi(fd), "%s", name);
  _exit(found ? 0 : 1);
}

int ChangeWindowMode(int windowed) {
  sdl_platform::Context& c = Ctx();
  const bool was = c.windowed;
  c.windowed = windowed != 0;
  if (!c.running || c.windowed == was) return 0;
  return sdl_platform::ApplyWindowMode(c) ? 0 : -1;
}

int PlatformInit() {
  using namespace sdl_platform;
  Context& c = Ctx();
  if (c.running) return 0;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    Fail("no display");
    SDL_Quit();
    return -1;
  }
  // Without a display SDL falls back to drivers that show nothing; use them
  // only when asked for by name (SDL_VIDEODRIVER), as headless tests do.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  headless = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (headless && (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
    std::fprintf(stderr, "velmora: cannot start: no display (DISPLAY or WAYLAND_DISPLAY reaches no display server)\n");
    SDL_Quit();
    return -1;
  }
  // SDL drops pad presses while no window has the focus; headless windows never get it.
  if (headless) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // The game plays on without pads if their part of SDL cannot start.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    std::fprintf(stderr, "velmora: gamepads cannot be used: %s\n", SDL_GetError());
  char reason[320] = {};
  const bool preferSoftware = PreferSoftware(reason, sizeof reason);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!c.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  c.windowWidth = c.openWidth;
  c.windowHeight = c.openHeight;
  c.window = SDL_CreateWindow("Velmora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              c.windowWidth, c.windowHeight, flags);
  if (c.window == nullptr) {
    Fail("no window");
    TearDown();
    return -1;
  }
  SDL_SetWindowMinimumSize(c.window, kScreenWidth / 4, kScreenHeight / 4);
  SDL_SetWindowMaximumSize(c.window, kMaxWindowSide, kMaxWindowSide);
  // Before the renderer's own watch, which is added when it is made.
  SDL_AddEventWatch(CapWindowSize, nullptr);
  if (!CreateRenderer(c, preferSoftware)) {
    TearDown();
    return -1;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(c.renderer, &info);
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (named != nullptr && *named != '\0') {
    std::snprintf(reason, sizeof reason,
                  NamedRenderer() != nullptr ? "SDL_RENDER_DRIVER=%s" : "SDL_RENDER_DRIVER=%s is no renderer here",
                  named);
  }
  std::fprintf(stderr, "velmora: renderer: %s (%s)\n", info.name, reason);
  // SDL's software renderer copies rows at little cost and its window surface
  // has the display's format: it keeps to the back buffer. Blending straight
  // into a window of fewer than 8 bits a channel would round differently.
  drawIntoWindow = std::strcmp(info.name, "software") != 0 &&
                   SDL_BITSPERPIXEL(SDL_GetWindowPixelFormat(c.window)) >= 24;
  ReserveDrawCommands(c);
  SDL_ShowCursor(c.windowed ? SDL_ENABLE : SDL_DISABLE);
  c.running = true;
  c.closed = false;
  windowStale = true;
  ClearScreen();
  InitText();  // without a usable font the game runs on without text
  focused = headless || (SDL_GetWindowFlags(c.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  pacer.Reset();
  WatchDisplay();
  return 0;
}

int SetWindowSize(int width, int height) {
  sdl_platform::Context& c = Ctx();
  if (width < kScreenWidth / 4 || height < kScreenHeight / 4) return -1;
  if (c.window == nullptr) {
    c.openWidth = width;
    c.openHeight = height;
  } else if (c.windowed) {
    SDL_SetWindowSize(c.window, width, height);
  }
  return 0;
}

int SetPictureScaling(int fit) {
  sdl_platform::Context& c = Ctx();
  c.fit = fit != 0;
  sdl_platform::windowStale = true;
  return 0;
}

int GetWindowState(int* windowed, int* width, int* height) {
  const sdl_platform::Context& c = Ctx();
  if (c.window == nullptr) return -1;
  *windowed = c.windowed ? 1 : 0;
  *width = c.windowWidth;
  *height = c.windowHeight;
  return 0;
}

int SetWindowTitle(const char* text) {
  if (Ctx().window != nullptr) SDL_SetWindowTitle(Ctx().window, text);
  return 0;
}

int ClearScreen() {
  sdl_platform::Context& c = Ctx();
  if (!c.running) return -1;
  c.frameClean = true;
  sdl_platform::QueueClear();
  return 0;
}

int PresentFrame() {
  using namespace sdl_platform;
  Context& c = Ctx();
  if (!c.running || c.closed) return -1;
  // The frame shows as soon as it is drawn; the wait comes after, before the
  // next pass reads the keys, so a key shows one frame sooner. A frame equal
  // to the one on screen costs nothing but the wait.
  if (DrawQueued() || windowStale) {
    ShowBackBuffer();
    ++framesShown;
  }
  if (pacing) {
    const std::int64_t deadline = pacer.NextDeadline(NowNs());
    if (deadline > NowNs()) SleepUntil(deadline);
  }
  return 0;
}

int PumpMessages() {
  using namespace sdl_platform;
  Context& c = Ctx();
  if (!c.running || c.closed) return -1;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e, false);
  // Out of focus the game stands still: block on the next event, no polling.
  // The time spent waiting is no lateness to catch up.
  if (!c.closed && !focused) pacer.Reset();
  while (!c.closed && !focused) {
    if (SDL_WaitEvent(&e) == 0) break;
    HandleEvent(e, true);
  }
  return c.closed ? -1 : 0;
}

int SetBlendMode(int mode, int param) {
  sdl_platform::Context& c = Ctx();
  c.blendMode = mode == 1 ? 1 : 0;
  c.alpha = mode == 1 ? static_cast<Uint8>(SDL_clamp(param, 0, 255)) : 255;
  return 0;
}

int PlatformEnd() {
  if (!Ctx().running) return 0;
  sdl_platform::TearDown();
  return 0;
}
