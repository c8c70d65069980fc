// When the X server ends, or drops the game's connection, Xlib calls its
// fatal I/O error handler from inside an SDL call and then exits the process
// itself. The game's handler keeps what a close keeps first and ends with
// one line of its own instead of Xlib's.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_context.h"

namespace {

void (*keepOnLoss)() = nullptr;

// Xlib's handler type, with its Display* left opaque.
using IOErrorHandler = int (*)(void*);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);

int DisplayLost(void*) {
  static bool once = false;
  if (!once) {
    once = true;
    // X is gone: nothing of SDL's may run again, not even its clean-up.
    if (keepOnLoss != nullptr) keepOnLoss();
    std::fprintf(stderr, "velmora: the display went away (its X server ended or closed the game's window); "
                         "the last run is kept as a close keeps it\n");
  }
  ::_exit(1);
}

}  // namespace

void OnDisplayLost(void (*keep)()) { keepOnLoss = keep; }

namespace sdl_platform {

void WatchDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  // SDL loads Xlib itself: the handler goes into the copy it uses.
  void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  const auto set = reinterpret_cast<SetIOErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
  if (set != nullptr) set(DisplayLost);
  ::dlclose(xlib);
}

}  // namespace sdl_platform
