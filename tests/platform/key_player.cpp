// velmora_key_player FIFO_DIR START_FILE < SEGMENTS: types a route's keys
// into the focused window through XTEST, in lockstep with a game run under
// lockstep_clock: before each pass it sets that pass's keys, waits until the
// X server has taken them, then lets the pass run. Until START_FILE exists
// the passes run with no keys, at about 60 a second. Each input line is
// "N KEY..." (X key names, "-" for none): hold those keys for N passes. A
// name written "^KEY" is tapped instead: pressed and let go before each of
// those passes, as `xdotool key` does, so the pass finds it up again.
// A line "wait FILE" lets the passes run with no keys, as before the start,
// until FILE exists: the window can be looked at between the parts of a
// route. Prints "waiting FILE" on reaching such a line, "done" after the last
// segment, then lets the game run on freely.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmora_key_player FIFO_DIR START_FILE < SEGMENTS\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  if (display == nullptr || !XTestQueryExtension(display, &event, &error, &major, &minor)) {
    std::fprintf(stderr, "velmora_key_player: no X display with XTEST\n");
    return 1;
  }
  // One key set per pass, key names turned into key codes, and the keys
  // tapped before it.
  std::vector<std::vector<KeyCode>> passes;
  std::vector<std::vector<KeyCode>> taps;
  // Before passes[pauses[i].first] the route waits for the file pauses[i].second.
  std::vector<std::pair<std::size_t, std::string>> pauses;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string first;
    if (words >> first && first == "wait" && words >> first) {
      pauses.emplace_back(passes.size(), first);
      continue;
    }
    words.clear();
    words.seekg(0);
    long count = 0;
    if (!(words >> count) || count <= 0) continue;
    std::vector<KeyCode> keys, tapped;
    for (std::string name; words >> name;) {
      if (name == "-") continue;
      const bool tap = name[0] == '^';
      if (tap) name.erase(0, 1);
      const KeySym sym = XStringToKeysym(name.c_str());
      const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
      if (code == 0) {
        std::fprintf(stderr, "velmora_key_player: no key %s\n", name.c_str());
        return 1;
      }
      (tap ? tapped : keys).push_back(code);
    }
    passes.insert(passes.end(), count, keys);
    taps.insert(taps.end(), count, tapped);
  }

  const std::string dir = argv[1];
  const int ready = open((dir + "/ready").c_str(), O_RDONLY | O_CLOEXEC);
  const int go = open((dir + "/go").c_str(), O_WRONLY | O_CLOEXEC);
  if (ready < 0 || go < 0) {
    std::fprintf(stderr, "velmora_key_player: cannot open the fifos in %s\n", dir.c_str());
    return 1;
  }
  std::vector<KeyCode> held;
  auto hold = [&](const std::vector<KeyCode>& keys, const std::vector<KeyCode>& tapped = {}) {
    for (KeyCode k : held)
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) XTestFakeKeyEvent(display, k, False, CurrentTime);
    for (KeyCode k : keys)
      if (std::find(held.begin(), held.end(), k) == held.end()) XTestFakeKeyEvent(display, k, True, CurrentTime);
    for (KeyCode k : tapped) {
      XTestFakeKeyEvent(display, k, True, CurrentTime);
      XTestFakeKeyEvent(display, k, False, CurrentTime);
    }
    XSync(display, False);  // the server has queued the key events before the pass reads them
    held = keys;
  };
  auto exists = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
  };
  std::size_t next = 0;
  std::size_t pause = 0;
  std::size_t announced = 0;  // pauses reported so far
  bool started = false;
  for (;;) {
    std::int64_t pass = 0;
    if (read(ready, &pass, sizeof pass) != sizeof pass) return 0;  // the game has ended
    if (!started) started = exists(argv[2]);
    while (started && pause < pauses.size() && pauses[pause].first == next && exists(pauses[pause].second)) ++pause;
    const bool paused = started && pause < pauses.size() && pauses[pause].first == next;
    if (paused && announced <= pause) {
      std::printf("waiting %s\n", pauses[pause].second.c_str());
      std::fflush(stdout);
      announced = pause + 1;
    }
    const bool waiting = !started || paused;
    if (!waiting && next <= passes.size()) {
      if (next < passes.size()) hold(passes[next], taps[next]);
      else hold({});
      if (++next > passes.size()) {
        std::printf("done\n");
        std::fflush(stdout);
      }
    } else {
      if (!held.empty()) hold({});
      usleep(16'000);  // idle passes at about the game's own speed
    }
    const char byte = 'g';
    if (write(go, &byte, 1) != 1) return 0;
  }
}
