// Key to pixel, measured from outside as a player sees it: programs run one
// after the other on the X display of $DISPLAY (Xvfb in key_latency.sh);
// XTest presses a key at a random moment against the 60 Hz schedule and the
// window's pixels are read through shared memory every millisecond until
// they change. Also: start to the first frame that is not black, and the
// resident memory a second after it.
//
//   velmora_key_latency ROUNDS SAMPLES NAME=KIND:PROGRAM...
//
// KIND is "game" (Enter starts stage 1 on the title; Right and Left walk, so
// the player stays near the start) or "bare" (any key shows; see
// bare_loop.cpp). Each round starts every program once, in the order given,
// and takes SAMPLES presses of each: the programs share the machine's
// moments of load alike. Programs run in the working directory.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
void SleepMs(double ms) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms)); }

struct Target {
  std::string name;
  bool game = false;
  std::string program;
  std::vector<double> latencies, starts, rssMiB;
  int missed = 0;
};

Display* display = nullptr;

// The window's pixels, read through one shared-memory image.
struct Shot {
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  int width = 0, height = 0;
  bool Open(int w, int h) {
    width = w;
    height = h;
    const int screen = DefaultScreen(display);
    image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                            nullptr, &shm, w, h);
    if (image == nullptr) return false;
    shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * h, IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    const bool ok = XShmAttach(display, &shm);
    XSync(display, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);
    return ok;
  }
  void Close() {
    if (image == nullptr) return;
    XShmDetach(display, &shm);
    XDestroyImage(image);
    shmdt(shm.shmaddr);
    image = nullptr;
  }
  bool Take(Window w) { return XShmGetImage(display, w, image, 0, 0, AllPlanes) != 0; }
  std::uint32_t At(int x, int y) const {
    return *reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line + x * 4) & 0xFFFFFF;
  }
  void CopyTo(std::vector<std::uint32_t>& out) const {
    out.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out[static_cast<size_t>(y) * width + x] = At(x, y);
  }
};

int xErrors = 0;
int CountXError(Display*, XErrorEvent*) {
  ++xErrors;
  return 0;
}

// The viewable top-level window of process pid, or 0.
Window WindowOf(pid_t pid) {
  const Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], netPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left,
                           &data) == Success &&
        data != nullptr) {
      if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) found = children[i];
      }
      XFree(data);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

double ResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

void Key(KeySym sym, bool down) {
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
  XFlush(display);
}

// Pixels that change with no key held (the running clock): their bounding
// box, widened by a few characters, is left out of every comparison.
struct Mask {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool Covers(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

bool Differs(const Shot& shot, const std::vector<std::uint32_t>& base, const Mask& mask) {
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.At(x, y) != base[static_cast<size_t>(y) * shot.width + x] && !mask.Covers(x, y)) return true;
  return false;
}

void RunOnce(Target& t, int samples, std::mt19937& random) {
  const Clock::time_point started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(t.program.c_str(), t.program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Window w = 0;
  while ((w = WindowOf(pid)) == 0 && MsSince(started) < 20000) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    SleepMs(1);
  }
  XWindowAttributes a{};
  Shot shot;
  if (w == 0 || !XGetWindowAttributes(display, w, &a) || !shot.Open(a.width, a.height)) {
    std::fprintf(stderr, "%s: no window\n", t.name.c_str());
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return;
  }
  auto anyLight = [&]() {
    for (int y = 0; y < shot.height; y += 2)
      for (int x = 0; x < shot.width; x += 2)
        if (shot.At(x, y) != 0) return true;
    return false;
  };
  while (!(shot.Take(w) && anyLight()) && MsSince(started) < 20000) SleepMs(1);
  t.starts.push_back(MsSince(started));
  XSetInputFocus(display, w, RevertToParent, CurrentTime);
  XSync(display, False);
  SleepMs(1000);
  t.rssMiB.push_back(ResidentMiB(pid));

  if (t.game) {
    Key(XK_Return, true);
    SleepMs(80);
    Key(XK_Return, false);
    SleepMs(1500);  // the stage is in; the player has landed
  }
  // What changes without a key.
  std::vector<std::uint32_t> base, now;
  shot.Take(w);
  shot.CopyTo(base);
  Mask mask;
  mask.x0 = shot.width;
  mask.y0 = shot.height;
  for (int i = 0; i < 300; ++i) {
    SleepMs(5);
    shot.Take(w);
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        if (shot.At(x, y) != base[static_cast<size_t>(y) * shot.width + x]) {
          mask.x0 = std::min(mask.x0, x);
          mask.y0 = std::min(mask.y0, y);
          mask.x1 = std::max(mask.x1, x);
          mask.y1 = std::max(mask.y1, y);
        }
  }
  if (mask.x1 >= 0) {
    mask.x0 = std::max(0, mask.x0 - 32);
    mask.x1 += 32;
  }

  std::uniform_real_distribution<double> pause(150.0, 300.0);
  for (int i = 0; i < samples; ++i) {
    // A still picture to compare with: the same twice, 50 ms apart.
    for (int tries = 0; tries < 20; ++tries) {
      SleepMs(pause(random));
      shot.Take(w);
      shot.CopyTo(base);
      SleepMs(50);
      shot.Take(w);
      if (!Differs(shot, base, mask)) break;
    }
    const KeySym key = t.game && i % 2 == 1 ? XK_Left : XK_Right;
    SleepMs(std::uniform_real_distribution<double>(0.0, 1000.0 / 60.0)(random));  // a random phase
    const Clock::time_point pressed = Clock::now();
    Key(key, true);
    bool seen = false;
    while (MsSince(pressed) < 500) {
      shot.Take(w);
      if (Differs(shot, base, mask)) {
        t.latencies.push_back(MsSince(pressed));
        seen = true;
        break;
      }
      SleepMs(0.5);
    }
    if (!seen) ++t.missed;
    SleepMs(30);
    Key(key, false);
  }
  shot.Close();
  kill(pid, SIGTERM);
  for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) != pid; ++i) SleepMs(10);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: velmora_key_latency ROUNDS SAMPLES NAME=game|bare:PROGRAM...\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const int samples = std::atoi(argv[2]);
  std::vector<Target> targets;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('='), colon = arg.find(':');
    if (eq == std::string::npos || colon == std::string::npos || colon < eq) {
      std::fprintf(stderr, "velmora_key_latency: bad target '%s'\n", argv[i]);
      return 2;
    }
    Target t;
    t.name = arg.substr(0, eq);
    t.game = arg.substr(eq + 1, colon - eq - 1) == "game";
    t.program = arg.substr(colon + 1);
    targets.push_back(t);
  }
  display = XOpenDisplay(nullptr);
  int ignored = 0;
  if (display == nullptr || !XShmQueryExtension(display) ||
      !XTestQueryExtension(display, &ignored, &ignored, &ignored, &ignored)) {
    std::fprintf(stderr, "velmora_key_latency: needs an X display with XShm and XTEST\n");
    return 1;
  }
  XSetErrorHandler(CountXError);
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  std::mt19937 random(20261217);
  for (int r = 0; r < rounds; ++r)
    for (Target& t : targets) RunOnce(t, samples, random);

  std::printf("%-8s %8s %8s %8s %8s %7s | %14s %10s\n", "program", "samples", "median", "p95", "max", "missed",
              "first frame", "RSS");
  for (const Target& t : targets) {
    std::printf("%-8s %8zu %6.1fms %6.1fms %6.1fms %7d | %12.0fms %7.1fMiB\n", t.name.c_str(), t.latencies.size(),
                Quantile(t.latencies, 0.5), Quantile(t.latencies, 0.95), Quantile(t.latencies, 1.0), t.missed,
                Quantile(t.starts, 0.5), Quantile(t.rssMiB, 0.5));
  }
  XCloseDisplay(display);
  return 0;
}
